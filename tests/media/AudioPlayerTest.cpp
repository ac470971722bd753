/*
 * Plays generated MP3 files through AudioPlayer and compares what a listener on the output heard
 * with what the player and its delegate report. In most tests the manual clock is advanced first,
 * and runUntil then waits for the resulting frames or delegate messages. The last fixture plays in
 * real time through the device and null outputs instead. Frame counts are at the file's own sample
 * rate, so seconds times rate gives the expected number.
 */
#include "media/AudioPlayer.h"
#include "MediaTestSupport.h"
#include "core/RunLoop.h"
#include "media/AudioActivity.h"
#include "media/AudioSession.h"
#include "media/DeviceAudioOutput.h"
#include "media/NullAudioOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using media::AudioPlayer;

// Keeps what the delegate is told, along with the player's state at that moment, so a test can
// check what an application would see inside the callback. One instance serves all players of a
// test, so their finishes add up in one list.
class RecordingDelegate : public media::AudioPlayerDelegate {
  public:
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) override {
        finishes.push_back(successfully);
        // Once false it stays false, so a single call on a wrong thread is still visible at the
        // end of the test.
        onMainThread = onMainThread && core::isMainThread();
        timeAtFinish = player.currentTime();
        playingAtFinish = player.isPlaying();
    }
    void audioPlayerBeginInterruption(AudioPlayer&) override {
        ++begins;
        onMainThread = onMainThread && core::isMainThread();
    }
    void audioPlayerEndInterruption(AudioPlayer&, unsigned options) override {
        ends.push_back(options);
        onMainThread = onMainThread && core::isMainThread();
    }

    std::vector<bool> finishes;
    int begins = 0;
    std::vector<unsigned> ends;
    bool onMainThread = true;
    // This and the flag below start at values the tests do not expect, so a callback that never
    // came cannot pass for a correct one.
    double timeAtFinish = -1;
    bool playingAtFinish = true;
};

// 100 seconds, mono: 80 s at 440 Hz, then 20 s at 880 Hz.
tonemp3::ToneOptions longTone() {
    tonemp3::ToneOptions o;
    o.segments = {{80.0, 440.0}, {20.0, 880.0}};
    o.sampleRate = 22050;
    o.channels = 1;
    o.bitRateKbps = 64;
    return o;
}

class AudioPlayerTest : public mediatest::ManualClockTest {
  protected:
    // Gives null and a recorded failure when the file cannot be opened; callers must assert the
    // result before using it.
    std::shared_ptr<AudioPlayer> makePlayer(const std::filesystem::path& path) {
        media::MediaError error;
        // The path has to be absolute: its leading slash completes the empty host part of the URL.
        auto player = AudioPlayer::create("file://" + path.string(), &error);
        EXPECT_TRUE(player) << error.description;
        if (player) {
            player->setDelegate(delegate_);
        }
        return player;
    }
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(AudioPlayerTest, PlaysAFileToItsEndAndTellsTheDelegateOnTheMainThread) {
    auto player = makePlayer(mediatest::toneFile("three-seconds", tonemp3::steadyTone(3.0)));
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 3.0);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    clock_->advance(core::Duration(1.0));
    // Advancing the clock does not mean the frames have been heard yet, so the count is waited for
    // before the time is compared.
    EXPECT_TRUE(runUntil([&] { return listener_->framesHeard() == 44100; }));
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-9);
    EXPECT_TRUE(delegate_->finishes.empty());

    // With the second already played this makes 3.5 s, past the end of the 3 s file; the surplus
    // half second must add no frames.
    clock_->advance(core::Duration(2.5));
    ASSERT_TRUE(runUntil([&] { return !delegate_->finishes.empty(); }));
    EXPECT_EQ(delegate_->finishes, std::vector<bool>{true});
    EXPECT_TRUE(delegate_->onMainThread);
    EXPECT_FALSE(delegate_->playingAtFinish);
    EXPECT_DOUBLE_EQ(delegate_->timeAtFinish, 0.0) << "back at the start after the end";
    EXPECT_EQ(listener_->framesHeard(), 3 * 44100) << "every sample of the file, no more";
    EXPECT_NEAR(listener_->recentFrequency(), 440.0, 2.0);

    // Played again from the start, it ends again.
    ASSERT_TRUE(player->play());
    clock_->advance(core::Duration(4.0));
    ASSERT_TRUE(runUntil([&] { return delegate_->finishes.size() == 2; }));
    EXPECT_EQ(listener_->framesHeard(), 6 * 44100);
}

