#pragma once

// Whole-file reads and crash-safe whole-file writes. A safe write puts the new contents in a
// temporary file beside the target, flushes it to disk and renames it over the target, so that
// an interrupted write leaves the old file whole. Any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace core {

std::optional<std::string> readFile(const std::filesystem::path& path);

struct AtomicWriteOptions {
    // Called with the temporary file once its contents are on disk, before the rename; answering
    // false abandons the write (the temporary file is removed and the target left as it was).
    std::function<bool(const std::filesystem::path& temporary)> beforeRename;
};

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         const AtomicWriteOptions& options = {});

// Gives an existing file a second name, never replacing a file that has that name already: a hard
// link (both names then hold the same file, and replacing one name leaves the other whole), or a
// flushed copy where the file system has no links. The folder is flushed too. False when newName
// exists or neither way works.
bool linkFileWithoutReplacing(const std::filesystem::path& file, const std::filesystem::path& newName);

} // namespace core
