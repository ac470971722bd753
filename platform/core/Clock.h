#pragma once

// The time source of the main run loop. The application reads the steady clock; tests install a
// ManualClock whose advance() moves time forward and fires, in order, every timer that falls due,
// so nothing in a test waits for real seconds. now() may be read from any thread.

#include <atomic>
#include <chrono>
#include <functional>

namespace core {

// Seconds as a double, the unit every interval of the system is given in.
using Duration = std::chrono::duration<double>;
using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SteadyClock final : public Clock {
  public:
    TimePoint now() const override;
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(TimePoint start = TimePoint(Duration(1000.0)));

    TimePoint now() const override;

    // Moves time forward by d (main thread only). When the clock drives the main run loop, every
    // timer due up to the new time fires in time order, time standing at each timer's fire date
    // while it runs, and tasks posted to the main queue run between the firings.
    void advance(Duration d);

  private:
    friend class RunLoop;
    void set(TimePoint t);

    std::atomic<double> seconds_;
    std::function<void(ManualClock&, TimePoint)> driver_;
};

} // namespace core
