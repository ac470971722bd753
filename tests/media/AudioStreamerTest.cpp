/*
 * Runs AudioStreamer from start to idle and checks the numbered states, stop reasons, errors and
 * threads of each change. The first tests need no server: they cover bad URLs, a refused
 * connection and an idle player. The rest stream generated MP3 data over HTTPS from a local
 * service that can delay, cut off, redirect or refuse. A StreamRecorder is attached before start()
 * to catch the first change, and the manual clock then decides how much the output plays.
 */
#include "media/AudioStreamer.h"
#include "MediaTestSupport.h"
#include "StreamRecorder.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "media/AudioActivity.h"
#include "media/AudioSession.h"
#include "support/TempDir.h"
#include "tools/CatalogueService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using media::AudioStreamer;
using State = media::AudioStreamerState;
using mediatest::StreamRecorder;

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // The port in the zeroed address is 0, so bind lets the system choose a free one and
    // getsockname reads it back. The socket never listens and is closed, so a connection to that
    // port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

class AudioStreamerTest : public mediatest::ManualClockTest {
  protected:
    // Recorded alerts belong to the class, not to one player, so they are cleared on both sides of
    // a test.
    void SetUp() override {
        ManualClockTest::SetUp();
        AudioStreamer::clearRecordedAlerts();
    }
    void TearDown() override {
        AudioStreamer::clearRecordedAlerts();
        ManualClockTest::TearDown();
    }
    // Lets the notifications of the changes reach the main thread (each is queued just after its
    // observers ran) and answers how many came.
    int deliveredNotifications(const StreamRecorder& recorder, int expected) {
        // Waiting ends at the expected number, and the extra turn lets a surplus notification show
        // up too. If too few come the wait gives up, and the lower count fails the caller's
        // comparison.
        runUntil([&] { return recorder.notifications() >= expected; });
        core::RunLoop::main().runOnce();
        return recorder.notifications();
    }
};

TEST_F(AudioStreamerTest, AReadStreamThatCannotBeSetUpShowsTheOneAlertAndEndsIdle) {
    // Another scheme, text that is no URL, a URL without a host and an empty one all fail before
    // any connection is tried.
    for (const std::string url : {"ftp://127.0.0.1/track.mp3", "not a url", "https://", ""}) {
        auto streamer = AudioStreamer::create(url);
        StreamRecorder recorder(streamer);
        streamer->start();
        ASSERT_TRUE(runUntil([&] { return recorder.endedIdle(); })) << url;
        // The alert gets a wait of its own because it need not be there yet when the player turns
        // idle.
        ASSERT_TRUE(runUntil([&] { return AudioStreamer::recordedAlerts().size() == 1; })) << url;
        // State 2 is missing: with no stream to open, the player goes from 1 straight back to 0.
        EXPECT_EQ(recorder.states(), (std::vector<int>{1, 0})) << url;
        EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::readStreamSetUpFailed);
        EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::none);
        EXPECT_EQ(
            AudioStreamer::recordedAlerts().front(),
            (media::AudioStreamerAlert{"File Error", "Unable to configure network read stream.", "OK"}));
        EXPECT_EQ(deliveredNotifications(recorder, 2), 2);
        // Each round expects exactly one alert, so the list has to be empty again before the next
        // URL.
        AudioStreamer::clearRecordedAlerts();
    }
}

