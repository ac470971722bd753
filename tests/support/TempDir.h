#pragma once

// A temporary folder for one test, removed with everything in it when the object goes away.

#include <filesystem>

namespace testsupport {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

  private:
    std::filesystem::path path_;
};

// A test home: Documents and Caches in a fresh temporary folder for the life of the object.
class TempHome {
  public:
    TempHome();
    ~TempHome();
    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    TempDir dir_;
};

} // namespace testsupport
