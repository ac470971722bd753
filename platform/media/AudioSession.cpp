/*
 * Holds the process-wide audio category and flags, and turns SDL device events and the shell's
 * interruption calls into notifications. Calls may come from any thread; postOnMain() brings the
 * notifications to the main thread. The mutex guards the category text, while the flags are
 * atomics. Setting a category also starts the device watch, which is set up once.
 */
#include "media/AudioSession.h"

#include "core/NotificationCenter.h"
#include "core/RunLoop.h"

#include <SDL.h>

#include <algorithm>
#include <array>

namespace media {

namespace {

void postOnMain(std::string_view name, core::UserInfo info) {
    // The name is captured as a view, so its text must outlive the post; the notification
    // constants do.
    auto post = [name, info = std::move(info)] {
        core::NotificationCenter::defaultCenter().post(name, nullptr, info);
    };
    if (core::isMainThread()) {
        post();
    } else {
        core::RunLoop::main().post(std::move(post));
    }
}

// SDL may call this on a thread of its own, which is why it goes through routeDidChange(). Capture
// devices are left out, as microphones do not change where sound goes. SDL ignores the result of
// an event watch.
int watchEvent(void* /*unused*/, SDL_Event* event) {
    if (event->type == SDL_AUDIODEVICEADDED && event->adevice.iscapture == 0) {
        AudioSession::sharedInstance().routeDidChange(AudioSessionRouteChangeReason::newDeviceAvailable);
    } else if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0) {
        AudioSession::sharedInstance().routeDidChange(AudioSessionRouteChangeReason::oldDeviceUnavailable);
    }
    return 1;
}

} // namespace

AudioSession& AudioSession::sharedInstance() {
    static AudioSession* session = new AudioSession(); // lives for the whole process
    return *session;
}

bool AudioSession::setCategory(std::string_view category, MediaError* error) {
    constexpr std::array known{AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
                               AVAudioSessionCategoryPlayback};
    if (std::find(known.begin(), known.end(), category) == known.end()) {
        if (error != nullptr) {
            *error = MediaError{MediaErrorCode::invalidValue, "unknown audio session category"};
        }
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        category_ = category;
    }
    // Called for each accepted category; after the first set-up it does nothing.
    watchDeviceChanges();
    return true;
}

std::string AudioSession::category() const {
    std::lock_guard lock(mutex_);
    return category_;
}

bool AudioSession::setActive(bool active, MediaError* /*error*/) {
    // Only records the wish, so it cannot fail and leaves the error untouched.
    active_ = active;
    return true;
}

void AudioSession::routeDidChange(AudioSessionRouteChangeReason reason) {
    postOnMain(
        AVAudioSessionRouteChangeNotification,
        core::UserInfo{{std::string(AVAudioSessionRouteChangeReasonKey), static_cast<std::int64_t>(reason)}});
}

void AudioSession::beginInterruption() {
    // The flag changes at once, but from another thread the notification waits for the main loop,
    // so isInterrupted() can be true before the players have paused.
    interrupted_ = true;
    postOnMain(AVAudioSessionInterruptionNotification,
               core::UserInfo{{std::string(AVAudioSessionInterruptionTypeKey),
                               static_cast<std::int64_t>(AudioSessionInterruptionType::began)}});
}

void AudioSession::endInterruption(unsigned options) {
    // As with the beginning, the flag is ahead of the notification when called off the main
    // thread.
    interrupted_ = false;
    postOnMain(AVAudioSessionInterruptionNotification,
               core::UserInfo{
                   {std::string(AVAudioSessionInterruptionTypeKey),
                    static_cast<std::int64_t>(AudioSessionInterruptionType::ended)},
                   {std::string(AVAudioSessionInterruptionOptionKey), static_cast<std::int64_t>(options)}});
}

void AudioSession::watchDeviceChanges() {
    if (!core::isMainThread()) {
        // SDL keeps per-thread state for the thread that initialises it: that is the main thread.
        core::RunLoop::main().post([this] { watchDeviceChanges(); });
        return;
    }
    // A failed SDL initialisation also uses up the once flag: it is not tried again, and
    // watchingDevices_ stays false.
    std::call_once(watching_, [this] {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) == 0) {
            SDL_AddEventWatch(&watchEvent, nullptr);
            watchingDevices_ = true;
        }
    });
}

void AudioSession::resetForTesting() {
    {
        // Posts nothing, and leaves the device watch running.
        std::lock_guard lock(mutex_);
        category_ = AVAudioSessionCategorySoloAmbient;
    }
    active_ = false;
    interrupted_ = false;
}

} // namespace media
