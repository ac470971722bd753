/*
 * Stores and reads single-byte extended attributes through the Linux xattr calls, with both
 * functions putting the same prefix on the name so that one finds what the other wrote.
 */
#include "core/ExtendedAttributes.h"

#include <cerrno>
#include <string>
#include <sys/xattr.h>

namespace core {

namespace {
std::string linuxName(std::string_view name) { return "user." + std::string(name); }
} // namespace

AttributeResult setExtendedAttribute(const std::filesystem::path& path, std::string_view name, std::uint8_t value) {
    const std::string key = linuxName(name);
    if (::setxattr(path.c_str(), key.c_str(), &value, 1, 0) == 0) {
        return AttributeResult::ok;
    }
    return (errno == ENOTSUP || errno == EOPNOTSUPP) ? AttributeResult::unsupported : AttributeResult::failed;
}

std::optional<std::uint8_t> extendedAttribute(const std::filesystem::path& path, std::string_view name) {
    const std::string key = linuxName(name);
    std::uint8_t value = 0;
    // The buffer holds one byte, so a longer value fails with ERANGE and an empty one gives 0;
    // both read as no value, like a missing attribute.
    if (::getxattr(path.c_str(), key.c_str(), &value, 1) == 1) {
        return value;
    }
    return std::nullopt;
}

} // namespace core
