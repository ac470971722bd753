// CPU time of decoding a 60 s, 320 kbps MP3 and handing its samples to an audio output, against
// `mpg123 -t` (which decodes the same file with the same library and throws the samples away), in
// the same run. Our side is measured twice: the decoder writing into an unpaced null output, and
// the local audio player playing the file to its end through one. Each figure is the best of
// several runs; the goal is at most 1.3 times mpg123's.

#include "core/RunLoop.h"
#include "media/AudioPlayer.h"
#include "media/Mp3Decoder.h"
#include "media/NullAudioOutput.h"
#include "tonemp3/ToneMp3.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double cpuSecondsOf(const std::function<void()>& work) {
    const double begin = processSeconds();
    work();
    return processSeconds() - begin;
}

// The CPU time (user and system) of `mpg123 -q -t file`, or a negative value when it cannot run.
double mpg123Seconds(const std::filesystem::path& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("mpg123", "mpg123", "-q", "-t", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool decodeIntoNullOutput(const std::filesystem::path& file, std::int64_t& frames) {
    auto decoder = media::Mp3Decoder::openFile(file, nullptr);
    media::NullAudioOutput output(media::NullAudioOutput::Pacing::unpaced);
    if (!decoder || !output.open(*decoder->format())) {
        return false;
    }
    output.start();
    std::span<const std::int16_t> samples;
    while (decoder->decode(samples) == media::Mp3Decoder::Status::samples) {
        output.write(samples);
    }
    output.drain();
    frames = output.framesPlayed();
    return true;
}

class Finish : public media::AudioPlayerDelegate {
  public:
    void audioPlayerDidFinishPlaying(media::AudioPlayer&, bool) override { done = true; }
    bool done = false;
};

bool playThroughPlayer(const std::filesystem::path& file) {
    media::AudioOutput::setFactory(
        [] { return std::make_unique<media::NullAudioOutput>(media::NullAudioOutput::Pacing::unpaced); });
    auto player = media::AudioPlayer::createWithContentsOfFile(file);
    media::AudioOutput::setFactory(nullptr);
    if (!player) {
        return false;
    }
    auto finish = std::make_shared<Finish>();
    player->setDelegate(finish);
    player->play();
    return core::RunLoop::main().runUntil([&] { return finish->done; }, core::Duration(60));
}

} // namespace

int main() {
    core::RunLoop::main();
    char pattern[] = "/tmp/orvalo-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const auto file = dir / "sixty-seconds-320k.mp3";
    tonemp3::ToneOptions tone;
    tone.segments.clear();
    for (int i = 0; i < 60; ++i) {
        tone.segments.push_back({1.0, 220.0 + 20.0 * i});
    }
    tone.bitRateKbps = 320;
    tone.quality = 2;
    if (!tonemp3::writeTone(file, tone)) {
        std::fprintf(stderr, "cannot encode the test file\n");
        return 1;
    }

    constexpr int kRuns = 7;
    double ours = 1e9;
    double player = 1e9;
    double reference = 1e9;
    std::int64_t frames = 0;
    for (int run = 0; run < kRuns; ++run) {
        bool ok = true;
        ours = std::min(ours, cpuSecondsOf([&] { ok = decodeIntoNullOutput(file, frames) && ok; }));
        player = std::min(player, cpuSecondsOf([&] { ok = playThroughPlayer(file) && ok; }));
        const double theirs = mpg123Seconds(file);
        if (!ok || theirs < 0) {
            std::fprintf(stderr, "a run failed (is mpg123 installed?)\n");
            return 1;
        }
        reference = std::min(reference, theirs);
    }
    std::filesystem::remove_all(dir);

    std::printf("decoded %.1f s of audio (%lld frames), best of %d runs\n",
                static_cast<double>(frames) / 44100, static_cast<long long>(frames), kRuns);
    std::printf("mpg123 -t:                     %.4f s CPU\n", reference);
    std::printf("decoder + null output:         %.4f s CPU  (%.2fx mpg123)\n", ours, ours / reference);
    std::printf("local audio player to the end: %.4f s CPU  (%.2fx mpg123)\n", player, player / reference);
    std::printf("goal: at most 1.30x\n");
    return 0;
}
