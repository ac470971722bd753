#pragma once

// Records what a stream player reports: every state change as its observer saw it (state, stop
// reason, thread) and every status-change notification that reached the main thread.

#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "media/AudioStreamer.h"

#include <mutex>
#include <thread>
#include <vector>

namespace mediatest {

struct StreamChange {
    media::AudioStreamerState state;
    media::AudioStreamerStopReason reason;
    std::thread::id thread;
};

class StreamRecorder {
  public:
    explicit StreamRecorder(const std::shared_ptr<media::AudioStreamer>& streamer) : streamer_(streamer) {
        token_ = streamer->addStateObserver([this](media::AudioStreamer& s) {
            std::lock_guard lock(mutex_);
            changes_.push_back({s.state(), s.stopReason(), std::this_thread::get_id()});
        });
        core::NotificationCenter::defaultCenter().addObserver(
            this, media::AudioStreamerStatusChangedNotification, streamer.get(),
            [this](const core::Notification&) {
                std::lock_guard lock(mutex_);
                ++notifications_;
                notificationsOnMain_ = notificationsOnMain_ && core::isMainThread();
            });
    }
    ~StreamRecorder() {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        if (auto s = streamer_.lock()) {
            s->removeStateObserver(token_);
        }
    }

    std::vector<StreamChange> changes() const {
        std::lock_guard lock(mutex_);
        return changes_;
    }
    std::vector<int> states() const {
        std::vector<int> out;
        for (const auto& c : changes()) {
            out.push_back(static_cast<int>(c.state));
        }
        return out;
    }
    // The stop reason the observer read at each change.
    std::vector<int> reasons() const {
        std::vector<int> out;
        for (const auto& c : changes()) {
            out.push_back(static_cast<int>(c.reason));
        }
        return out;
    }
    bool sawState(media::AudioStreamerState state) const {
        for (const auto& c : changes()) {
            if (c.state == state) {
                return true;
            }
        }
        return false;
    }
    // Whether the last change its observer saw was to `state` (the state itself changes just
    // before the observers are called, so a test that reads the changes waits for this).
    bool lastStateIs(media::AudioStreamerState state) const {
        const auto all = changes();
        return !all.empty() && all.back().state == state;
    }
    // Whether the player has come back to idle after starting, as its observer saw it (the
    // state itself turns idle just before the observers are called).
    bool endedIdle() const {
        const auto all = changes();
        return all.size() >= 2 && all.back().state == media::AudioStreamerState::initialized;
    }
    int notifications() const {
        std::lock_guard lock(mutex_);
        return notifications_;
    }
    bool notificationsOnMain() const {
        std::lock_guard lock(mutex_);
        return notificationsOnMain_;
    }

  private:
    std::weak_ptr<media::AudioStreamer> streamer_;
    media::AudioStreamer::ObserverToken token_ = 0;
    mutable std::mutex mutex_;
    std::vector<StreamChange> changes_;
    int notifications_ = 0;
    bool notificationsOnMain_ = true;
};

} // namespace mediatest
