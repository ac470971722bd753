#pragma once

// An instant in UTC, as seconds since 1970-01-01T00:00:00Z, and the parser of the catalogue's
// timestamps. Any thread.

#include <compare>
#include <optional>
#include <string_view>

namespace core {

struct Date {
    double secondsSince1970 = 0;
    auto operator<=>(const Date&) const = default;
};

// Parses "yyyy-MM-d'T'HH:mm:ss" followed by a zone of "Z" or "+hh:mm" / "-hh:mm": a four-digit year,
// a month and a day of one or two digits, two-digit hours, minutes and seconds. Answers none for
// anything else, including fields out of range (a 13th month, a 31st of April, hour 24).
std::optional<Date> parseTimestamp(std::string_view text);

} // namespace core