TEST_F(AudioStreamerTest, AConnectionRefusedBeforePlayingEndsIdleWithTheStateOtherwiseUntouched) {
    auto streamer = AudioStreamer::create("https://127.0.0.1:" + std::to_string(closedPort()) + "/track.mp3");
    StreamRecorder recorder(streamer);
    std::vector<std::string> presented;
    // The presenter refers to a local vector and is removed again at the end of the test.
    AudioStreamer::setAlertPresenter(
        [&](const media::AudioStreamerAlert& a) { presented.push_back(a.title); });
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return recorder.endedIdle(); }));
    // Here state 2 is reached, as the stream could be set up and it was the connection that
    // failed.
    EXPECT_EQ(recorder.states(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(recorder.reasons(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::networkConnectionFailed);
    // Waiting for the notifications first also gives a wrongly shown alert time to turn up before
    // the two checks below.
    EXPECT_EQ(deliveredNotifications(recorder, 3), 3);
    EXPECT_TRUE(presented.empty()) << "only the read stream's set-up has an alert";
    EXPECT_TRUE(AudioStreamer::recordedAlerts().empty());
    AudioStreamer::setAlertPresenter(nullptr);
}

TEST_F(AudioStreamerTest, OperationsOnAnIdlePlayerDoNothing) {
    // The player is never started, so the address is not contacted.
    auto streamer = AudioStreamer::create("https://127.0.0.1:1/track.mp3");
    StreamRecorder recorder(streamer);
    streamer->pause();
    streamer->seekToTime(30);
    streamer->stop(); // returns at once: already idle
    EXPECT_TRUE(recorder.states().empty());
    EXPECT_DOUBLE_EQ(streamer->progress(), 0.0);
    EXPECT_DOUBLE_EQ(streamer->duration(), 0.0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Through the local catalogue service over HTTPS, with real MP3 data.

namespace {

// 40 s at 128 kbps behind an ID3v2 tag: 30 s at 440 Hz, then 10 s at 880 Hz.
tonemp3::ToneOptions seekableTone() {
    tonemp3::ToneOptions o;
    o.segments = {{30.0, 440.0}, {10.0, 880.0}};
    o.id3Title = "Seekable";
    return o;
}

// One service runs for the whole suite, since starting it for each test would be wasteful; what it
// serves, overrides and has logged is cleared around each test. Tests reach it through
// streamerFor(), which leaves the served path in path_ for later checks of the requests.
class StreamingTest : public AudioStreamerTest {
  protected:
    static void SetUpTestSuite() {
        service_ = new tools::CatalogueService(tools::CatalogueService::Options{});
        ASSERT_TRUE(service_->start()) << service_->startError();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override {
        AudioStreamerTest::SetUp();
        // The service's certificate comes from its own authority. Without trusting that file,
        // connections would be refused as in the unknown authority test below.
        core::Platform::setExtraTrustedCAFile(service_->caCertificateFile());
        service_->clearRequests();
    }
    void TearDown() override {
        service_->clearAudio();
        service_->clearOverrides();
        // The extra authority is a process-wide setting and would otherwise stay in force for
        // tests outside this fixture.
        core::Platform::resetToDefaults();
        AudioStreamerTest::TearDown();
    }

    // Serves `answer` at a fresh path, which it answers.
    static std::string serve(tools::AudioAnswer answer) {
        // The counter is static and never goes back, so the paths run on from 900001 and
        // requestsTo() cannot mix the requests of two players.
        const std::string path = "/media/tracks/" + std::to_string(900000 + ++paths_) + ".mp3";
        service_->setAudio(path, std::move(answer));
        return path;
    }
    // Serves `answer` at a fresh path (path_) and answers a stream player for it.
    std::shared_ptr<AudioStreamer> streamerFor(tools::AudioAnswer answer) {
        // A further call replaces path_, so overrides and request checks have to be made before
        // the next player is created.
        path_ = serve(std::move(answer));
        return AudioStreamer::create(service_->baseURL() + path_);
    }
    std::shared_ptr<AudioStreamer> streamerFor(const tonemp3::ToneMp3& tone) {
        return streamerFor(tools::AudioAnswer{tone.bytes});
    }

    // Moves the clock on in quarter seconds, each time once the stream has read ahead (so the
    // output never runs dry for want of data) and then waiting until the output has caught up or
    // the player has left playing, until `done` holds.
    bool playUntil(AudioStreamer& streamer, const std::function<bool()>& done, double limitSeconds = 60) {
        // The limit is clock time, not waiting time: 60 s is at most 240 steps of a quarter
        // second.
        for (double t = 0; t < limitSeconds; t += 0.25) {
            if (done()) {
                return true;
            }
            waitForReadAhead(streamer);
            // Progress is noted before the step, so the wait below can tell when this quarter
            // second has been played. The 1e-6 allows for rounding.
            const double before = streamer.progress();
            clock_->advance(core::Duration(0.25));
            runUntil([&] {
                // Leaving the playing state also ends the wait, because a player that is paused,
                // stopping or playing out its end might not advance as expected.
                return done() || !streamer.isPlaying() || streamer.progress() >= before + 0.25 - 1e-6;
            });
        }
        // The last step may take effect only after the loop, so the condition gets one more wait.
        return runUntil(done);
    }

    // Static because the suite's set-up and tear-down run without a fixture object.
    static tools::CatalogueService* service_;
    static int paths_;
    std::string path_;
};

tools::CatalogueService* StreamingTest::service_ = nullptr;
int StreamingTest::paths_ = 0;

TEST_F(StreamingTest, PlaysToTheEndThroughTheNumberedStatesOnTheThreadsThatMadeThem) {
    const auto& tone = mediatest::tone("five-seconds", tonemp3::steadyTone(5.0));
    auto streamer = streamerFor(tone);
    StreamRecorder recorder(streamer);
    streamer->start();
    EXPECT_TRUE(media::AudioActivity::isPlaying()) << "the application's audio, from the start";
    // The main run loop waits here while other threads connect and read; the clock has not moved,
    // so no audio has been played yet.
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil(*streamer, [&] { return recorder.endedIdle(); }));
    EXPECT_FALSE(media::AudioActivity::isPlaying()) << "no longer once ended";

    // State 3, flushing the end, follows playing once all data has been read while the output
    // still has audio left. From there the player stops through 7 and 8 to idle, 0.
    EXPECT_EQ(recorder.states(), (std::vector<int>{1, 2, 4, 5, 3, 7, 8, 0}));
    // The stop reason that the observer read at each change: still none at stopping.
    EXPECT_EQ(recorder.reasons(), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::endOfFile);
    EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::none);
    EXPECT_EQ(listener_->framesHeard(), 5 * 44100) << "every sample, once";
    EXPECT_NEAR(listener_->recentFrequency(), 440.0, 2.0);
    EXPECT_NEAR(streamer->progress(), 5.0, 1e-6);

    // The two worker threads are not known from outside, so their ids are taken from changes 1 and
    // 3. The table below then demands that the remaining changes fall to the same threads.
    const auto changes = recorder.changes();
    const auto main = std::this_thread::get_id();
    const auto reading = changes[1].thread;
    const auto output = changes[3].thread;
    EXPECT_EQ(changes[0].thread, main) << "start changes the state on the caller's thread";
    EXPECT_NE(reading, main);
    EXPECT_NE(output, main);
    EXPECT_NE(reading, output);
    const std::vector<std::thread::id> expected{main,    reading, reading, output,
                                                reading, output,  output,  reading};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].thread, expected[i])
            << "change " << i << " to state " << static_cast<int>(changes[i].state);
    }
    EXPECT_EQ(deliveredNotifications(recorder, 8), 8);
    EXPECT_TRUE(recorder.notificationsOnMain());

    const auto requests = service_->requestsTo(path_);
    // Playing straight through takes one plain request; a Range header appears after a seek.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_FALSE(requests[0].header("Range"));
}

TEST_F(StreamingTest, StopWhilePlayingBlocksUntilIdleAndReportsUserAction) {
    auto streamer = streamerFor(mediatest::tone("seekable", seekableTone()));
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    // With more than a second read ahead, the advance cannot run the output dry, so no buffering
    // state slips into the expected list.
    ASSERT_TRUE(waitForReadAhead(*streamer)) << "more than a second of audio ahead";
    clock_->advance(core::Duration(1.0));
    // The main thread is blocked in this call, so the worker threads must reach idle without any
    // turn of the main run loop.
    streamer->stop();
    EXPECT_TRUE(streamer->isIdle()) << "stop returns once idle";
    EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::userAction);

    const auto changes = recorder.changes();
    ASSERT_EQ(recorder.states(), (std::vector<int>{1, 2, 4, 5, 7, 8, 0}));
    // At the change to 7 the reason still reads 0, and from 8 on it reads 2, user action.
    EXPECT_EQ(recorder.reasons(), (std::vector<int>{0, 0, 0, 0, 0, 2, 2}));
    EXPECT_EQ(changes[4].thread, std::this_thread::get_id())
        << "stop's change is made on the caller's thread";
    EXPECT_EQ(changes[5].thread, changes[3].thread) << "the output thread stops the output";
    EXPECT_EQ(changes[6].thread, changes[1].thread) << "the reading thread ends last";

    // Started again from idle, it plays from the beginning; a stop before any data is stopped at once.
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    // The second start begins at zero and does not carry on from the second that was played
    // before.
    EXPECT_NEAR(streamer->progress(), 0.0, 1e-6);
    streamer->stop();
    EXPECT_TRUE(streamer->isIdle());
}

