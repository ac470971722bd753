#pragma once

// The application's audio session: its category (playback for this application), whether it is
// active, and the two kinds of events the platform reports about audio: route changes (the output
// device changed: SDL's audio device added and removed events, watched from the first time a
// category is set, or a call of routeDidChange() by the desktop shell) and interruptions (begun
// and ended through the platform hooks that the desktop shell and tests call). Both are posted as
// notifications on the default center on the main thread. Any thread.

#include "media/MediaError.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace media {

inline constexpr std::string_view AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr std::string_view AVAudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr std::string_view AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";

// Posted when the output device changes; user info: the reason (AudioSessionRouteChangeReason).
inline constexpr std::string_view AVAudioSessionRouteChangeNotification =
    "AVAudioSessionRouteChangeNotification";
inline constexpr std::string_view AVAudioSessionRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
// Posted when an interruption begins or ends; user info: the type (AudioSessionInterruptionType)
// and, when it ends, the options (AVAudioSessionInterruptionOptionShouldResume or 0).
inline constexpr std::string_view AVAudioSessionInterruptionNotification =
    "AVAudioSessionInterruptionNotification";
inline constexpr std::string_view AVAudioSessionInterruptionTypeKey = "AVAudioSessionInterruptionTypeKey";
inline constexpr std::string_view AVAudioSessionInterruptionOptionKey = "AVAudioSessionInterruptionOptionKey";

inline constexpr unsigned AVAudioSessionInterruptionOptionShouldResume = 1;

enum class AudioSessionRouteChangeReason : std::int64_t {
    unknown = 0,
    newDeviceAvailable = 1,
    oldDeviceUnavailable = 2,
    categoryChange = 3,
};

enum class AudioSessionInterruptionType : std::int64_t { ended = 0, began = 1 };

class AudioSession {
  public:
    static AudioSession& sharedInstance();

    AudioSession(const AudioSession&) = delete;
    AudioSession& operator=(const AudioSession&) = delete;

    // One of the category constants above; any other text is refused with an error. The first
    // category set starts the watch of the output devices (watchDeviceChanges()).
    bool setCategory(std::string_view category, MediaError* error = nullptr);
    std::string category() const;

    bool setActive(bool active, MediaError* error = nullptr);
    bool isActive() const { return active_; }

    // Platform hooks. The notifications go out on the main thread: at once when called there,
    // otherwise at the main loop's next turn.
    void routeDidChange(AudioSessionRouteChangeReason reason);
    void beginInterruption();
    void endInterruption(unsigned options);
    bool isInterrupted() const { return interrupted_; }

    // Turns SDL's audio device added and removed events into route changes from now on. Keeps
    // SDL's audio subsystem initialised for the rest of the process, so that the devices present
    // are not announced again as added. The watch is set
    // up on the main thread (at the main loop's next turn when called elsewhere). Idempotent;
    // without an audio driver nothing is watched.
    void watchDeviceChanges();
    bool isWatchingDeviceChanges() const { return watchingDevices_; }

    // Back to the default category, inactive and not interrupted; tests call this between cases.
    void resetForTesting();

  private:
    AudioSession() = default;

    mutable std::mutex mutex_;
    std::string category_{AVAudioSessionCategorySoloAmbient};
    std::atomic<bool> active_{false};
    std::atomic<bool> interrupted_{false};
    std::once_flag watching_;
    std::atomic<bool> watchingDevices_{false};
};

} // namespace media
