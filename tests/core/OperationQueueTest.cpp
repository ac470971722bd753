/*
 * Checks the order, concurrency, cancellation and shutdown of OperationQueue, and that the main
 * queue works through the main run loop. GateOperation lets a test stop an operation in the middle
 * of its body: the test waits for the start, acts, and then opens the gate. Bodies capture locals
 * by reference, so each test waits for its operations before those locals are checked or go away.
 */
#include "core/OperationQueue.h"
#include "core/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// An operation that blocks until released, so a test can hold it "running".
class GateOperation : public core::Operation {
  public:
    // Sets the flag under the mutex, so the waiting body cannot miss it. The flag stays set, so a
    // release before the body starts works as well.
    void release() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    void waitStarted() {
        std::unique_lock lock(m_);
        // The condition returns at once if the body has already started, and it covers spurious
        // wake-ups.
        cv_.wait(lock, [this] { return started_; });
    }
    bool bodyRan() const { return bodyRan_.load(); }
    bool sawCancel() const { return sawCancel_.load(); }

  protected:
    void main() override {
        bodyRan_ = true;
        std::unique_lock lock(m_);
        started_ = true;
        // Test and body wait on the same condition variable for different flags, so all waiters
        // are woken and each checks its own.
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
        // Read after the gate opens, so a cancellation made between start and release is seen.
        sawCancel_ = isCancelled();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false;
    bool open_ = false;
    // Atomic because the test reads these two without taking the mutex.
    std::atomic<bool> bodyRan_{false};
    std::atomic<bool> sawCancel_{false};
};

TEST(OperationQueueTest, WithOneSlotBodiesRunOneAtATimeInOrder) {
    core::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    for (int i = 0; i < 20; ++i) {
        queue.addOperationWithBlock([&, i] {
            const int now = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), now);
            // Keeps each body open for a while, so that a second one running beside it would raise
            // the count above 1.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            {
                std::lock_guard lock(m);
                order.push_back(i);
            }
            --concurrent;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(maxConcurrent.load(), 1);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, CancelAllFlagsTheRunningOneAndSkipsWaitingBodiesButRunsEveryCompletion) {
    core::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto running = std::make_shared<GateOperation>();
    auto waiting1 = std::make_shared<GateOperation>();
    auto waiting2 = std::make_shared<GateOperation>();
    std::atomic<int> completions{0};
    for (const auto& op : {running, waiting1, waiting2}) {
        op->setCompletionBlock([&] { ++completions; });
        queue.addOperation(op);
    }
    // Without this wait the first operation might still be queued when the cancellation comes, and
    // its body would be skipped too.
    running->waitStarted();
    EXPECT_EQ(queue.operations().size(), 3u);
    queue.cancelAllOperations();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(waiting1->isCancelled());
    // Just the first gate is opened. If a cancelled operation still ran its body, it would block
    // there and the wait below would not return.
    running->release();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(running->bodyRan());
    EXPECT_TRUE(running->sawCancel());
    EXPECT_FALSE(waiting1->bodyRan());
    EXPECT_FALSE(waiting2->bodyRan());
    EXPECT_EQ(completions.load(), 3);
    EXPECT_TRUE(waiting2->isFinished());
}

TEST(OperationQueueTest, SeveralSlotsRunOperationsConcurrently) {
    core::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(3);
    std::vector<std::shared_ptr<GateOperation>> ops;
    for (int i = 0; i < 3; ++i) {
        ops.push_back(std::make_shared<GateOperation>());
        queue.addOperation(ops.back());
    }
    for (auto& op : ops) {
        op->waitStarted(); // all three are running at once, or this would never return
    }
    for (auto& op : ops) {
        op->release();
    }
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueTest, MainQueueRunsItsOperationsOnTheMainRunLoop) {
    auto& loop = core::RunLoop::main();
    std::vector<int> order;
    bool onMain = true;
    // The operations are added from another thread, so running them right where they are added
    // would make onMain false.
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            core::OperationQueue::mainQueue().addOperationWithBlock([&, i] {
                onMain = onMain && loop.isMainThread();
                order.push_back(i);
            });
        }
    });
    poster.join();
    // The main queue advances as this thread runs its loop. The time limit turns a lost operation
    // into a failure instead of a hang.
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 5; }, core::Duration(10.0)));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(OperationQueueTest, DestroyingAQueueWaitsForItsOperations) {
    // Declared outside the inner block, so it still exists while the queue's destructor waits for
    // the body that writes it.
    std::atomic<bool> done{false};
    {
        core::OperationQueue queue;
        queue.addOperationWithBlock([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            done = true;
        });
    }
    EXPECT_TRUE(done.load());
}

} // namespace
