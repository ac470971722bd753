// The library store with libraries of 100, 1,000 and 5,000 mixtapes of 20 tracks: the time the
// calling (main) thread is held by one addTrackToLibrary (the disk write runs on the store's
// worker), by one mixtapes call (which builds every record; letting the records go is not timed),
// by the first mixtapes call after the index is read, and by one randomTrack (which builds only
// the mixtape it picks). Run it from build/release/bench.

#include "library/ORVLibraryController.h"

#include "catalog/ORVArtist.h"
#include "core/Folders.h"
#include "core/RunLoop.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int kTracksPerMixtape = 20;

class LargeLibrary {
  public:
    explicit LargeLibrary(int mixtapes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-bench-XXXXXX").string();
        home_ = ::mkdtemp(pattern.data());
        core::Folders::setHome(home_);
        core::plist::Array entries;
        for (int m = 0; m < mixtapes; ++m) {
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

void setLibraryCounters(benchmark::State& state) {
    state.counters["mixtapes"] = static_cast<double>(state.range(0));
    state.counters["tracks"] = static_cast<double>(state.range(0) * kTracksPerMixtape);
}

void BM_AddTrackToLibrary(benchmark::State& state) {
    LargeLibrary library(static_cast<int>(state.range(0)));
    {
        ORVLibraryController store;
        store.mixtapeBuffer(); // the one-time load is not part of an add
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(static_cast<std::int32_t>(state.range(0) / 2));
        mixtape->setTitle("Mixtape " + std::to_string(state.range(0) / 2));
        mixtape->setArtist(ORVArtist::create());
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(999999);
        track->setPosition(21);
        track->setTitle("Fresh download");
        track->setDuration(240);
        for (auto _ : state) {
            store.addTrackToLibrary(*track);
        }
    } // the store's last save ends here, outside the timing
    setLibraryCounters(state);
}
BENCHMARK(BM_AddTrackToLibrary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000);

void BM_Mixtapes(benchmark::State& state) {
    LargeLibrary library(static_cast<int>(state.range(0)));
    ORVLibraryController store;
    store.mixtapeBuffer();
    for (auto _ : state) {
        auto records = store.mixtapes();
        benchmark::DoNotOptimize(records);
        state.PauseTiming(); // the caller lets the records go later, outside this call
        // The list's own storage goes too (it would otherwise go once timing has resumed).
        decltype(records)().swap(records);
        state.ResumeTiming();
    }
    setLibraryCounters(state);
}
BENCHMARK(BM_Mixtapes)->Unit(benchmark::kMillisecond)->Arg(100)->Arg(1000)->Arg(5000);

// The first mixtapes call of a store that has just read its index, which also reads every entry
// for the listings that later calls reuse (reading the file is not timed).
void BM_FirstMixtapesAfterLoad(benchmark::State& state) {
    LargeLibrary library(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ORVLibraryController>();
        store->mixtapeBuffer();
        state.ResumeTiming();
        auto records = store->mixtapes();
        benchmark::DoNotOptimize(records);
        state.PauseTiming();
        decltype(records)().swap(records);
        store.reset();
        state.ResumeTiming();
    }
    setLibraryCounters(state);
}
BENCHMARK(BM_FirstMixtapesAfterLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000);

void BM_RandomTrack(benchmark::State& state) {
    LargeLibrary library(static_cast<int>(state.range(0)));
    ORVLibraryController store;
    store.mixtapeBuffer();
    store.seedRandomForTesting(42);
    for (auto _ : state) {
        auto track = store.randomTrack();
        benchmark::DoNotOptimize(track);
    }
    setLibraryCounters(state);
}
BENCHMARK(BM_RandomTrack)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(1000)->Arg(5000);

} // namespace

int main(int argc, char** argv) {
    core::RunLoop::main();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
