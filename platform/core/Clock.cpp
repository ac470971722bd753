/*
 * Supplies time as seconds in a double, either from the steady clock or from a stored value that
 * moves when told to.
 */
#include "core/Clock.h"

#include <cassert>

namespace core {

TimePoint SteadyClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

ManualClock::ManualClock(TimePoint start) : seconds_(start.time_since_epoch().count()) {}

TimePoint ManualClock::now() const { return TimePoint(Duration(seconds_.load())); }

void ManualClock::set(TimePoint t) { seconds_.store(t.time_since_epoch().count()); }

void ManualClock::advance(Duration d) {
    assert(d.count() >= 0);
    const TimePoint target = now() + d;
    if (driver_) {
        // The driver may step the time up to the target on its way; the set that follows makes the
        // clock end exactly there, with or without a driver.
        driver_(*this, target);
    }
    set(target);
}

} // namespace core
