#pragma once

// HTTP header fields in the order they were set, looked up by name without regard to ASCII case.
// A plain value, safe to copy between threads.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class HTTPHeaders {
  public:
    using Field = std::pair<std::string, std::string>;

    // Replaces every field of that name by one with value (kept at the first one's place).
    void set(std::string_view name, std::string_view value);
    // Appends a field, keeping earlier ones of the same name.
    void add(std::string_view name, std::string_view value);
    void remove(std::string_view name);

    // The value of the first field of that name.
    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return value(name).has_value(); }

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    void clear() { fields_.clear(); }

  private:
    std::vector<Field> fields_;
};

} // namespace net
