#pragma once

// The notifications of the remote-control commands: posted by the application delegate on the
// default center, object nil, no user info, on the main thread (for the remote play, pause and
// toggle commands; next track; previous track), and observed by the player.

#include <string_view>

inline constexpr std::string_view ORVApplicationDidReceivePlayPauseTrackNotification =
    "ORVApplicationDidReceivePlayPauseTrackNotification";
inline constexpr std::string_view ORVApplicationDidReceiveNextTrackNotification =
    "ORVApplicationDidReceiveNextTrackNotification";
inline constexpr std::string_view ORVApplicationDidReceivePreviousTrackNotification =
    "ORVApplicationDidReceivePreviousTrackNotification";
