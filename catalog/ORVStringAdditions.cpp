/*
 * Formats a count of seconds as text: 3725 gives 2:05.
 */
#include "catalog/ORVStringAdditions.h"

#include <cstdio>

std::string ORV_timeFormatted(std::int32_t seconds) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d:%02d", (seconds / 60) % 60, seconds % 60);
    return text;
}