TEST_F(StreamingTest, ReleasingARunningPlayerEndsItsThreads) {
    // The player is released once with no time passed and once with a second of audio due, so its
    // output thread is caught in different situations.
    for (double played : {0.0, 1.0}) {
        auto streamer = streamerFor(mediatest::tone("seekable", seekableTone()));
        streamer->start();
        ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
        clock_->advance(core::Duration(played));
        streamer.reset(); // stops and joins; the notifications still queued name it only
        // Delivers the queued notifications after the player is gone, which must not touch the
        // destroyed object.
        core::RunLoop::main().runOnce();
    }
}

TEST_F(StreamingTest, SeekReopensTheStreamAtTheBitRatesOffsetAndProgressCountsFromThere) {
    const auto& tone = mediatest::tone("seekable", seekableTone());
    auto streamer = streamerFor(tone);
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    EXPECT_EQ(streamer->fileLength(), static_cast<std::int64_t>(tone.bytes.size()));
    // The audio starts behind the ID3 tag, and seeking has to add this offset.
    EXPECT_EQ(streamer->dataOffset(), static_cast<std::int64_t>(tone.audioOffset));
    EXPECT_DOUBLE_EQ(streamer->bitRate(), 128000.0);
    // The tone holds 40 s; the tolerance leaves room for a length that is worked out from file
    // size and bit rate.
    EXPECT_NEAR(streamer->duration(), 40.0, 0.05);
    ASSERT_TRUE(playUntil(*streamer, [&] { return streamer->progress() >= 1.0; }));

    streamer->seekToTime(30);
    // Right after the call the last state may still be the old playing one, so stopping has to be
    // seen before playing counts as the new start.
    ASSERT_TRUE(
        runUntil([&] { return recorder.sawState(State::stopping) && recorder.lastStateIs(State::playing); }));
    EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::temporary);
    const auto states = recorder.states();
    // The first four changes are the ordinary start. The seek then goes from 7 directly to 2,
    // passing neither 8 nor idle, so observers never see the stream as ended.
    EXPECT_EQ(std::vector<int>(states.begin() + 4, states.end()), (std::vector<int>{7, 2, 4, 5}));
    EXPECT_EQ(recorder.reasons()[4], 0) << "the stop reason is recorded after the change to stopping";

    const auto requests = service_->requestsTo(path_);
    ASSERT_EQ(requests.size(), 2u);
    // At 128000 bits per second a second is 16000 bytes, so 30 s lie 480000 bytes into the audio.
    const std::int64_t offset = static_cast<std::int64_t>(tone.audioOffset) + 480000;
    // Both ends of a byte range are included, so the last byte is the size minus one.
    EXPECT_EQ(requests[1].header("Range"),
              "bytes=" + std::to_string(offset) + "-" + std::to_string(tone.bytes.size() - 1));

    // The clock has not moved since the seek, so progress shows the target time itself.
    EXPECT_NEAR(streamer->progress(), 30.0, 1e-6);
    ASSERT_TRUE(playUntil(*streamer, [&] { return streamer->progress() >= 31.0; }));
    EXPECT_NEAR(streamer->progress(), 31.0, 0.01);
    // One second has played since the seek, so the half-second window holds audio from after 30 s,
    // where the tone is 880 Hz.
    EXPECT_NEAR(listener_->recentFrequency(0.5), 880.0, 3.0) << "the audio from 30 s on";
    streamer->stop();
}

