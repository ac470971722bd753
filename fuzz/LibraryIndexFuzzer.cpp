// Arbitrary bytes as the library index "mixtapes.plist" (XML, binary or neither): loading it,
// building the library records and picking a random track must never crash, whatever the file
// holds, and the XML that a save would write of what was read must read back.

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
    if (!store.mixtapeBuffer().empty() && !core::plist::fromXML(core::plist::toXML(store.mixtapeBuffer()))) {
        __builtin_trap(); // the store would write an index that it cannot read
    }
    return 0;
}
