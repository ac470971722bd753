#pragma once

// The application's standard folders: Documents (downloaded tracks, the library index, cover
// thumbnails) and Caches (cached cover images). By default Documents is $XDG_DATA_HOME/orvalo/Documents
// (falling back to ~/.local/share) and Caches is $XDG_CACHE_HOME/orvalo (falling back to ~/.cache);
// a test points both into one temporary home with setHome(). Folders are created on first use.
// Any thread may read them; setHome() is for set-up, before other threads start.

#include <filesystem>
#include <optional>

namespace core {

class Folders {
  public:
    static std::filesystem::path documentsDirectory();
    static std::filesystem::path cachesDirectory();

    // Puts Documents at home/Documents and Caches at home/Caches; nullopt restores the defaults.
    static void setHome(std::optional<std::filesystem::path> home);
};

} // namespace core
