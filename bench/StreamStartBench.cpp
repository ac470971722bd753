// Time from start() on a stream player to the first samples handed to its audio output, for a
// 128 kbps MP3 served over HTTPS by the local catalogue service on 127.0.0.1 (a new connection
// and TLS handshake each time). The first start of the process is reported on its own (it may pay
// once for what the process sets up for every later one); the goal is a median under 30 ms for the
// starts after it.

#include "BenchSupport.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "media/AudioStreamer.h"
#include "media/NullAudioOutput.h"
#include "tonemp3/ToneMp3.h"
#include "tools/CatalogueService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main() {
    core::RunLoop::main();
    tools::CatalogueService service(tools::CatalogueService::Options{});
    if (!service.start()) {
        std::fprintf(stderr, "cannot start the catalogue service: %s\n", service.startError().c_str());
        return 1;
    }
    core::Platform::setExtraTrustedCAFile(service.caCertificateFile());
    const auto tone = tonemp3::encodeTone(tonemp3::steadyTone(60.0, 440.0, 128));
    if (!tone) {
        return 1;
    }
    service.setAudio("/media/tracks/1.mp3", tools::AudioAnswer{tone->bytes});
    const std::string url = service.baseURL() + "/media/tracks/1.mp3";

    std::atomic<Clock::rep> firstWrite{0};
    media::AudioOutput::setFactory(
        [&firstWrite] { return std::make_unique<bench::FirstSamplesOutput>(&firstWrite); });

    constexpr int kRuns = 30;
    std::vector<double> toSamples;
    std::vector<double> toPlaying;
    for (int run = 0; run < kRuns; ++run) {
        firstWrite = 0;
        auto streamer = media::AudioStreamer::create(url);
        std::atomic<Clock::rep> playing{0};
        streamer->addStateObserver([&playing](media::AudioStreamer& s) {
            if (s.isPlaying()) {
                Clock::rep expected = 0;
                playing.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
            }
        });
        const auto begin = Clock::now();
        streamer->start();
        const bool ok =
            core::RunLoop::main().runUntil([&] { return playing.load() != 0; }, core::Duration(10));
        if (!ok || firstWrite.load() == 0) {
            std::fprintf(stderr, "run %d did not play\n", run);
            return 1;
        }
        toSamples.push_back(milliseconds(Clock::time_point(Clock::duration(firstWrite.load())) - begin));
        toPlaying.push_back(milliseconds(Clock::time_point(Clock::duration(playing.load())) - begin));
        streamer->stop();
        core::RunLoop::main().runOnce();
    }
    media::AudioOutput::setFactory(nullptr);

    // The first start apart, then the later ones.
    auto report = [](const char* what, std::vector<double> values) {
        const double first = values.front();
        values.erase(values.begin());
        std::sort(values.begin(), values.end());
        std::printf("%-32s first %6.2f ms   later: median %6.2f ms   min %6.2f ms   max %6.2f ms\n", what,
                    first, values[values.size() / 2], values.front(), values.back());
    };
    std::printf("stream start on 127.0.0.1 over HTTPS, %d runs in one process\n", kRuns);
    report("start to first samples output:", toSamples);
    report("start to playing (state 5):", toPlaying);
    std::printf("goal: later starts under 30 ms (median)\n");
    return 0;
}
