/*
 * Works out the two folder paths at each call, from the home set for tests if there is one and
 * otherwise from the environment, and creates the folder before giving its path. One mutex guards
 * the home that the setter and both getters share.
 */
#include "core/Folders.h"

#include <cstdlib>
#include <mutex>
#include <system_error>

namespace core {

namespace {

std::mutex gMutex;
std::optional<std::filesystem::path> gHome;

// Only an absolute value of the variable counts; a relative or empty one is ignored. With HOME=/h
// and no XDG_DATA_HOME, the documents base is /h/.local/share; without HOME it starts at /tmp.
std::filesystem::path xdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return value;
    }
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home != nullptr && home[0] != '\0') ? home : "/tmp";
    return base / fallbackBelowHome;
}

// The error code keeps create_directories from throwing; the path comes back whether or not the
// folder could be made.
std::filesystem::path ensure(std::filesystem::path dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace

std::filesystem::path Folders::documentsDirectory() {
    std::lock_guard lock(gMutex);
    if (gHome) {
        return ensure(*gHome / "Documents");
    }
    return ensure(xdgFolder("XDG_DATA_HOME", ".local/share") / "orvalo" / "Documents");
}

std::filesystem::path Folders::cachesDirectory() {
    std::lock_guard lock(gMutex);
    if (gHome) {
        return ensure(*gHome / "Caches");
    }
    return ensure(xdgFolder("XDG_CACHE_HOME", ".cache") / "orvalo");
}

void Folders::setHome(std::optional<std::filesystem::path> home) {
    std::lock_guard lock(gMutex);
    gHome = std::move(home);
}

} // namespace core
