#pragma once

// Property-list values and their XML form (version 1.0, with the standard header and DOCTYPE).
// A Value is a plain C++ value the rest of the code builds and inspects. Reading goes through
// libplist and takes every form it reads (XML and binary); writing always gives XML, from a writer
// of our own. A missing, unreadable, truncated or malformed file, and one whose arrays and
// dictionaries nest deeper than kMaxNestingDepth, reads as none. Any thread.

#include "core/Date.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core::plist {

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
using Data = std::vector<std::uint8_t>;

class Value {
  public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary>;

    Value() : storage_(std::string()) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : storage_(i) {}
    Value(double d) : storage_(d) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(std::string_view s) : storage_(std::string(s)) {}
    Value(Date d) : storage_(d) {}
    Value(Data d) : storage_(std::move(d)) {}
    Value(Array a) : storage_(std::move(a)) {}
    Value(Dictionary d) : storage_(std::move(d)) {}

    const Storage& storage() const { return storage_; }

    const Array* array() const { return std::get_if<Array>(&storage_); }
    Array* array() { return std::get_if<Array>(&storage_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&storage_); }
    Dictionary* dictionary() { return std::get_if<Dictionary>(&storage_); }
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const; // a real, or an integer as a real
    std::optional<bool> boolean() const;
    std::optional<Date> date() const;
    const Data* data() const { return std::get_if<Data>(&storage_); }

    // The entry for key of a dictionary value; none for a missing key or another kind of value.
    const Value* find(std::string_view key) const;

    bool operator==(const Value& other) const { return storage_ == other.storage_; }

  private:
    Storage storage_;
};

// The deepest nesting of arrays and dictionaries that is read (the outermost one counts as 1).
// Deeper input is not handed to libplist, whose readers recurse once per level.
inline constexpr int kMaxNestingDepth = 512;

// The XML text of a value. Strings and keys are written byte for byte, with "&", "<" and ">"
// escaped and a carriage return written as a character reference (so that no reader turns it into
// a line feed), except for what XML 1.0 cannot hold: NUL, the control characters U+0001 to U+001F
// other than tab, line feed and carriage return, U+FFFE, U+FFFF and bytes that are not UTF-8 are
// each written as U+FFFD. The rest of the layout is libplist's (tab indentation, sorted keys).
std::string toXML(const Value& value);
// The XML text of an array value, without copying it into a Value first.
std::string toXML(const Array& array);
// The same text put together from the texts of the array's items, each as toXMLArrayItem() gives
// it: for writers that keep the text of items that have not changed.
std::string toXMLArrayItem(const Value& item);
std::string toXMLArrayDocument(const std::vector<std::string>& itemTexts);
// Parses XML text; none when it is not a whole, well-formed property list.
std::optional<Value> fromXML(std::string_view xml);
// Parses a property list in any form libplist reads: binary ("bplist00") or XML.
std::optional<Value> fromData(std::string_view bytes);

// Reads a file in any form fromData() takes.
std::optional<Value> readFile(const std::filesystem::path& path);
// Writes the XML form in place (see core/Files.h for a crash-safe write of the same text).
bool writeFile(const std::filesystem::path& path, const Value& value);

} // namespace core::plist
