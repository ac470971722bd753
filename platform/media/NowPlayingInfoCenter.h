#pragma once

// What the system shows as playing (the lock screen and the desktop's media controls): one
// dictionary of the keys below, replaced in full by each setNowPlayingInfo(). The default center
// keeps it for whoever publishes it (the desktop's media controls, told by its change handler);
// tests read it back. Any thread.

#include "media/MediaItemArtwork.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace media {

inline constexpr std::string_view MPMediaItemPropertyAlbumTitle = "MPMediaItemPropertyAlbumTitle";
inline constexpr std::string_view MPMediaItemPropertyArtist = "MPMediaItemPropertyArtist";
inline constexpr std::string_view MPMediaItemPropertyTitle = "MPMediaItemPropertyTitle";
inline constexpr std::string_view MPMediaItemPropertyPlaybackDuration = "MPMediaItemPropertyPlaybackDuration";
inline constexpr std::string_view MPMediaItemPropertyMediaType = "MPMediaItemPropertyMediaType";
inline constexpr std::string_view MPMediaItemPropertyArtwork = "MPMediaItemPropertyArtwork";
inline constexpr std::string_view MPNowPlayingInfoPropertyElapsedPlaybackTime =
    "MPNowPlayingInfoPropertyElapsedPlaybackTime";

// The value of MPMediaItemPropertyMediaType for music.
inline constexpr std::int64_t MPMediaTypeMusic = 1;

using NowPlayingValue = std::variant<std::string, std::int64_t, double, MediaItemArtwork>;
using NowPlayingInfo = std::map<std::string, NowPlayingValue, std::less<>>;

class NowPlayingInfoCenter {
  public:
    static NowPlayingInfoCenter& defaultCenter();

    NowPlayingInfoCenter() = default;
    NowPlayingInfoCenter(const NowPlayingInfoCenter&) = delete;
    NowPlayingInfoCenter& operator=(const NowPlayingInfoCenter&) = delete;

    // Replaces the information in full; std::nullopt clears it.
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);
    std::optional<NowPlayingInfo> nowPlayingInfo() const;
    // How many times the information was set (publishers and tests see whether it changed).
    std::uint64_t updateCount() const;

    // Called after every setNowPlayingInfo(), on the thread that set it and outside the center's
    // lock; one handler at a time, nullptr for none. A handler being called while it is replaced
    // may still finish its call.
    using ChangeHandler = std::function<void()>;
    void setChangeHandler(ChangeHandler handler);

    // Typed reads of one key of the current information.
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<MediaItemArtwork> artwork() const;

  private:
    template <typename T> std::optional<T> value(std::string_view key) const;

    mutable std::mutex mutex_;
    std::optional<NowPlayingInfo> info_;
    std::uint64_t updates_ = 0;
    std::shared_ptr<const ChangeHandler> changeHandler_;
};

} // namespace media
