/*
 * Keeps the fields in one vector and finds names by a linear scan that ignores ASCII case, so
 * order is kept and a name can occur more than once after add. A lookup stops at the first match,
 * while set and remove reach all of them.
 */
#include "net/HTTPHeaders.h"

#include "core/Strings.h"

#include <algorithm>

namespace net {

void HTTPHeaders::set(std::string_view name, std::string_view value) {
    auto first = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& f) { return core::equalsIgnoringASCIICase(f.first, name); });
    if (first == fields_.end()) {
        fields_.emplace_back(std::string(name), std::string(value));
        return;
    }
    // Only the value is overwritten, so setting "accept" over an existing "Accept" keeps the old
    // spelling and place. The erase then starts one past this field and drops the later
    // duplicates.
    first->second = std::string(value);
    fields_.erase(
        std::remove_if(std::next(first), fields_.end(),
                       [&](const Field& f) { return core::equalsIgnoringASCIICase(f.first, name); }),
        fields_.end());
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(),
                       [&](const Field& f) { return core::equalsIgnoringASCIICase(f.first, name); }),
        fields_.end());
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& field : fields_) {
        if (core::equalsIgnoringASCIICase(field.first, name)) {
            return field.second;
        }
    }
    return std::nullopt;
}

} // namespace net
