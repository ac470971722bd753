// The library store with a large library (1,000 mixtapes of 20 tracks): one addTrackToLibrary
// (which rewrites the whole index) and one mixtapes call (which rebuilds every record).

#include "library/ORVLibraryController.h"

#include "catalog/ORVArtist.h"
#include "core/Folders.h"
#include "core/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kMixtapes = 1000;
constexpr int kTracksPerMixtape = 20;

class LargeLibrary {
  public:
    LargeLibrary() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-bench-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        core::Folders::setHome(home_);
        core::plist::Array entries;
        for (int m = 0; m < kMixtapes; ++m) {
            core::plist::Array tracks;
            for (int t = 0; t < kTracksPerMixtape; ++t) {
                tracks.push_back(core::plist::Dictionary{{"identifier", m * 100 + t},
                                                         {"position", t + 1},
                                                         {"title", "Track number " + std::to_string(t + 1)},
                                                         {"duration", 200 + t}});
            }
            entries.push_back(core::plist::Dictionary{
                {"identifier", m},
                {"title", "Mixtape " + std::to_string(m)},
                {"tracks", std::move(tracks)},
                {"artist",
                 core::plist::Dictionary{{"identifier", m}, {"name", "Artist " + std::to_string(m)}}}});
        }
        core::plist::writeFile(ORVLibraryController::indexFilePath(), core::plist::Value(std::move(entries)));
    }
    ~LargeLibrary() {
        core::Folders::setHome(std::nullopt);
        std::filesystem::remove_all(home_);
    }

  private:
    std::filesystem::path home_;
};

void BM_AddTrackToLargeLibrary(benchmark::State& state) {
    LargeLibrary library;
    ORVLibraryController store;
    store.mixtapeBuffer(); // the one-time load is not part of an add
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(500);
    mixtape->setTitle("Mixtape 500");
    mixtape->setArtist(ORVArtist::create());
    auto track = ORVTrack::create(mixtape);
    track->setIdentifier(999999);
    track->setPosition(21);
    track->setTitle("Fresh download");
    track->setDuration(240);
    for (auto _ : state) {
        store.addTrackToLibrary(*track);
    }
}
BENCHMARK(BM_AddTrackToLargeLibrary)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MixtapesOfLargeLibrary(benchmark::State& state) {
    LargeLibrary library;
    ORVLibraryController store;
    store.mixtapeBuffer();
    for (auto _ : state) {
        auto records = store.mixtapes();
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_MixtapesOfLargeLibrary)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    core::RunLoop::main();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
