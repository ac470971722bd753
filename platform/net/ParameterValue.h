#pragma once

// The value of a request parameter: null, a number, a string, an array or a dictionary of further
// values. Numbers keep their decimal text from the moment they are made. Plain values, safe to
// copy between threads.

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace net {

class ParameterValue;

using ParameterArray = std::vector<ParameterValue>;
// Request parameters: names to values. The encoding orders the names itself.
using Parameters = std::map<std::string, ParameterValue>;

class ParameterValue {
  public:
    struct Number {
        std::string text;
    };

    ParameterValue() = default; // null
    ParameterValue(std::nullptr_t) {}
    ParameterValue(const char* text) : value_(std::string(text)) {}
    ParameterValue(std::string text) : value_(std::move(text)) {}
    ParameterValue(std::string_view text) : value_(std::string(text)) {}
    ParameterValue(bool flag) : value_(Number{flag ? "1" : "0"}) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) ParameterValue(T number)
        : value_(Number{std::to_string(number)}) {}
    ParameterValue(double number);
    ParameterValue(ParameterArray array) : value_(std::move(array)) {}
    ParameterValue(Parameters dictionary) : value_(std::move(dictionary)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const Number* number() const { return std::get_if<Number>(&value_); }
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const ParameterArray* array() const { return std::get_if<ParameterArray>(&value_); }
    const Parameters* dictionary() const { return std::get_if<Parameters>(&value_); }

  private:
    std::variant<std::monostate, Number, std::string, ParameterArray, Parameters> value_;
};

} // namespace net