TEST_F(StreamingTest, ASeekBeforeTheLengthAndBitRateAreKnownIsDropped) {
    auto streamer = streamerFor(mediatest::tone("seekable", seekableTone()));
    // The delay holds back the answer, so the seek comes while length and bit rate are still
    // unknown. The override needs path_, which streamerFor() has just set.
    service_->setOverride(path_, tools::Override{.delay = std::chrono::milliseconds(200)});
    StreamRecorder recorder(streamer);
    streamer->start();
    streamer->seekToTime(30);
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil(*streamer, [&] { return streamer->progress() >= 1.0; }));
    // The dropped seek is not made up for later: playing begins at zero, and the 440 Hz tone and
    // the single request below confirm it.
    EXPECT_NEAR(streamer->progress(), 1.0, 0.01);
    EXPECT_NEAR(listener_->recentFrequency(0.5), 440.0, 3.0);
    EXPECT_EQ(recorder.states(), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(service_->requestsTo(path_).size(), 1u);
    streamer->stop();
}

TEST_F(StreamingTest, AConnectionDroppedWhilePlayingStopsWithError) {
    const auto& tone = mediatest::tone("seekable", seekableTone());
    // The server cuts the connection after 200000 bytes, well short of the file's end.
    auto streamer = streamerFor(tools::AudioAnswer{tone.bytes, 200000});
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil(*streamer, [&] { return recorder.endedIdle(); }));
    const auto states = recorder.states();
    // Guards the step back by three below, which would be out of bounds on a shorter list.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(std::vector<int>(states.end() - 3, states.end()), (std::vector<int>{7, 8, 0}));
    const auto reasons = recorder.reasons();
    // The last but one change is the one to 8, where the reason has been recorded; at 7 it may
    // still be unset.
    EXPECT_EQ(reasons[reasons.size() - 2], 3) << "stopped with error";
    // A lost connection must not be taken for the end of the file, or a cut-off track would look
    // fully played.
    EXPECT_FALSE(recorder.sawState(State::flushingEOF));
    EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::error);
    EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::networkConnectionFailed);
    EXPECT_LT(streamer->progress(), 13.0) << "200 kB is 12.5 s";
    EXPECT_TRUE(AudioStreamer::recordedAlerts().empty());
}

