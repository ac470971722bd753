/*
 * Converts loosely typed JSON fields to the records' types without throwing. The reader keeps a
 * pointer to the object, or null for any other JSON value, and value() is the lookup the typed
 * getters build on. Conversions check the type and range before they cast, so a bad field ends as
 * 0, none or false.
 */
#include "catalog/ORVAttributes.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();

std::optional<std::int32_t> fromDecimalText(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Empty text or a lone sign has no digits and is no number.
    if (i == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Checked after each digit, so value can't overflow 64 bits. One past kMax is let through
        // for "-2147483648"; without the minus sign the range check below turns it down.
        if (value > std::int64_t{kMax} + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value < kMin || value > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

ORVAttributes::ORVAttributes(const nlohmann::json& attributes)
    : object_(attributes.is_object() ? &attributes : nullptr) {}

const nlohmann::json* ORVAttributes::value(std::string_view key) const {
    if (object_ == nullptr) {
        return nullptr;
    }
    const auto found = object_->find(key);
    return found == object_->end() ? nullptr : &*found;
}

bool ORVAttributes::isNull(std::string_view key) const {
    const auto* v = value(key);
    return v != nullptr && v->is_null();
}

std::optional<std::int32_t> ORVAttributes::integerValue(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::number_integer: {
        const auto n = v.get<std::int64_t>();
        return n >= kMin && n <= kMax ? std::optional<std::int32_t>(static_cast<std::int32_t>(n))
                                      : std::nullopt;
    }
    // The JSON parser stores non-negative integers as unsigned: 7 arrives here, -7 in the case
    // above.
    case nlohmann::json::value_t::number_unsigned: {
        const auto n = v.get<std::uint64_t>();
        return n <= static_cast<std::uint64_t>(kMax)
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(n))
                   : std::nullopt;
    }
    case nlohmann::json::value_t::number_float: {
        // Truncation comes before the range check: 2147483647.5 gives 2147483647, and -2.9 gives
        // -2. Infinity and NaN must be turned away before the cast, which is undefined for them.
        const double d = std::trunc(v.get<double>());
        return std::isfinite(d) && d >= kMin && d <= kMax
                   ? std::optional<std::int32_t>(static_cast<std::int32_t>(d))
                   : std::nullopt;
    }
    case nlohmann::json::value_t::string:
        return fromDecimalText(v.get_ref<const std::string&>());
    default:
        return std::nullopt;
    }
}

std::int32_t ORVAttributes::integer(std::string_view key) const {
    const auto* v = value(key);
    return v == nullptr ? 0 : integerValue(*v).value_or(0);
}

std::optional<std::string> ORVAttributes::string(std::string_view key) const {
    const auto* v = value(key);
    if (v == nullptr || !v->is_string()) {
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<net::URL> ORVAttributes::url(std::string_view key) const {
    const auto text = string(key);
    return text && !text->empty() ? net::URL::parse(*text) : std::nullopt;
}

bool ORVAttributes::boolean(std::string_view key) const {
    const auto* v = value(key);
    if (v == nullptr) {
        return false;
    }
    if (v->is_boolean()) {
        return v->get<bool>();
    }
    // Compared as a double, so 0.5 is true; going through integer() would make it 0.
    if (v->is_number()) {
        return v->get<double>() != 0.0;
    }
    return false;
}
