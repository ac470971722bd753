/*
 * Checks how outputs take, hold and play audio against time. The tests drive a TestAudioOutput
 * with a manual clock, so played frames follow from sample rate times advanced time, while the
 * NullAudioOutput test uses real time. In both cases the order is open, write, start, and
 * framesPlayed() then tells how far playing has come.
 */
#include "MediaTestSupport.h"
#include "core/RunLoop.h"
#include "media/NullAudioOutput.h"
#include "media/TestAudioOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using media::AudioFormat;

class AudioOutputTest : public mediatest::ManualClockTest {};

// The count is in frames, as in the results of write(): 800 stereo frames are 1600 samples.
std::vector<std::int16_t> frames(std::size_t count, int channels = 2) {
    return std::vector<std::int16_t>(count * static_cast<std::size_t>(channels), 1000);
}

TEST_F(AudioOutputTest, TestOutputPlaysByTheManualClockOnlyWhileStarted) {
    media::TestAudioOutput output(clock_, core::Duration(1.0));
    ASSERT_TRUE(output.open(AudioFormat{1000, 2}));
    // One second at 1000 Hz leaves room for 800 frames, so this write returns although nothing
    // plays yet.
    ASSERT_EQ(output.write(frames(800)), 800u);
    clock_->advance(core::Duration(0.5));
    EXPECT_EQ(output.framesPlayed(), 0) << "not started";
    output.start();
    clock_->advance(core::Duration(0.25));
    EXPECT_EQ(output.framesPlayed(), 250);
    output.pause();
    clock_->advance(core::Duration(10));
    EXPECT_EQ(output.framesPlayed(), 250);
    output.start();
    clock_->advance(core::Duration(0.25));
    EXPECT_EQ(output.framesPlayed(), 500);
    // 300 of the 800 frames are still unplayed here; flush drops them but leaves the played count
    // at 500.
    output.flush();
    clock_->advance(core::Duration(0.1));
    EXPECT_EQ(output.framesPlayed(), 500) << "flushed samples are not played";
}

TEST_F(AudioOutputTest, TestOutputOwesTimeItHadNothingForSoOneAdvanceCoversAWholeWriter) {
    media::TestAudioOutput output(clock_, core::Duration(0.25));
    ASSERT_TRUE(output.open(AudioFormat{8000, 1}));
    output.start();
    // Sixty seconds at 8000 Hz make a debt of 480000 frames, exactly the 600 writes of 800 below.
    clock_->advance(core::Duration(60));
    // Sixty seconds of audio through a quarter-second buffer: every write gets room at once.
    std::thread writer([&] {
        for (int i = 0; i < 600; ++i) {
            ASSERT_EQ(output.write(frames(800, 1)), 800u);
        }
        EXPECT_TRUE(output.drain());
    });
    writer.join();
    EXPECT_EQ(output.framesPlayed(), 480000);

    // Pausing ends the debt: after a pause only the clock's new time plays.
    clock_->advance(core::Duration(10));
    output.pause();
    output.start();
    // 1000 frames fit the 2000-frame buffer, so the write returns without any debt; 0.05 s then
    // plays 400 of them.
    ASSERT_EQ(output.write(frames(1000, 1)), 1000u);
    EXPECT_EQ(output.framesPlayed(), 480000);
    clock_->advance(core::Duration(0.05));
    EXPECT_EQ(output.framesPlayed(), 480400);
}

TEST_F(AudioOutputTest, FullBufferBlocksTheWriterUntilInterrupted) {
    media::TestAudioOutput output(clock_, core::Duration(0.1));
    ASSERT_TRUE(output.open(AudioFormat{10000, 1}));
    std::atomic<std::size_t> taken{0};
    // The count is assigned when write() returns, so it reads 0 for as long as the writer is
    // blocked. The output is never started, so no room can appear.
    std::thread writer([&] { taken = output.write(frames(5000, 1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(taken, 0u) << "still blocked";
    output.interrupt();
    writer.join();
    // 0.1 s at 10000 Hz would be 1000 frames, so the capacity is not simply duration times rate.
    EXPECT_EQ(taken, 1024u) << "what fitted before the interruption";
    EXPECT_EQ(output.write(frames(10, 1)), 0u) << "interrupted until flushed";
    EXPECT_FALSE(output.drain());
    output.flush();
    EXPECT_EQ(output.write(frames(10, 1)), 10u);
}

TEST_F(AudioOutputTest, NullOutputPacesLikeADeviceAndUnpacedTakesAllAtOnce) {
    media::NullAudioOutput paced(media::NullAudioOutput::Pacing::realTime);
    ASSERT_TRUE(paced.open(AudioFormat{8000, 1}));
    paced.start();
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(paced.write(frames(4000, 1)), 4000u); // half a second into a quarter-second buffer
    EXPECT_TRUE(paced.drain());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(450));
    EXPECT_EQ(paced.framesPlayed(), 4000);

    media::NullAudioOutput unpaced(media::NullAudioOutput::Pacing::unpaced);
    ASSERT_TRUE(unpaced.open(AudioFormat{8000, 1}));
    unpaced.start();
    // This is ten seconds of audio, which a paced output would take that long to play.
    ASSERT_EQ(unpaced.write(frames(80000, 1)), 80000u);
    EXPECT_TRUE(unpaced.drain());
    EXPECT_EQ(unpaced.framesPlayed(), 80000);
}

TEST_F(AudioOutputTest, OpenRefusesAFormatWithoutRateOrChannels) {
    media::TestAudioOutput output(clock_);
    EXPECT_FALSE(output.open(AudioFormat{0, 2}));
    EXPECT_FALSE(output.open(AudioFormat{44100, 0}));
    EXPECT_EQ(output.write(frames(10)), 0u);
}

} // namespace