TEST_F(StreamingTest, AnErrorBeforePlayingEndsIdleWithTheStateOtherwiseUntouched) {
    const auto& tone = mediatest::tone("seekable", seekableTone());
    // Each case fails at a different point: a refused status, a connection cut after 3000 bytes,
    // data without MP3 frames, and a complete answer with no data. Only the third gets as far as
    // state 4, because enough bytes arrive to be examined.
    const struct {
        const char* name;
        tools::AudioAnswer answer;
        std::optional<tools::Override> override;
        std::vector<int> states;
        media::AudioStreamerErrorCode error;
    } cases[] = {
        {"404",
         {tone.bytes},
         tools::Override{.status = 404},
         {1, 2, 0},
         media::AudioStreamerErrorCode::networkConnectionFailed},
        {"dropped early",
         {tone.bytes, 3000},
         std::nullopt,
         {1, 2, 0},
         media::AudioStreamerErrorCode::networkConnectionFailed},
        {"not audio",
         {std::string(100000, 'x')},
         std::nullopt,
         {1, 2, 4, 0},
         media::AudioStreamerErrorCode::audioDataNotFound},
        {"empty", {std::string()}, std::nullopt, {1, 2, 0}, media::AudioStreamerErrorCode::audioDataNotFound},
    };
    for (const auto& c : cases) {
        auto streamer = streamerFor(c.answer);
        // The override is looked up by path, so it has to be set after streamerFor() and before
        // start().
        if (c.override) {
            service_->setOverride(path_, *c.override);
        }
        StreamRecorder recorder(streamer);
        streamer->start();
        // None of these players should reach playing, so five seconds of clock are plenty.
        ASSERT_TRUE(playUntil(
            *streamer, [&] { return recorder.endedIdle(); }, 5))
            << c.name;
        EXPECT_EQ(recorder.states(), c.states) << c.name;
        // Stop reasons belong to players that were playing; a failure before that shows in the
        // error code alone.
        EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::none) << c.name;
        EXPECT_EQ(streamer->errorCode(), c.error) << c.name;
    }
    EXPECT_TRUE(AudioStreamer::recordedAlerts().empty());
}

