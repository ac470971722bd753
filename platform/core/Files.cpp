/*
 * Reads whole files into memory and makes new ones in a fixed order: create exclusively, write
 * every byte, fsync, close, and unlink again if a step failed. The atomic write does this under a
 * temporary name and then renames it, while the linking function does it under the final name only
 * when a hard link can't be made. The folder is flushed last, because a new name is data of the
 * folder and not of the file.
 */
#include "core/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>

namespace core {

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream out;
    out << in.rdbuf();
    // Copying an empty file sets the fail bit on out, not the bad bit on in, so an empty file
    // gives an empty string.
    if (in.bad()) {
        return std::nullopt;
    }
    return std::move(out).str();
}

namespace {

// write() may take fewer bytes than asked: if it takes 4 of 10, the loop goes on with the other 6.
// EINTR repeats the call with nothing consumed.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Stays in the target's folder because rename() can't cross file systems: "a/list" becomes
// something like "a/.list.tmp-512".
std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const auto suffix = std::to_string(rng() % 1000000000ULL);
    return path.parent_path() / ("." + path.filename().string() + ".tmp-" + suffix);
}

void syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         const AtomicWriteOptions& options) {
    const auto temporary = temporaryBeside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, contents) && ::fsync(fd) == 0;
    // close() stands first so that the descriptor is closed even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (ok && options.beforeRename) {
        ok = options.beforeRename(temporary);
    }
    if (ok) {
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(path.parent_path());
    return true;
}

bool linkFileWithoutReplacing(const std::filesystem::path& file, const std::filesystem::path& newName) {
    if (::link(file.c_str(), newName.c_str()) == 0) {
        syncDirectory(newName.parent_path());
        return true;
    }
    // These errors say that no link can be made here, so a copy is tried instead.
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP && errno != ENOSYS) {
        return false; // among them EEXIST: the name is taken
    }
    const auto contents = readFile(file);
    if (!contents) {
        return false;
    }
    // O_EXCL fails if the name has appeared meanwhile, so the unlink below only removes a file
    // this call created.
    const int fd = ::open(newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, *contents) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(newName.c_str());
        return false;
    }
    syncDirectory(newName.parent_path());
    return true;
}

} // namespace core
