#pragma once

// One-byte extended attributes on files, such as the marker that keeps a file out of device
// backups. Names are given without a namespace; on Linux they live in the "user." namespace.
// Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace core {

// The attribute that marks a file as excluded from backups, set to 1.
inline constexpr std::string_view kBackupExclusionAttribute = "com.apple.MobileBackup";

enum class AttributeResult {
    ok,
    unsupported, // the file system keeps no user attributes
    failed,      // no such file, no permission, or another error
};

AttributeResult setExtendedAttribute(const std::filesystem::path& path, std::string_view name, std::uint8_t value);
std::optional<std::uint8_t> extendedAttribute(const std::filesystem::path& path, std::string_view name);

} // namespace core