TEST_F(AudioPlayerTest, TheApplicationsAudioPlaysWhileAPlayerPlays) {
    std::atomic<int> changes{0};
    // The handler is global and refers to a local counter, so it has to be removed before the test
    // returns.
    media::AudioActivity::setChangeHandler([&] { ++changes; });
    auto first = makePlayer(mediatest::toneFile("three-seconds", tonemp3::steadyTone(3.0)));
    auto second = makePlayer(mediatest::toneFile("three-seconds", tonemp3::steadyTone(3.0)));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(media::AudioActivity::isPlaying());
    ASSERT_TRUE(first->play());
    EXPECT_TRUE(media::AudioActivity::isPlaying());
    ASSERT_TRUE(second->play());
    first->pause();
    EXPECT_TRUE(media::AudioActivity::isPlaying()) << "the second still plays";
    // The first play made the answer true; the second play and the first player's pause left it
    // true.
    EXPECT_EQ(changes, 1) << "only changes of the answer are told";
    second.reset();
    EXPECT_FALSE(media::AudioActivity::isPlaying()) << "a player that goes away stops counting";
    EXPECT_EQ(changes, 2);

    // Played to its end, it no longer plays.
    ASSERT_TRUE(first->play());
    clock_->advance(core::Duration(3.5));
    // The second player is gone, so this finish can only come from the first.
    ASSERT_TRUE(runUntil([&] { return !delegate_->finishes.empty(); }));
    EXPECT_FALSE(media::AudioActivity::isPlaying());
    // Playing again is the third change and reaching the end is the fourth.
    EXPECT_EQ(changes, 4);
    media::AudioActivity::setChangeHandler(nullptr);
}

TEST_F(AudioPlayerTest, CurrentTimeSetTo83ReadsBack83AndPlaysOnFromThere) {
    auto player = makePlayer(mediatest::toneFile("long", longTone()));
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 100.0, 1e-9);
    // At 22050 Hz an MP3 frame holds 576 samples, about 26 ms. A seek may land on a frame
    // boundary, so times after it are compared within one frame.
    const double frame = 576.0 / 22050;
    player->setCurrentTime(83);
    EXPECT_NEAR(player->currentTime(), 83.0, frame);

    ASSERT_TRUE(player->play());
    clock_->advance(core::Duration(1.0));
    // Seeking to 83 s adds no heard frames: the count is just the one second played since.
    ASSERT_TRUE(runUntil([&] { return listener_->framesHeard() == 22050; }));
    EXPECT_NEAR(player->currentTime(), 84.0, frame);
    EXPECT_NEAR(listener_->recentFrequency(), 880.0, 3.0) << "the audio heard is the audio at 84 s";

    // While playing, back to 10 s.
    player->setCurrentTime(10);
    EXPECT_NEAR(player->currentTime(), 10.0, frame);
    clock_->advance(core::Duration(0.5));
    ASSERT_TRUE(runUntil([&] { return listener_->framesHeard() == 22050 + 11025; }));
    EXPECT_NEAR(player->currentTime(), 10.5, frame);
    // Half a second has played since the seek, so a window of 0.4 s holds none of the 880 Hz audio
    // heard before it.
    EXPECT_NEAR(listener_->recentFrequency(0.4), 440.0, 3.0);

    // Out-of-range times are clamped to the file.
    player->setCurrentTime(-5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.0);
    player->setCurrentTime(1e6);
    EXPECT_NEAR(player->currentTime(), 100.0, frame);
}

TEST_F(AudioPlayerTest, PauseAndStopKeepTheTime) {
    auto player = makePlayer(mediatest::toneFile("long", longTone()));
    ASSERT_TRUE(player);
    player->play();
    clock_->advance(core::Duration(2.0));
    ASSERT_TRUE(runUntil([&] { return listener_->framesHeard() == 2 * 22050; }));
    player->pause();
    EXPECT_FALSE(player->isPlaying());
    // The clock runs on during the pause, yet neither these 5 s nor the later 5 s after stop may
    // count as playing time.
    clock_->advance(core::Duration(5.0));
    EXPECT_NEAR(player->currentTime(), 2.0, 1e-9);
    player->play();
    clock_->advance(core::Duration(1.0));
    ASSERT_TRUE(runUntil([&] { return listener_->framesHeard() == 3 * 22050; }));
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(player->currentTime(), 3.0, 1e-9);
    clock_->advance(core::Duration(5.0));
    // Still three seconds of frames: a stopped player takes nothing from the clock, and stopping
    // is not reported as a finish.
    EXPECT_EQ(listener_->framesHeard(), 3 * 22050);
    EXPECT_TRUE(delegate_->finishes.empty());
}

