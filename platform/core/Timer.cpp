#include "core/Timer.h"

#include "core/RunLoop.h"

#include <algorithm>

namespace core {

namespace {
// The shortest interval a repeating timer runs at, so that a zero interval cannot spin the loop.
constexpr double kMinimumRepeatInterval = 0.0001;
} // namespace

Timer::Timer(Private, Duration interval, Repeats repeats, Action action)
    : interval_(repeats == Repeats::repeating ? std::max(interval.count(), kMinimumRepeatInterval)
                                              : std::max(interval.count(), 0.0)),
      repeats_(repeats), action_(std::move(action)) {}

std::shared_ptr<Timer> Timer::scheduledTimer(Duration interval, Repeats repeats, Action action) {
    RunLoop& loop = RunLoop::main();
    auto timer = std::make_shared<Timer>(Private{}, interval, repeats, std::move(action));
    timer->fireDate_ = loop.now() + timer->interval_;
    loop.addTimer(timer);
    return timer;
}

void Timer::fireFromLoop() {
    if (valid_ && action_) {
        auto keep = shared_from_this(); // the action may drop the last outside reference
        Action action = action_;
        action(*this);
    }
}

void Timer::fire() {
    if (!valid_) {
        return;
    }
    auto keep = shared_from_this();
    Action action = action_;
    if (action) {
        action(*this);
    }
    if (!repeats()) {
        invalidate();
    }
}

void Timer::invalidate() {
    if (!valid_) {
        return;
    }
    valid_ = false;
    if (loop_ != nullptr) {
        loop_->removeTimer(this);
        loop_ = nullptr;
    }
    action_ = nullptr; // lets go of whatever the action captured, as the platform releases its target
}

} // namespace core
