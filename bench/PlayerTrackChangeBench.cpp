// A change of track while a stream plays: the player, with its views loaded, plays one 128 kbps
// stream from the local catalogue service on 127.0.0.1 over HTTPS, and after a few hundred
// milliseconds of playing is given the other track (setTrack, loadTrackInDeck,
// beginPlayingCurrentTrack). Measured per change: how long the main thread is blocked by the
// change (the old stream player's stop waits until it is idle), goal at most 120 ms; and the time
// from the change to the first samples of the new stream reaching its audio output, goal under
// 250 ms. Audio goes to null outputs at the real-time pace.

#include "BenchSupport.h"
#include "catalog/ORVArtist.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "core/Folders.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "media/NullAudioOutput.h"
#include "playback/ORVPlayerViewController.h"
#include "tonemp3/ToneMp3.h"
#include "tools/CatalogueService.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The outputs are numbered as they are made; the bench waits for the first samples of one of them.
std::atomic<int> gOutputsMade{0};
std::atomic<int> gWatchedOutput{-1};
std::atomic<Clock::rep> gFirstSamples{0};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::shared_ptr<ORVTrack> trackAt(const std::string& url, std::int32_t identifier) {
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(identifier);
    mixtape->setTitle("Bench Mixtape");
    auto artist = ORVArtist::create();
    artist->setName("Bench Artist");
    mixtape->setArtist(artist);
    auto track = ORVTrack::create(mixtape);
    track->setIdentifier(identifier);
    track->setTitle("Bench Track " + std::to_string(identifier));
    track->setDuration(60);
    track->setPlayURL(net::URL::parse(url));
    mixtape->setTracks(ORVTrackList{track});
    return track;
}

void report(const char* what, std::vector<double> values, const char* goal) {
    std::sort(values.begin(), values.end());
    std::printf("%-36s median %7.2f ms   min %7.2f ms   max %7.2f ms   (goal %s)\n", what,
                values[values.size() / 2], values.front(), values.back(), goal);
}

} // namespace

int main() {
    auto& loop = core::RunLoop::main();
    int status = 0;
    {
        bench::LocalCatalogue local("orvalo-bench");
        if (!local.ok()) {
            return 1;
        }
        tools::CatalogueService& service = local.service();

        const auto tone = tonemp3::encodeTone(tonemp3::steadyTone(60.0, 440.0, 128));
        if (!tone) {
            return 1;
        }
        service.setAudio("/media/tracks/1.mp3", tools::AudioAnswer{tone->bytes});
        service.setAudio("/media/tracks/2.mp3", tools::AudioAnswer{tone->bytes});
        const std::shared_ptr<ORVTrack> tracks[] = {trackAt(service.baseURL() + "/media/tracks/1.mp3", 1),
                                                    trackAt(service.baseURL() + "/media/tracks/2.mp3", 2)};
        // Only the output the new stream player makes notes its first samples.
        media::AudioOutput::setFactory([] {
            const int index = ++gOutputsMade;
            return std::make_unique<bench::FirstSamplesOutput>(index == gWatchedOutput.load() ? &gFirstSamples
                                                                                              : nullptr);
        });

        auto player = ORVPlayerViewController::create();
        player->view();
        const auto change = [&](const std::shared_ptr<ORVTrack>& track) {
            player->setTrack(track);
            player->loadTrackInDeck(track);
            player->beginPlayingCurrentTrack();
        };
        const auto playing = [&] { return player->audioStreamer() && player->audioStreamer()->isPlaying(); };

        change(tracks[0]);
        if (!loop.runUntil(playing, core::Duration(10))) {
            std::fprintf(stderr, "the first stream did not play\n");
            return 1;
        }

        constexpr int kChanges = 30;
        std::vector<double> blocked;
        std::vector<double> toSamples;
        for (int run = 0; run < kChanges; ++run) {
            loop.runUntil([] { return false; }, core::Duration(0.3)); // the current stream plays on
            if (!playing()) {
                std::fprintf(stderr, "change %d: the stream was not playing\n", run);
                status = 1;
                break;
            }
            gFirstSamples = 0;
            gWatchedOutput = gOutputsMade.load() + 1; // the output the new stream player will make
            const auto begin = Clock::now();
            change(tracks[(run + 1) % 2]);
            const auto returned = Clock::now();
            if (!loop.runUntil([] { return gFirstSamples.load() != 0; }, core::Duration(10)) ||
                !loop.runUntil(playing, core::Duration(10))) {
                std::fprintf(stderr, "change %d: the new stream did not play\n", run);
                status = 1;
                break;
            }
            blocked.push_back(milliseconds(returned - begin));
            toSamples.push_back(
                milliseconds(Clock::time_point(Clock::duration(gFirstSamples.load())) - begin));
        }
        player.reset();
        loop.runOnce();
        media::AudioOutput::setFactory(nullptr);

        if (!blocked.empty()) {
            std::printf("change of track while a stream plays, on 127.0.0.1 over HTTPS, %zu changes\n",
                        blocked.size());
            report("main thread blocked by the change:", blocked, "<= 120 ms");
            report("change to the new stream's samples:", toSamples, "< 250 ms");
        }
    }
    core::Folders::setHome(std::nullopt);
    return status;
}
