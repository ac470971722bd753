#pragma once

// Reads the fields of one JSON object from the catalogue with the records' value conversions.
// A value of another type than the one asked for counts as absent, and so does JSON null; a
// JSON value that is not an object has every key absent. Nothing here throws. Main thread (like
// the records), though it keeps no state beyond a reference to the object.

#include "net/URL.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ORVAttributes {
  public:
    // The JSON value must outlive this reader.
    explicit ORVAttributes(const nlohmann::json& attributes);

    // The value under key, or none when the key is missing (or the value is not an object).
    const nlohmann::json* value(std::string_view key) const;
    bool contains(std::string_view key) const { return value(key) != nullptr; }
    bool isNull(std::string_view key) const;

    // A JSON number (its integer part) or a string of decimal digits with an optional sign;
    // anything else, or a value outside the 32-bit range, gives 0.
    std::int32_t integer(std::string_view key) const;
    // A JSON string; anything else gives none.
    std::optional<std::string> string(std::string_view key) const;
    // A non-empty JSON string that parses as a URL reference; anything else gives none.
    std::optional<net::URL> url(std::string_view key) const;
    // JSON true or false, or a number (non-zero is true); anything else gives false.
    bool boolean(std::string_view key) const;

    // The integer conversion of a single value, for callers that hold one already.
    static std::optional<std::int32_t> integerValue(const nlohmann::json& value);

  private:
    const nlohmann::json* object_;
};
