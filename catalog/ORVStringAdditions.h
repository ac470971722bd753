#pragma once

// Whole seconds as the minutes-and-seconds text of the player and the track rows: "%d:%02d" of the
// minutes within the hour and the seconds within the minute (hours are dropped). Any thread.

#include <cstdint>
#include <string>

std::string ORV_timeFormatted(std::int32_t seconds);
