/*
 * Runs posted tasks and due timers in turns on the main thread and sleeps between them. A turn is
 * drainPosted() followed by fireDueTimers(); run() and runUntil() repeat it and rest in
 * waitForWork(). Under a ManualClock, advanceManual() drives the same two steps from the clock.
 * posted_ and stopRequested_ are shared with other threads under mutex_, while timers_ and clock_
 * have no lock and belong to the main thread.
 */
#include "core/RunLoop.h"

#include "core/Timer.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace core {

// This order is also the set's test for duplicates: without the sequence number, a second timer
// due at the same moment would not be inserted. Neither value may change while the timer is in the
// set.
bool RunLoop::TimerOrder::operator()(const std::shared_ptr<Timer>& a, const std::shared_ptr<Timer>& b) const {
    if (a->fireDate_ != b->fireDate_) {
        return a->fireDate_ < b->fireDate_;
    }
    return a->sequence_ < b->sequence_;
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop(); // lives for the whole process, used by exiting threads too
    return *loop;
}

RunLoop::RunLoop() : mainThread_(std::this_thread::get_id()), clock_(std::make_shared<SteadyClock>()) {}

void RunLoop::assertMainThread() const {
    if (!isMainThread()) {
        std::fprintf(stderr, "fatal: main-thread-only code called from another thread\n");
        std::abort();
    }
}

void RunLoop::post(Task fn) {
    {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(fn));
        // Under the lock, so that a source taking itself out waits for a wake-up in progress.
        if (source_ != nullptr) {
            source_->wake();
        }
    }
    wake_.notify_one();
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        if (source_ != nullptr) {
            source_->wake();
        }
    }
    wake_.notify_one();
}

void RunLoop::setSource(RunLoopSource* source) {
    assertMainThread();
    std::lock_guard lock(mutex_);
    source_ = source;
}

std::optional<TimePoint> RunLoop::nextTimerFireDate() const {
    if (timers_.empty()) {
        return std::nullopt;
    }
    return (*timers_.begin())->fireDate_;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    assertMainThread();
    assert(clock);
    // The old clock may still be held elsewhere, so its driver is cut; otherwise advancing it
    // would go on firing this loop's timers.
    if (auto* old = dynamic_cast<ManualClock*>(clock_.get())) {
        old->driver_ = nullptr;
    }
    clock_ = std::move(clock);
    if (auto* manual = dynamic_cast<ManualClock*>(clock_.get())) {
        manual->driver_ = [this](ManualClock& c, TimePoint target) { advanceManual(c, target); };
    }
}

std::shared_ptr<ManualClock> RunLoop::useManualClock() {
    auto clock = std::make_shared<ManualClock>();
    setClock(clock);
    return clock;
}

void RunLoop::useSteadyClock() { setClock(std::make_shared<SteadyClock>()); }

void RunLoop::reset() {
    assertMainThread();
    for (const auto& timer : timers_) {
        timer->valid_ = false;
        timer->loop_ = nullptr;
    }
    timers_.clear();
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(posted_);
        stopRequested_ = false;
    }
    // The dropped tasks are destroyed without the lock: what they hold may post as it goes.
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer) {
    assertMainThread();
    timer->sequence_ = nextTimerSequence_++;
    timer->loop_ = this;
    timers_.insert(timer);
}

// Does nothing when the timer is absent, as when it invalidates itself from its own action:
// fireDueTimers() has taken it out by then.
void RunLoop::removeTimer(Timer* timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->get() == timer) {
            timers_.erase(it);
            return;
        }
    }
}

bool RunLoop::drainPosted() {
    std::deque<Task> batch;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole batch lets tasks run without the lock, so they may call post(); what
        // they add waits for the next drain.
        batch.swap(posted_);
    }
    for (auto& task : batch) {
        task();
    }
    return !batch.empty();
}

bool RunLoop::fireDueTimers() {
    bool fired = false;
    while (!timers_.empty()) {
        auto first = timers_.begin();
        const TimePoint now = clock_->now();
        if ((*first)->fireDate_ > now) {
            break;
        }
        std::shared_ptr<Timer> timer = *first;
        // Taken out before its date changes, since the date is part of the set's key.
        timers_.erase(first);
        if (timer->repeats()) {
            // Next fire date on the timer's own schedule, skipping dates that were missed.
            const double interval = timer->interval_.count();
            // With interval 1, fire date 10 and now 12.5, behind is 2.5 and steps is 3, so the
            // next date is 13; exactly on time, steps is 1.
            const double behind = (now - timer->fireDate_).count();
            const double steps = std::floor(behind / interval) + 1.0;
            timer->fireDate_ += Duration(steps * interval);
        }
        timer->fireFromLoop();
        // The action may have invalidated the timer. The new sequence number puts it behind timers
        // already set for the same date.
        if (timer->valid_ && timer->repeats()) {
            timer->sequence_ = nextTimerSequence_++;
            timers_.insert(timer);
        } else if (timer->loop_ != nullptr) {
            timer->valid_ = false;
            timer->loop_ = nullptr;
            timer->action_ = nullptr;
        }
        fired = true;
    }
    return fired;
}

void RunLoop::advanceManual(ManualClock& clock, TimePoint target) {
    assertMainThread();
    drainPosted();
    // Stops at each due date, so that a repeating timer misses none: with interval 1, next due at
    // 1 and target 3, it fires at 1, 2 and 3. Timers added on the way fire too if due by the
    // target.
    while (!timers_.empty() && (*timers_.begin())->fireDate_ <= target) {
        const TimePoint due = (*timers_.begin())->fireDate_;
        if (due > clock.now()) {
            clock.set(due);
        }
        fireDueTimers();
        drainPosted();
    }
    clock.set(target);
    drainPosted();
}

void RunLoop::runOnce() {
    assertMainThread();
    drainPosted();
    fireDueTimers();
}

void RunLoop::waitForWork(Duration maxWait) {
    Duration wait = maxWait;
    // A manual clock's dates say nothing about real time, so its timers do not shorten the wait.
    const bool manual = dynamic_cast<ManualClock*>(clock_.get()) != nullptr;
    if (!manual && !timers_.empty()) {
        wait = std::min(wait, (*timers_.begin())->fireDate_ - clock_->now());
    }
    if (wait.count() <= 0) {
        return;
    }
    std::unique_lock lock(mutex_);
    if (source_) {
        if (!posted_.empty() || stopRequested_) {
            return;
        }
        // The source's wake-up persists until its wait, so nothing posted meanwhile is missed.
        RunLoopSource* source = source_;
        // Released before waiting, because post() and stop() need the mutex to wake the source.
        lock.unlock();
        source->waitForEvents(wait);
        return;
    }
    wake_.wait_for(lock, wait, [this] { return !posted_.empty() || stopRequested_; });
}

void RunLoop::run() {
    assertMainThread();
    for (;;) {
        runOnce();
        Duration maxWait(3600.0);
        if (source_ != nullptr) {
            maxWait = std::min(maxWait, source_->turnEnded());
        }
        {
            std::lock_guard lock(mutex_);
            // Cleared here so that a later run() can go on; a stop() made before run() still lets
            // one turn happen.
            if (stopRequested_) {
                stopRequested_ = false;
                return;
            }
        }
        waitForWork(maxWait);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, Duration timeout) {
    assertMainThread();
    // Measured in real time whatever the loop's clock, so a manual clock standing still cannot
    // hold off the timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    for (;;) {
        runOnce();
        if (predicate()) {
            return true;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return false;
        }
        waitForWork(std::chrono::duration_cast<Duration>(left));
    }
}

} // namespace core
