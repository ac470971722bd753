#include "net/ParameterValue.h"

#include <array>
#include <charconv>

namespace net {

ParameterValue::ParameterValue(double number) {
    // The shortest text that reads back as the same double ("0.5", "1e+20"; "1" for 1.0).
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    value_ = Number{std::string(buffer.data(), result.ptr)};
}

} // namespace net
