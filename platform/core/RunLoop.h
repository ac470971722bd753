#pragma once

// The main run loop and main queue. One main thread runs it; every callback of the system that
// touches views, records or players runs here. post() may be called from any thread and wakes the
// loop; timers are scheduled and fired on the main thread only. Time comes from the loop's Clock.

#include "core/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace core {

class Timer;

// An outside source of events that the main run loop waits on in place of its own wake-up (the
// desktop shell's window system). The loop calls it on the main thread, except wake(), which
// post() and stop() call from any thread.
class RunLoopSource {
  public:
    virtual ~RunLoopSource() = default;
    // Blocks for at most maxWait, or until an event arrives or wake() is called.
    virtual void waitForEvents(Duration maxWait) = 0;
    // Makes a running or coming waitForEvents return soon; any thread.
    virtual void wake() = 0;
    // Called after each turn of run(): handles what has arrived and what the turn changed (draws a
    // frame). Answers the longest the loop may then wait before its next turn.
    virtual Duration turnEnded() = 0;
};

class RunLoop {
  public:
    using Task = std::function<void()>;

    // The one main run loop. Its main thread is the thread that first asked for it.
    static RunLoop& main();

    // Runs fn on the main thread at the loop's next turn, after everything posted before it.
    void post(Task fn);

    // Runs until stop() is called.
    void run();
    // Runs until predicate() holds (checked after every turn) or timeout of real time has passed;
    // answers whether the predicate held.
    bool runUntil(const std::function<bool()>& predicate, Duration timeout);
    // One turn: the tasks posted so far and the timers due now, without waiting.
    void runOnce();
    // Makes run() return after its current turn; callable from any thread.
    void stop();

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    void assertMainThread() const;

    // The loop's clock; the steady clock unless a test installs another (main thread only).
    const Clock& clock() const { return *clock_; }
    TimePoint now() const { return clock_->now(); }
    void setClock(std::shared_ptr<Clock> clock);
    // Installs a fresh manual clock and answers it; tests call this in their set-up.
    std::shared_ptr<ManualClock> useManualClock();
    void useSteadyClock();

    // Drops every timer and posted task; tests call this between cases.
    void reset();

    std::size_t scheduledTimerCount() const { return timers_.size(); }
    // When the next timer fires, if any is scheduled.
    std::optional<TimePoint> nextTimerFireDate() const;

    // Installs the source run() waits on (nullptr: the loop's own wake-up); main thread only. The
    // loop does not own it: a source takes itself out before it goes.
    void setSource(RunLoopSource* source);
    RunLoopSource* source() const { return source_; }

  private:
    friend class Timer;
    RunLoop();

    void addTimer(const std::shared_ptr<Timer>& timer);
    void removeTimer(Timer* timer);
    bool drainPosted();
    bool fireDueTimers();
    void advanceManual(ManualClock& clock, TimePoint target);
    void waitForWork(Duration maxWait);

    struct TimerOrder {
        bool operator()(const std::shared_ptr<Timer>& a, const std::shared_ptr<Timer>& b) const;
    };

    std::thread::id mainThread_;
    std::shared_ptr<Clock> clock_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> posted_;
    bool stopRequested_ = false;

    std::set<std::shared_ptr<Timer>, TimerOrder> timers_;
    RunLoopSource* source_ = nullptr; // changed under mutex_; other threads use it only under mutex_
    std::uint64_t nextTimerSequence_ = 0;
};

inline bool isMainThread() { return RunLoop::main().isMainThread(); }

} // namespace core
