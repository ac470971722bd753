/*
 * Checks timers on the main run loop, mostly against a clock that the tests move by hand. The
 * fixture installs that clock, a test schedules timers and advances it, and the actions that fall
 * due on the way record the elapsed seconds or a count. The last test stands outside the fixture
 * and waits on the real clock, so it needs the steady clock that the teardown puts back.
 */
#include "core/RunLoop.h"
#include "core/Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { clock = core::RunLoop::main().useManualClock(); }
    void TearDown() override {
        core::RunLoop::main().reset();
        core::RunLoop::main().useSteadyClock();
    }
    double elapsed() const { return (clock->now() - start).count(); }

    std::shared_ptr<core::ManualClock> clock;
    // Has to equal the reading at which the manual clock begins, or all elapsed times would be
    // shifted.
    core::TimePoint start = core::TimePoint(core::Duration(1000.0));
};

TEST_F(TimerTest, RepeatingTimerFiresOncePerIntervalUntilInvalidated) {
    std::vector<double> fired;
    auto timer = core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::repeating,
                                             [&](core::Timer&) { fired.push_back(elapsed()); });
    clock->advance(core::Duration(3.5));
    // The action sees the time at which it was due, not the 3.5 at which the advance ends. Whole
    // seconds are exact in a double, so plain equality works.
    EXPECT_EQ(fired, (std::vector<double>{1.0, 2.0, 3.0}));
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock->advance(core::Duration(5.0));
    EXPECT_EQ(fired.size(), 3u);
    timer->invalidate(); // idempotent
}

TEST_F(TimerTest, OneShotDelayRestartedOnEveryKeystrokeFiresOnceAfterTheLast) {
    std::vector<double> fired;
    std::shared_ptr<core::Timer> delay;
    for (int key = 0; key < 3; ++key) {
        if (delay) {
            delay->invalidate();
        }
        // The keys come at 0, 0.5 and 1.0. Each new one arrives before the 0.8 seconds of the last
        // have passed, so only the third delay runs out, at 1.8.
        delay = core::Timer::scheduledTimer(core::Duration(0.8), core::Repeats::once,
                                            [&](core::Timer&) { fired.push_back(elapsed()); });
        clock->advance(core::Duration(0.5));
    }
    clock->advance(core::Duration(2.0));
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0], 1.0 + 0.8, 1e-9);
    EXPECT_FALSE(delay->isValid());
}

TEST_F(TimerTest, TimerScheduledFromAnotherTimersActionFiresInTimeOrder) {
    std::vector<std::pair<std::string, double>> fired;
    std::shared_ptr<core::Timer> inner;
    auto outer = core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::once, [&](core::Timer&) {
        fired.emplace_back("outer", elapsed());
        // Due at 1.0 + 0.5 = 1.5, within the advance already under way. It must fire before
        // `later`, although it was scheduled after it, so the advance cannot work from a list of
        // timers made at its start.
        inner = core::Timer::scheduledTimer(core::Duration(0.5), core::Repeats::once,
                                            [&](core::Timer&) { fired.emplace_back("inner", elapsed()); });
    });
    auto later = core::Timer::scheduledTimer(core::Duration(2.0), core::Repeats::once,
                                             [&](core::Timer&) { fired.emplace_back("later", elapsed()); });
    clock->advance(core::Duration(3.0));
    const std::vector<std::pair<std::string, double>> expected{{"outer", 1.0}, {"inner", 1.5}, {"later", 2.0}};
    EXPECT_EQ(fired, expected);
}

TEST_F(TimerTest, TimerInvalidatedFromItsOwnActionStops) {
    int count = 0;
    auto timer = core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::repeating, [&](core::Timer& t) {
        if (++count == 2) {
            // Invalidated while its own action is running; of the ten firings that would fit in
            // the advance, only two happen.
            t.invalidate();
        }
    });
    clock->advance(core::Duration(10.0));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(core::RunLoop::main().scheduledTimerCount(), 0u);
}

TEST_F(TimerTest, FireRunsTheActionWithoutChangingARepeatingSchedule) {
    std::vector<double> fired;
    auto timer = core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::repeating,
                                             [&](core::Timer&) { fired.push_back(elapsed()); });
    // Fires at 0.0 by hand; the next regular firing stays at 1.0 and is not put off.
    timer->fire();
    clock->advance(core::Duration(1.0));
    EXPECT_EQ(fired, (std::vector<double>{0.0, 1.0}));
    EXPECT_TRUE(timer->isValid());
}

TEST_F(TimerTest, FiringAOneShotTimerByHandInvalidatesIt) {
    int count = 0;
    auto timer = core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::once, [&](core::Timer&) { ++count; });
    timer->fire();
    // Goes past the due time of 1.0, where a timer still scheduled would raise the count to 2.
    clock->advance(core::Duration(2.0));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, InvalidationReleasesWhatTheActionCaptured) {
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    auto timer = core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::repeating,
                                             [captured](core::Timer&) {});
    // From here on only the action keeps the number alive. `timer` is held to the end of the test,
    // so the expiry comes from the invalidation and not from the timer's destruction.
    captured.reset();
    EXPECT_FALSE(watch.expired());
    timer->invalidate();
    EXPECT_TRUE(watch.expired());
}

TEST(SteadyTimerTest, RunUntilFiresATimerOnTheRealClock) {
    bool fired = false;
    auto timer = core::Timer::scheduledTimer(core::Duration(0.01), core::Repeats::once,
                                             [&](core::Timer&) { fired = true; });
    EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return fired; }, core::Duration(5.0)));
}

} // namespace
