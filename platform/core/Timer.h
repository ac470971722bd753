#pragma once

// A timer on the main run loop: one-shot or repeating, firing its action on the main thread. The
// run loop keeps a scheduled timer alive until it is invalidated (or, for a one-shot timer, has
// fired). Main thread only.

#include "core/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace core {

class RunLoop;

enum class Repeats { once, repeating };

class Timer : public std::enable_shared_from_this<Timer> {
  public:
    using Action = std::function<void(Timer&)>;

    // Schedules a timer on the main run loop, first firing `interval` from now. A repeating timer
    // then fires every `interval` after its previous fire date; fire dates that the loop missed
    // are skipped, except under a manual clock, whose advance() steps through every one.
    static std::shared_ptr<Timer> scheduledTimer(Duration interval, Repeats repeats, Action action);

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Runs the action now. A repeating timer keeps its schedule; a one-shot timer is invalidated.
    void fire();
    // Removes the timer from its run loop. Idempotent; safe from the timer's own action.
    void invalidate();
    bool isValid() const { return valid_; }

    Duration timeInterval() const { return interval_; }
    TimePoint fireDate() const { return fireDate_; }
    bool repeats() const { return repeats_ == Repeats::repeating; }

    // Public only for std::make_shared; use scheduledTimer().
    struct Private {};
    Timer(Private, Duration interval, Repeats repeats, Action action);

  private:
    friend class RunLoop;
    void fireFromLoop();

    Duration interval_;
    Repeats repeats_;
    Action action_;
    bool valid_ = true;
    TimePoint fireDate_{};
    std::uint64_t sequence_ = 0;
    RunLoop* loop_ = nullptr;
};

} // namespace core
