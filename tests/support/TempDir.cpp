/*
 * Makes a uniquely named folder in the system's temporary directory and deletes it on destruction.
 * The home variant points the folder settings at one, and resets them before its member folder is
 * removed.
 */
#include "support/TempDir.h"

#include "core/Folders.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp overwrites the six X's in place, so the string must be writable.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() { core::Folders::setHome(dir_.path()); }

TempHome::~TempHome() { core::Folders::setHome(std::nullopt); }

} // namespace testsupport
