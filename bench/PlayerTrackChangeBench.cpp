// A change of track while a stream plays: the player, with its views loaded, plays one 128 kbps
// stream from the local catalogue service on 127.0.0.1 over HTTPS, and after a few hundred
// milliseconds of playing is given the other track (setTrack, loadTrackInDeck,
// beginPlayingCurrentTrack). Measured per change: how long the main thread is blocked by the
// change (the old stream player's stop waits until it is idle), goal at most 120 ms; and the time
// from the change to the first samples of the new stream reaching its audio output, goal under
// 250 ms. Audio goes to null outputs at the real-time pace.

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

// A null output at the real-time pace that notes when the watched output gets its first samples.
class TimingOutput final : public media::AudioOutput {
  public:
    TimingOutput() : index_(++gOutputsMade) {}
    bool open(const media::AudioFormat& format) override { return inner_.open(format); }
    std::size_t write(std::span<const std::int16_t> samples) override {
        if (!samples.empty() && index_ == gWatchedOutput.load()) {
            Clock::rep expected = 0;
            gFirstSamples.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
        }
        return inner_.write(samples);
    }
    void start() override { inner_.start(); }
    void pause() override { inner_.pause(); }
    void flush() override { inner_.flush(); }
    bool drain() override { return inner_.drain(); }
    void interrupt() override { inner_.interrupt(); }
    void close() override { inner_.close(); }
    std::int64_t framesPlayed() override { return inner_.framesPlayed(); }
    std::size_t framesQueued() override { return inner_.framesQueued(); }
    bool isStarted() const override { return inner_.isStarted(); }
    const media::AudioFormat& format() const override { return inner_.format(); }
    void setSampleObserver(SampleObserver observer) override {
        inner_.setSampleObserver(std::move(observer));
    }

  private:
    const int index_;
    media::NullAudioOutput inner_;
};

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
    const auto home = std::filesystem::temp_directory_path() / ("orvalo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    core::Folders::setHome(home);

    const auto compiled = ORVBuildSettings::compiled();
    tools::CatalogueService::Options options;
    options.password = compiled.catalogPassword;
    options.searchToken = compiled.searchAuthToken;
    int status = 0;
    {
        tools::CatalogueService service(options);
        if (!service.start()) {
            std::fprintf(stderr, "cannot start the catalogue service: %s\n", service.startError().c_str());
            return 1;
        }
        core::Platform::setExtraTrustedCAFile(service.caCertificateFile());
        auto settings = compiled;
        settings.catalogHost = service.host();
        settings.searchHost = service.host();
        ORVBuildSettings::overrideForTesting(settings);

        const auto tone = tonemp3::encodeTone(tonemp3::steadyTone(60.0, 440.0, 128));
        if (!tone) {
            return 1;
        }
        service.setAudio("/media/tracks/1.mp3", tools::AudioAnswer{tone->bytes});
        service.setAudio("/media/tracks/2.mp3", tools::AudioAnswer{tone->bytes});
        const std::shared_ptr<ORVTrack> tracks[] = {trackAt(service.baseURL() + "/media/tracks/1.mp3", 1),
                                                    trackAt(service.baseURL() + "/media/tracks/2.mp3", 2)};
        media::AudioOutput::setFactory([] { return std::make_unique<TimingOutput>(); });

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
        ORVBuildSettings::overrideForTesting(std::nullopt);

        if (!blocked.empty()) {
            std::printf("change of track while a stream plays, on 127.0.0.1 over HTTPS, %zu changes\n",
                        blocked.size());
            report("main thread blocked by the change:", blocked, "<= 120 ms");
            report("change to the new stream's samples:", toSamples, "< 250 ms");
        }
    }
    core::Folders::setHome(std::nullopt);
    std::filesystem::remove_all(home);
    return status;
}
