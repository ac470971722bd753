#pragma once

// A stand-in for the desktop's opener of web addresses: a script in a temporary folder that the
// platform setting points at. Each run writes its arguments (NUL-separated) to a file of its own
// in the folder, so that tests read what the opener was handed and nothing opens.

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

class RecordingOpener {
  public:
    RecordingOpener() {
        std::filesystem::create_directories(dir_ / "runs");
        std::ofstream script(scriptPath());
        script << "#!/bin/sh\n"
                  "out='"
               << (dir_ / "runs").string()
               << "'/run.$$\n"
                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
                  "mv \"$out.tmp\" \"$out\"\n";
        script.close();
        std::filesystem::permissions(scriptPath(), std::filesystem::perms::owner_all);
        core::Platform::setURLOpenerCommand(scriptPath().string());
    }
    std::filesystem::path scriptPath() const { return dir_ / "opener.sh"; }
    const std::filesystem::path& folder() const { return dir_.path(); }

    // The arguments of every finished run, in no particular order across runs.
    std::vector<std::vector<std::string>> runs() const {
        std::vector<std::vector<std::string>> all;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "runs")) {
            if (entry.path().extension() == ".tmp") {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            std::vector<std::string> arguments;
            std::string::size_type start = 0;
            for (auto end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
                arguments.push_back(bytes.substr(start, end - start));
                start = end + 1;
            }
            all.push_back(arguments);
        }
        return all;
    }
    // Waits (real time, at most 10 s) until `count` runs have finished.
    bool waitForRuns(std::size_t count) const {
        for (int i = 0; i < 500 && runs().size() < count; ++i) {
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.02));
        }
        return runs().size() >= count;
    }

  private:
    TempDir dir_;
};

} // namespace testsupport
