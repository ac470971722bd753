// Arbitrary bytes as the library index "mixtapes.plist": loading it, building the library
// records and picking a random track must never crash, whatever the file holds.

#include "library/ORVLibraryController.h"

#include "core/Folders.h"
#include "core/RunLoop.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& home() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-fuzz-XXXXXX").string();
        std::filesystem::path made = ::mkdtemp(pattern.data());
        core::Folders::setHome(made);
        return made;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::RunLoop::main();
    home();
    {
        std::ofstream out(ORVLibraryController::indexFilePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ORVLibraryController store;
    store.seedRandomForTesting(size);
    for (const auto& mixtape : store.mixtapes()) {
        for (const auto& track : mixtape->tracks()) {
            (void)track->playURL();
        }
    }
    (void)store.randomTrack();
    return 0;
}