TEST_F(AudioPlayerTest, InterruptionPausesThePlayerAndTellsTheDelegateBothEnds) {
    auto player = makePlayer(mediatest::toneFile("long", longTone()));
    ASSERT_TRUE(player);
    auto& session = media::AudioSession::sharedInstance();

    session.beginInterruption(); // not playing: nothing to tell
    session.endInterruption(media::AVAudioSessionInterruptionOptionShouldResume);
    EXPECT_EQ(delegate_->begins, 0);
    EXPECT_TRUE(delegate_->ends.empty());

    // One round without and one with the resume hint; the player itself treats them alike and
    // passes the value on to the delegate.
    for (unsigned options : {0u, media::AVAudioSessionInterruptionOptionShouldResume}) {
        player->play();
        session.beginInterruption();
        // No run loop turn lies between, so an interruption begun on the main thread takes effect
        // before the call returns.
        EXPECT_FALSE(player->isPlaying());
        session.endInterruption(options);
        EXPECT_FALSE(player->isPlaying()) << "the delegate decides whether to play again";
    }
    EXPECT_EQ(delegate_->begins, 2);
    EXPECT_EQ(delegate_->ends, (std::vector<unsigned>{0u, 1u}));
    EXPECT_TRUE(delegate_->onMainThread);

    // Posted from another thread, the interruption still reaches the delegate on the main thread.
    player->play();
    // After the join the message may still be waiting for the main thread, so the run loop has to
    // turn before the delegate is checked.
    std::thread([&] { session.beginInterruption(); }).join();
    ASSERT_TRUE(runUntil([&] { return delegate_->begins == 3; }));
    EXPECT_TRUE(delegate_->onMainThread);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(AudioPlayerTest, UnreadableOrUndecodableFilesAndOtherURLsGiveNoPlayerAndAnError) {
    testsupport::TempDir dir;
    // This file can be read but holds no MP3 data, which separates the notAudio error from
    // fileUnreadable.
    std::ofstream(dir / "words.mp3") << "no audio here\n";
    const auto good = mediatest::toneFile("three-seconds", tonemp3::steadyTone(3.0));
    const struct {
        std::string url;
        media::MediaErrorCode code;
    } cases[] = {
        {"file://" + (dir / "missing.mp3").string(), media::MediaErrorCode::fileUnreadable},
        {"file://" + (dir / "words.mp3").string(), media::MediaErrorCode::notAudio},
        {"https://127.0.0.1/track.mp3", media::MediaErrorCode::fileUnreadable},
        {good.string(), media::MediaErrorCode::fileUnreadable}, // a path is not a URL
        {"file:relative.mp3", media::MediaErrorCode::fileUnreadable},
        {"", media::MediaErrorCode::fileUnreadable},
    };
    // A fresh error for each case keeps one case's code from satisfying the next.
    for (const auto& c : cases) {
        media::MediaError error;
        EXPECT_FALSE(AudioPlayer::create(c.url, &error)) << c.url;
        EXPECT_EQ(error.code, c.code) << c.url;
    }
}

TEST_F(AudioPlayerTest, FileURLsArePercentDecoded) {
    testsupport::TempDir dir;
    const auto source = mediatest::toneFile("three-seconds", tonemp3::steadyTone(3.0));
    std::filesystem::copy_file(source, dir / "a track #1.mp3");
    media::MediaError error;
    // %20 is a space and %23 a number sign, which unescaped would begin the URL's fragment. The
    // host name localhost is accepted as well as an empty host.
    EXPECT_TRUE(
        AudioPlayer::create("file://localhost" + dir.path().string() + "/a%20track%20%231.mp3", &error))
        << error.description;
}

// Real-time outputs: the device (through SDL's dummy driver here, which has no sound card but
// pulls samples like one) and the null output. A 440 Hz tone comes out at 440 Hz.
class RealTimeOutputTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealTimeOutputTest, TheDecodedToneReachesTheOutputAtItsFrequency) {
    const std::string backend = GetParam();
    auto listener = std::make_shared<mediatest::Listener>();
    // The factory is how the test puts its own output, with the listener attached, under a player
    // it does not build piece by piece.
    media::AudioOutput::setFactory([backend, listener]() -> std::unique_ptr<media::AudioOutput> {
        std::unique_ptr<media::AudioOutput> output;
        if (backend == "device") {
            output = std::make_unique<media::DeviceAudioOutput>();
        } else {
            output = std::make_unique<media::NullAudioOutput>();
        }
        // The shared pointer is captured by value, so the listener lives as long as the output
        // that calls it.
        output->setSampleObserver([listener](std::span<const std::int16_t> s, const media::AudioFormat& f) {
            listener->hear(s, f);
        });
        return output;
    });
    auto delegate = std::make_shared<RecordingDelegate>();
    media::MediaError error;
    auto player = AudioPlayer::createWithContentsOfFile(
        mediatest::toneFile("half-second", tonemp3::steadyTone(0.5, 440.0)), &error);
    // The player already has its output by now. Resetting before the assertion keeps a failed
    // creation from leaving the factory set for later tests.
    media::AudioOutput::setFactory(nullptr);
    ASSERT_TRUE(player) << error.description;
    player->setDelegate(delegate);
    const auto begin = std::chrono::steady_clock::now();
    player->play();
    // The finish is delivered through the main run loop, so sleeping here instead would never see
    // it. Ten seconds is the limit for half a second of audio.
    ASSERT_TRUE(
        core::RunLoop::main().runUntil([&] { return !delegate->finishes.empty(); }, core::Duration(10)));
    // The 450 ms bound leaves 50 ms of slack below the tone's 500 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(450))
        << "played in real time";
    EXPECT_EQ(listener->framesHeard(), 22050);
    // The 0.45 s window stays within the half second that was played.
    EXPECT_NEAR(listener->recentFrequency(0.45), 440.0, 2.0);
}

// The name picks the branch in the factory: "device" gives the device output, any other value the
// null one.
INSTANTIATE_TEST_SUITE_P(Backends, RealTimeOutputTest, ::testing::Values("device", "null"));

} // namespace