TEST_F(StreamingTest, FollowsRedirectsToTheAudio) {
    // Uses serve() directly so that path_ is left for the redirecting address and both can be
    // checked for requests.
    const std::string audioPath = serve({mediatest::tone("five-seconds", tonemp3::steadyTone(5.0)).bytes});
    auto streamer =
        streamerFor(tools::AudioAnswer{.bytes = {}, .redirectTo = service_->baseURL() + audioPath});
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    // One request to each address shows that the redirect was followed once and the audio was not
    // fetched twice.
    EXPECT_EQ(service_->requestsTo(path_).size(), 1u);
    EXPECT_EQ(service_->requestsTo(audioPath).size(), 1u);
    ASSERT_TRUE(playUntil(*streamer, [&] { return recorder.endedIdle(); }));
    EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::endOfFile);
    EXPECT_EQ(listener_->framesHeard(), 5 * 44100);
}

TEST_F(StreamingTest, AServerCertificateFromAnUnknownAuthorityIsRefused) {
    // Takes back the trust that SetUp gave, which leaves the service's authority unknown.
    core::Platform::setExtraTrustedCAFile(std::nullopt);
    auto streamer = streamerFor(mediatest::tone("five-seconds", tonemp3::steadyTone(5.0)));
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return recorder.endedIdle(); }));
    // State 2 is reached because the set-up itself succeeds; the refusal comes during the
    // connection and so shows no alert.
    EXPECT_EQ(recorder.states(), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::networkConnectionFailed);
    EXPECT_TRUE(service_->requestsTo(path_).empty()) << "no request goes out over an unverified connection";
}

TEST_F(StreamingTest, AnExtraAuthorityFileThatCannotBeUsedFailsTheReadStreamSetUp) {
    testsupport::TempDir dir;
    // One file is absent and the other is present but unusable; both have to fail in the same way
    // and not fall back to the usual authorities.
    std::ofstream(dir / "garbage.pem") << "not a certificate\n";
    for (const char* name : {"missing.pem", "garbage.pem"}) {
        core::Platform::setExtraTrustedCAFile(dir / name);
        auto streamer = streamerFor(mediatest::tone("five-seconds", tonemp3::steadyTone(5.0)));
        StreamRecorder recorder(streamer);
        streamer->start();
        ASSERT_TRUE(runUntil([&] { return recorder.endedIdle(); })) << name;
        ASSERT_TRUE(runUntil([&] { return AudioStreamer::recordedAlerts().size() == 1; })) << name;
        // Unlike an unknown authority, a bad file stops the player before state 2, and the set-up
        // alert appears.
        EXPECT_EQ(recorder.states(), (std::vector<int>{1, 0})) << name;
        EXPECT_EQ(streamer->errorCode(), media::AudioStreamerErrorCode::readStreamSetUpFailed) << name;
        EXPECT_TRUE(service_->requestsTo(path_).empty()) << name;
        // Leaves the list empty so that the next round again waits for exactly one alert.
        AudioStreamer::clearRecordedAlerts();
    }
}

TEST_F(StreamingTest, OutOfDataWhilePlayingBuffersAndPlaysOnWhenDataComes) {
    const auto& tone = mediatest::tone("seekable", seekableTone());
    // The answer pauses for 300 ms after 100000 bytes, which at 16000 bytes per second is 6.25 s
    // of audio.
    auto streamer =
        streamerFor(tools::AudioAnswer{tone.bytes, std::nullopt, 100000, std::chrono::milliseconds(300)});
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    // Ten seconds of clock while the server holds back after 100 kB (6 s of audio).
    clock_->advance(core::Duration(10.0));
    // The clock asks for 10 s and the output has about six, so it runs dry. Buffering is awaited
    // first, since the last state was already playing before it.
    ASSERT_TRUE(runUntil([&] { return recorder.sawState(State::buffering); }));
    ASSERT_TRUE(runUntil([&] { return recorder.lastStateIs(State::playing); }));
    const auto states = recorder.states();
    // The three changes before playing are skipped; what remains is playing, buffering and playing
    // again, without a stop between.
    EXPECT_EQ(std::vector<int>(states.begin() + 3, states.end()), (std::vector<int>{5, 6, 5}));
    streamer->stop();
}

