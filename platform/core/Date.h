#pragma once

// An instant in UTC, as seconds since 1970-01-01T00:00:00Z, the current instant by the wall clock
// (which tests can fix), and the parser of the catalogue's timestamps. Any thread.

#include <compare>
#include <optional>
#include <string_view>

namespace core {

struct Date {
    double secondsSince1970 = 0;
    auto operator<=>(const Date&) const = default;

    // The current date and time by the system's wall clock, or the date a test has fixed.
    static Date now();
    // Fixes what now() answers (none: the wall clock again). Tests call this from their set-up
    // and tear-down, while no other thread asks.
    static void setNowForTesting(std::optional<Date> date);

    Date addingSeconds(double seconds) const { return Date{secondsSince1970 + seconds}; }
};

// Parses "yyyy-MM-d'T'HH:mm:ss" followed by a zone of "Z" or "+hh:mm" / "-hh:mm": a four-digit year,
// a month and a day of one or two digits, two-digit hours, minutes and seconds. Answers none for
// anything else, including fields out of range (a 13th month, a 31st of April, hour 24).
std::optional<Date> parseTimestamp(std::string_view text);

} // namespace core
