// One rebuild of the now-playing information by the player, as every progress tick makes it while
// a track plays: updateNowPlayingInfoWithTrack for a mixtape's track whose 600 x 600 cover is in
// the cover store (the look-up reads the file anew each time, and the artwork carries its bytes).
// Goal: under 5 ms. Two covers: the local service's drawn sample (flat colours, a small PNG) and
// the same with grain over it, as a photograph has (a PNG of several hundred kilobytes). Figures
// are the median and the best of 200 rebuilds, in milliseconds.

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "media/NowPlayingInfoCenter.h"
#include "playback/ORVPlayerViewController.h"
#include "tools/CoverArt.h"
#include "ui/Image.h"

#include "BenchSupport.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

std::shared_ptr<ORVTrack> mixtapeTrack() {
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(7);
    mixtape->setTitle("Night Drive");
    auto artist = ORVArtist::create();
    artist->setName("Nova Reign");
    mixtape->setArtist(artist);
    auto track = ORVTrack::create(mixtape);
    track->setIdentifier(70);
    track->setTitle("Track 1");
    track->setDuration(240);
    mixtape->setTracks(ORVTrackList{track});
    return track;
}

bool measure(const char* kind, const std::shared_ptr<ui::Image>& cover, ORVPlayerViewController& player,
             const std::shared_ptr<ORVTrack>& track) {
    ORVCachedImageController::cacheImage(cover, "mixtape-7");
    const auto stored = ORVCachedImageController::cachedImageWithIdentifier("mixtape-7");
    const std::size_t bytes = stored && stored->PNGData() ? stored->PNGData()->size() : 0;
    std::vector<double> runs;
    for (int i = 0; i < 200; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        player.updateNowPlayingInfoWithTrack(track);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
        runs.push_back(took.count());
    }
    if (!media::NowPlayingInfoCenter::defaultCenter().artwork()) {
        std::printf("%s: no artwork published\n", kind);
        return false;
    }
    std::sort(runs.begin(), runs.end());
    const double median = runs[runs.size() / 2];
    std::printf("%-22s %7zu bytes  median %6.3f ms  best %6.3f ms  worst %6.3f ms  (goal < 5 ms: %s)\n", kind,
                bytes, median, runs.front(), runs.back(), median < 5.0 ? "met" : "missed");
    return true;
}

} // namespace

int main() {
    char folder[] = "/tmp/orvalo-now-playing-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return 1;
    }
    setenv("XDG_CACHE_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    const auto cover = tools::drawCover(7, 600);
    if (!cover) {
        return 1;
    }
    int status = 0;
    {
        auto player = ORVPlayerViewController::create();
        const auto track = mixtapeTrack();
        std::printf("One now-playing rebuild with a cached 600 x 600 cover, 200 rebuilds:\n");
        if (!measure("sample cover", cover, *player, track) ||
            !measure("sample cover, grainy", bench::grainy(*cover), *player, track)) {
            status = 1;
        }
        media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
    }
    std::filesystem::remove_all(folder);
    return status;
}
