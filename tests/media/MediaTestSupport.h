#pragma once

// What the media suites share: tone files encoded once per test executable, and a fixture that
// puts the main run loop on a manual clock and makes every player's audio output a test output
// on that clock, whose played samples it keeps for the test to listen to.

#include "core/Clock.h"
#include "media/AudioFormat.h"
#include "tonemp3/ToneMp3.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {
class AudioStreamer;
}

namespace mediatest {

// The file of the tone `name`, encoded with `options` on first use and kept for the run.
std::filesystem::path toneFile(const std::string& name, const tonemp3::ToneOptions& options);
// The bytes and offsets of the same tone.
const tonemp3::ToneMp3& tone(const std::string& name, const tonemp3::ToneOptions& options);

// The samples that reached the outputs, for the test to listen to. Written on the playing threads.
class Listener {
  public:
    void hear(std::span<const std::int16_t> samples, const media::AudioFormat& format);
    std::int64_t framesHeard() const;
    // The frequency of the last `seconds` heard.
    double recentFrequency(double seconds = 0.25) const;
    media::AudioFormat format() const;

  private:
    mutable std::mutex mutex_;
    media::AudioFormat format_;
    std::int64_t frames_ = 0;
    std::deque<std::int16_t> recent_;
};

class ManualClockTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Moves the manual clock on in steps and lets posted work run, until `done` holds or `limit`
    // of clock time has passed; answers whether it held. Each step also waits a little real time
    // for the players' threads.
    bool advanceUntil(const std::function<bool()>& done, core::Duration limit,
                      core::Duration step = core::Duration(0.1));
    // Runs the main loop (without moving the clock) until `done` holds, for at most 10 s of real time.
    bool runUntil(const std::function<bool()>& done);
    // Waits (real time, like runUntil) while the stream player loads or plays until it has read as
    // far ahead as it may (or `orElse` holds), so that the next move of the clock does not run its
    // output dry because the data comes slowly; answers whether it came to that, to `orElse`, or
    // left loading and playing.
    bool waitForReadAhead(const media::AudioStreamer& streamer, const std::function<bool()>& orElse = {});

    std::shared_ptr<core::ManualClock> clock_;
    std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

} // namespace mediatest
