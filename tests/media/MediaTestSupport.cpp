/*
 * Encodes test tones once per name, keeping each in memory and as a file, and runs player tests on
 * a clock that moves only when told. SetUp installs a factory whose outputs pass their played
 * samples to one shared Listener, which counts frames and keeps the latest samples for measuring
 * pitch. Of the waiting helpers, advanceUntil moves the clock, while runUntil and waitForReadAhead
 * leave it still and spend real time on the main loop.
 */
#include "MediaTestSupport.h"

#include "core/RunLoop.h"
#include "media/AudioOutput.h"
#include "media/AudioSession.h"
#include "media/AudioStreamer.h"
#include "media/TestAudioOutput.h"
#include "support/TempDir.h"

#include <chrono>
#include <fstream>
#include <map>

namespace mediatest {

namespace {

struct ToneCache {
    testsupport::TempDir dir;
    std::map<std::string, tonemp3::ToneMp3> tones;
    std::mutex mutex;
};

ToneCache& cache() {
    static ToneCache c;
    return c;
}

} // namespace

// The name alone is the key: a later call with the same name gets the first tone, whatever its
// options. The reference stays good because map entries do not move and none is erased.
const tonemp3::ToneMp3& tone(const std::string& name, const tonemp3::ToneOptions& options) {
    auto& c = cache();
    // Held through encoding and writing, so a second caller waits for the finished tone.
    std::lock_guard lock(c.mutex);
    auto it = c.tones.find(name);
    if (it == c.tones.end()) {
        auto encoded = tonemp3::encodeTone(options);
        if (!encoded) {
            throw std::runtime_error("LAME cannot encode the tone " + name);
        }
        it = c.tones.emplace(name, std::move(*encoded)).first;
        std::ofstream out(c.dir / (name + ".mp3"), std::ios::binary);
        out.write(it->second.bytes.data(), static_cast<std::streamsize>(it->second.bytes.size()));
    }
    return it->second;
}

std::filesystem::path toneFile(const std::string& name, const tonemp3::ToneOptions& options) {
    tone(name, options);
    return cache().dir / (name + ".mp3");
}

void Listener::hear(std::span<const std::int16_t> samples, const media::AudioFormat& format) {
    std::lock_guard lock(mutex_);
    format_ = format;
    // Samples are interleaved: 882 of them in stereo are 441 frames.
    frames_ += static_cast<std::int64_t>(samples.size()) / format.channels;
    recent_.insert(recent_.end(), samples.begin(), samples.end());
    const auto keep = static_cast<std::size_t>(format.sampleRate * format.channels); // one second
    if (recent_.size() > keep) {
        recent_.erase(recent_.begin(), recent_.begin() + static_cast<std::ptrdiff_t>(recent_.size() - keep));
    }
}

std::int64_t Listener::framesHeard() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

media::AudioFormat Listener::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

double Listener::recentFrequency(double seconds) const {
    std::lock_guard lock(mutex_);
    const auto wanted =
        static_cast<std::size_t>(seconds * format_.sampleRate) * static_cast<std::size_t>(format_.channels);
    // Early on there may be less than asked for, and hear() keeps no more than a second. At 44100
    // Hz stereo, 0.25 s is 22050 samples.
    const std::size_t n = std::min(wanted, recent_.size());
    const std::vector<std::int16_t> window(recent_.end() - static_cast<std::ptrdiff_t>(n), recent_.end());
    return tonemp3::measureFrequency(window, format_.sampleRate, format_.channels);
}

void ManualClockTest::SetUp() {
    clock_ = core::RunLoop::main().useManualClock();
    // The lambdas capture copies of the shared pointers, not the fixture, so they stay valid for
    // an output that outlives it.
    auto clock = clock_;
    auto listener = listener_;
    media::AudioOutput::setFactory([clock, listener] {
        auto output = std::make_unique<media::TestAudioOutput>(clock);
        output->setSampleObserver(
            [listener](std::span<const std::int16_t> samples, const media::AudioFormat& format) {
                listener->hear(samples, format);
            });
        return output;
    });
}

// The factory, the session and the main loop are process-wide; what one test left there would
// reach the next.
void ManualClockTest::TearDown() {
    media::AudioOutput::setFactory(nullptr);
    media::AudioSession::sharedInstance().resetForTesting();
    core::RunLoop::main().reset();
    core::RunLoop::main().useSteadyClock();
}

bool ManualClockTest::advanceUntil(const std::function<bool()>& done, core::Duration limit,
                                   core::Duration step) {
    auto& loop = core::RunLoop::main();
    // The condition is tried before the first move. With a limit of 0.25 and steps of 0.1 there
    // are three rounds, moving the clock 0.3 in all.
    for (core::Duration passed{0}; passed <= limit; passed += step) {
        if (loop.runUntil(done, core::Duration(0.002))) {
            return true;
        }
        clock_->advance(step);
    }
    // The last step has not been followed by a check yet.
    return loop.runUntil(done, core::Duration(0.5));
}

bool ManualClockTest::runUntil(const std::function<bool()>& done) {
    // In short slices: what `done` waits for may come from another thread without a posted task.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (core::RunLoop::main().runUntil(done, core::Duration(0.001))) {
            return true;
        }
    }
    return false;
}

bool ManualClockTest::waitForReadAhead(const media::AudioStreamer& streamer,
                                       const std::function<bool()>& orElse) {
    using State = media::AudioStreamerState;
    return runUntil([&] {
        if (orElse && orElse()) {
            return true;
        }
        // Any other state ends the wait at once instead of using up the 10 s, so true does not
        // prove that the read-ahead is full.
        switch (streamer.state()) {
        case State::startingFileThread:
        case State::waitingForData:
        case State::waitingForQueueToStart:
        case State::playing:
        case State::buffering:
            return streamer.isReadAheadFull();
        default:
            return true;
        }
    });
}

} // namespace mediatest