TEST_F(StreamingTest, PauseWhilePlayingOutTheEndHoldsTheLastAudioAndResumingFinishesIt) {
    const auto& tone = mediatest::tone("five-seconds", tonemp3::steadyTone(5.0));
    auto streamer = streamerFor(tone);
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    // The five seconds are read well before they are played, so this state comes early and leaves
    // time to pause within it.
    ASSERT_TRUE(playUntil(*streamer, [&] { return streamer->state() == State::flushingEOF; }));
    // On to 3 s in quarter seconds, each played before the next (playUntil does not wait while
    // the end plays out).
    while (streamer->progress() < 3.0) {
        const double before = streamer->progress();
        clock_->advance(core::Duration(0.25));
        ASSERT_TRUE(runUntil([&] { return streamer->progress() >= before + 0.25 - 1e-6; }));
    }
    // At 3 s there are still two seconds to play, so the pause below really falls into the playing
    // out of the end.
    ASSERT_EQ(streamer->state(), State::flushingEOF);

    streamer->pause();
    EXPECT_TRUE(streamer->isPaused());
    const double held = streamer->progress();
    // Compared again after the clock has moved on, to show that no sample slipped out during the
    // pause.
    const auto heard = listener_->framesHeard();
    clock_->advance(core::Duration(5.0));
    // The condition is never true, so this turns the run loop for 50 ms of real time and gives a
    // wrongly continuing player the chance to show itself.
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    EXPECT_TRUE(streamer->isPaused()) << "the end is not played while paused";
    EXPECT_DOUBLE_EQ(streamer->progress(), held);
    EXPECT_EQ(listener_->framesHeard(), heard);

    streamer->pause(); // resumes, and goes on playing out the end
    EXPECT_EQ(streamer->state(), State::flushingEOF);
    ASSERT_TRUE(playUntil(*streamer, [&] { return recorder.endedIdle(); }));
    // Resuming passes through playing, 5, before it returns to flushing, 3; an observer sees both.
    EXPECT_EQ(recorder.states(), (std::vector<int>{1, 2, 4, 5, 3, 9, 5, 3, 7, 8, 0}));
    EXPECT_EQ(streamer->stopReason(), media::AudioStreamerStopReason::endOfFile);
    EXPECT_EQ(listener_->framesHeard(), 5 * 44100) << "every sample, once";
}

TEST_F(StreamingTest, PauseHoldsProgressAndInterruptionsPauseAndResume) {
    auto streamer = streamerFor(mediatest::tone("seekable", seekableTone()));
    StreamRecorder recorder(streamer);
    streamer->start();
    ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
    ASSERT_TRUE(playUntil(*streamer, [&] { return streamer->progress() >= 1.0; }));
    streamer->pause();
    EXPECT_TRUE(streamer->isPaused());
    EXPECT_FALSE(media::AudioActivity::isPlaying()) << "a paused stream is no audio playing";
    clock_->advance(core::Duration(5.0));
    // Five seconds of clock went by while paused, and none of them may be added later either.
    EXPECT_NEAR(streamer->progress(), 1.0, 0.01);
    streamer->start(); // from paused: resumes
    EXPECT_TRUE(streamer->isPlaying());
    EXPECT_TRUE(media::AudioActivity::isPlaying());
    ASSERT_TRUE(playUntil(*streamer, [&] { return streamer->progress() >= 2.0; }));

    auto& session = media::AudioSession::sharedInstance();
    session.beginInterruption();
    EXPECT_TRUE(streamer->isPaused());
    session.endInterruption(0);
    // The stream resumes even though the option is 0, whereas AudioPlayer leaves that decision to
    // its delegate.
    EXPECT_TRUE(streamer->isPlaying()) << "it resumes what it paused itself";
    // Now the user's pause comes first, so the interruption finds nothing to pause and its end,
    // even with the resume hint, has nothing to resume.
    streamer->pause();
    session.beginInterruption();
    session.endInterruption(media::AVAudioSessionInterruptionOptionShouldResume);
    EXPECT_TRUE(streamer->isPaused()) << "a pause of the user's stays";

    const auto states = recorder.states();
    // After the four starting changes come the pause, the resume, the first interruption and its
    // end, and the user's second pause. The second interruption adds no change.
    EXPECT_EQ(std::vector<int>(states.begin() + 4, states.end()), (std::vector<int>{9, 5, 9, 5, 9}));
    for (std::size_t i = 4; i < states.size(); ++i) {
        // Pausing and resuming change the state directly on the calling thread, here the main one,
        // and not on the reading or output thread.
        EXPECT_EQ(recorder.changes()[i].thread, std::this_thread::get_id());
    }
    streamer->stop();
}

} // namespace
