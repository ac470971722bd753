/*
 * Drives the one process-wide main loop from the thread that runs the tests, while other threads
 * post tasks to it or stop it. A posted task waits until run, runUntil, runOnce or an advance of
 * the manual clock gives it its turn on the test thread. The loop outlives each test, so a test
 * must not leave behind a task that refers to its locals, nor the manual clock.
 */
#include "core/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RunLoopTest, TasksPostedFromManyThreadsAllRunOnTheMainThreadInPerThreadOrder) {
    constexpr int kThreads = 8;
    constexpr int kTasks = 1000;
    auto& loop = core::RunLoop::main();
    std::vector<std::vector<int>> seen(kThreads);
    // Plain counters are enough, since the tasks that touch them are expected to run on this
    // thread alone.
    int offMain = 0;
    int total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                loop.post([&, t, i] {
                    if (!loop.isMainThread()) {
                        ++offMain;
                    }
                    seen[t].push_back(i);
                    ++total;
                });
            }
        });
    }
    // Waits for 8 * 1000 = 8000 tasks, or gives up after 30 seconds.
    EXPECT_TRUE(loop.runUntil([&] { return total == kThreads * kTasks; }, core::Duration(30.0)));
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(offMain, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(kTasks));
        for (int i = 0; i < kTasks; ++i) {
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
        }
    }
}

TEST(RunLoopTest, StopFromAnotherThreadEndsRun) {
    auto& loop = core::RunLoop::main();
    bool ran = false;
    std::thread stopper([&] {
        loop.post([&] { ran = true; });
        loop.stop();
    });
    loop.run();
    stopper.join();
    // Run may end before the task had its turn; after the join it is surely posted, so this turn
    // picks it up.
    loop.runOnce();
    EXPECT_TRUE(ran);
}

TEST(RunLoopTest, RunUntilAnswersFalseWhenThePredicateNeverHolds) {
    EXPECT_FALSE(core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05)));
}

TEST(RunLoopTest, OnlyTheTestThreadIsTheMainThread) {
    EXPECT_TRUE(core::isMainThread());
    bool other = true;
    std::thread([&] { other = core::isMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(RunLoopTest, ManualAdvanceRunsTasksPostedBeforeAndDuringIt) {
    auto& loop = core::RunLoop::main();
    auto clock = loop.useManualClock();
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        loop.post([&] { order.push_back(2); });
    });
    clock->advance(core::Duration(0.1));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop.useSteadyClock();
}

} // namespace
