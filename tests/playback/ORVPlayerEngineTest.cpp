// The player engine on the real pieces: streams from the local catalogue service over HTTPS with
// real MP3 data, downloaded tracks from real files, every player's audio on the test output that
// plays by the run loop's manual clock, and the catalogue host's reachability through the
// application delegate.

#include "playback/ORVPlayerViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "core/Timer.h"
#include "media/MediaTestSupport.h"
#include "media/StreamRecorder.h"
#include "net/ReachabilityMonitor.h"
#include "playback/ORVPlayerAlbumArtView.h"
#include "playback/ORVPlayerControlsView.h"
#include "playback/ORVPlayerProgressView.h"
#include "playback/ORVReachabilityProviding.h"
#include "playback/ORVRemoteControlNotifications.h"
#include "shell/ORVAppDelegate.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Image.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using State = media::AudioStreamerState;
using ui::AlertRecord;

const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

const AlertRecord kNetworkLossAlert{"Error",
                                    "An error has occurred. This is most likely from a loss of network "
                                    "connection. Ensure you're connected to the internet.",
                                    {"Ok"}};

// A player whose next and previous only count, so that tests see the engine's calls.
class CountingPlayer : public ORVPlayerViewController {
  public:
    void playNextTrack() override { ++nextCalls; }
    void playPreviousTrack() override { ++previousCalls; }
    int nextCalls = 0;
    int previousCalls = 0;
};

// An application delegate whose monitor of the catalogue host is never started: not reachable
// until a test says otherwise.
class MonitoringDelegate : public ui::ApplicationDelegate, public ORVReachabilityProviding {
  public:
    const std::shared_ptr<net::ReachabilityMonitor>& reachability() const override { return monitor; }
    std::shared_ptr<net::ReachabilityMonitor> monitor =
        net::ReachabilityMonitor::reachabilityWithHostName("127.0.0.1");
};

// 40 s at 128 kbps (640 kB): long enough to drop, stall and seek in.
tonemp3::ToneOptions longTone() {
    tonemp3::ToneOptions o;
    o.segments = {{30.0, 440.0}, {10.0, 880.0}};
    return o;
}

class PlayerEngineTest : public mediatest::ManualClockTest {
  protected:
    static constexpr std::int64_t kFramesPerStep = 11025; // a quarter second at 44.1 kHz

    void SetUp() override {
        ManualClockTest::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        core::NotificationCenter::defaultCenter().addObserver(
            this, ORVPlayerStartedPlayingTrackNotification, nullptr, [this](const core::Notification& n) {
                ++started;
                EXPECT_EQ(n.object, nullptr);
                EXPECT_TRUE(n.userInfo.empty());
                EXPECT_TRUE(core::isMainThread());
                startedWithoutPlayers =
                    startedWithoutPlayers && !player->audioStreamer() && !player->audioPlayer();
            });
        player = ORVPlayerViewController::create<CountingPlayer>();
        player->view(); // loads the screen's views
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        service()->endWaits(); // a hold-back that a failed test left under way
        player.reset();
        ui::AlertView::resetForTesting();
        ui::Application::sharedApplication().resetToDefaults();
        core::Platform::resetToDefaults();
        ManualClockTest::TearDown();
    }

    // A track of a mixtape by "Nova Reign", streamed from path on the local service.
    static std::shared_ptr<ORVTrack> streamTrack(const std::string& path, std::int32_t duration) {
        auto url = net::URL::parse(service()->baseURL() + path);
        return mixtapeTrack(url, duration);
    }
    static std::shared_ptr<ORVTrack> mixtapeTrack(std::optional<net::URL> url, std::int32_t duration) {
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(990000 + ++tracks_);
        mixtape->setTitle("Night Drive");
        auto artist = ORVArtist::create();
        artist->setName("Nova Reign");
        mixtape->setArtist(artist);
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(880000 + tracks_);
        track->setTitle("Track " + std::to_string(tracks_));
        track->setDuration(duration);
        track->setPlayURL(std::move(url));
        mixtape->setTracks(ORVTrackList{track});
        return track;
    }
    // Serves the answer at a fresh path and answers a track streamed from it.
    std::shared_ptr<ORVTrack> servedTrack(tools::AudioAnswer answer, std::int32_t duration) {
        path = "/media/tracks/" + std::to_string(700000 + ++tracks_) + ".mp3";
        service()->setAudio(path, std::move(answer));
        return streamTrack(path, duration);
    }
    // A downloaded track: a file URL of a real file.
    std::shared_ptr<ORVTrack> fileTrack(const std::filesystem::path& file, std::int32_t duration) {
        return mixtapeTrack(net::URL::fileURL(file), duration);
    }

    // The three steps of every change of track.
    void play(const std::shared_ptr<ORVTrack>& track) {
        player->setTrack(track);
        player->loadTrackInDeck(track);
        player->beginPlayingCurrentTrack();
    }

    // Moves the clock on in quarter seconds for `seconds`, each time waiting (real time) until the
    // quarter second has been played when something plays, and letting the output fill again, so
    // that every tick reads the position the clock stands for. Each step waits first until the
    // stream has read ahead, unless the service holds it back, so that data coming slowly does
    // not run it dry.
    void playFor(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            if (const auto streamer = player->audioStreamer(); streamer && service()->waitsUnderWay() == 0) {
                waitForReadAhead(*streamer, [] { return service()->waitsUnderWay() > 0; });
            }
            const auto before = listener_->framesHeard();
            clock_->advance(core::Duration(0.25));
            runUntil(
                [&] { return listener_->framesHeard() >= before + kFramesPerStep || !somethingPlays(); });
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.02));
        }
    }
    // Plays on until `done` holds, for at most `limit` seconds of clock.
    bool playUntil(const std::function<bool()>& done, double limit = 60) {
        for (double t = 0; t < limit; t += 0.25) {
            if (done()) {
                return true;
            }
            playFor(0.25);
        }
        return runUntil(done);
    }
    bool somethingPlays() const {
        const auto& s = player->audioStreamer();
        const bool streaming = s && (s->state() == State::playing || s->state() == State::flushingEOF ||
                                     s->state() == State::waitingForQueueToStart);
        return streaming || (player->audioPlayer() && player->audioPlayer()->isPlaying());
    }
    bool isLoaded() const { return !player->isTrackLoading(); }
    // Lets what the stream players queued reach the main thread, without moving the clock.
    static void settle() {
        core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    }

    // What the screen shows.
    bool overlayShown() const { return !player->albumArtView()->loadingView()->isHidden(); }
    bool playAndPauseEnabled() const {
        return controls().playButton()->isEnabled() && controls().pauseButton()->isEnabled();
    }
    bool pauseShown() const { return !controls().pauseButton()->isHidden(); }
    bool playShown() const { return !controls().playButton()->isHidden(); }
    std::string positionText() const { return player->progressView()->positionLabel()->text(); }
    double sliderValue() const { return player->progressView()->progressSlider()->value(); }
    double sliderMaximum() const { return player->progressView()->progressSlider()->maximumValue(); }
    ORVPlayerControlsView& controls() const { return *player->controlsView(); }
    std::size_t timers() const { return core::RunLoop::main().scheduledTimerCount(); }

    // A hold-back of the service that only endHoldBackUnderWay() ends (or the service stopping).
    static constexpr std::chrono::milliseconds kHeldBack{std::chrono::minutes(10)};
    // Ends the service's hold-backs that are under way now.
    static void endHoldBackUnderWay() {
        if (service()->waitsUnderWay() > 0) {
            service()->endWaits();
        }
    }

    // The catalogue host as the application delegate's monitor reports it.
    void setReachable(bool reachable) {
        if (!delegate) {
            delegate = std::make_shared<MonitoringDelegate>();
            ui::Application::sharedApplication().setDelegate(delegate);
        }
        delegate->monitor->forceStatusForTesting(reachable ? net::NetworkStatus::reachableViaWiFi
                                                           : net::NetworkStatus::notReachable);
    }

    static int tracks_;
    std::shared_ptr<CountingPlayer> player;
    std::shared_ptr<MonitoringDelegate> delegate;
    std::string path;
    int started = 0;
    bool startedWithoutPlayers = true;
};

int PlayerEngineTest::tracks_ = 0;

// ---------------------------------------------------------------------------------------------
// A stream from its start to its end.

TEST_F(PlayerEngineTest, AStreamLoadsUntilItPlaysThenRunsOneTimerAndShowsItsPosition) {
    const auto& tone = mediatest::tone("long", longTone());
    auto first = servedTrack({tone.bytes}, 40);
    play(first);
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    std::weak_ptr<media::AudioStreamer> firstStreamer = player->audioStreamer();

    // The next stream answers late: the first one's stop, queued meanwhile, does not end its loading.
    auto track = servedTrack({tone.bytes}, 40);
    service()->setOverride(path, tools::Override{.delay = std::chrono::milliseconds(300)});
    play(track);
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(startedWithoutPlayers) << "posted after the tear-down, before the new stream player";
    EXPECT_TRUE(firstStreamer.expired()) << "the previous stream player is stopped and released";
    ASSERT_TRUE(player->audioStreamer());
    EXPECT_TRUE(player->isTrackLoading());
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.1));
    EXPECT_EQ(player->audioStreamer()->state(), State::waitingForData);
    EXPECT_TRUE(player->isTrackLoading()) << "the old stream's changes are dropped";
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(playAndPauseEnabled());

    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    EXPECT_TRUE(player->audioStreamer()->isPlaying());
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(playAndPauseEnabled());
    EXPECT_TRUE(pauseShown());
    EXPECT_FALSE(playShown());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(player->trackPositionTimer());
    EXPECT_TRUE(player->trackPositionTimer()->isValid());
    EXPECT_EQ(timers(), 1u) << "one progress timer";
    EXPECT_EQ(sliderMaximum(), 40.0) << "the track's duration";

    playFor(5.0);
    EXPECT_EQ(positionText(), "0:05");
    EXPECT_NEAR(sliderValue(), 5.0, 0.01);
    EXPECT_EQ(timers(), 1u);
    EXPECT_EQ(started, 2);
}

TEST_F(PlayerEngineTest, TheNaturalEndOfAStreamRepeatsMovesOnOrDoesNothing) {
    const struct {
        const char* name;
        double seconds;
        bool repeating;
        bool pausedPlayState; // setIsPlaying NO before the end
        int nextCalls;
        int startedNotifications;
    } cases[] = {
        {"plays on", 5.0, false, false, 1, 1},
        {"repeats", 5.0, true, false, 0, 2},
        {"too short to move on", 0.4, false, false, 0, 1},
        {"play state off", 5.0, false, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->nextCalls = 0;
        started = 0;
        player->setIsRepeating(c.repeating);
        const auto& tone = mediatest::tone(std::to_string(c.seconds), tonemp3::steadyTone(c.seconds));
        play(servedTrack({tone.bytes}, 5));
        auto streamer = player->audioStreamer();
        mediatest::StreamRecorder recorder(streamer);
        ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
        if (c.pausedPlayState) {
            player->setIsPlaying(false);
        }
        ASSERT_TRUE(playUntil([&] { return recorder.endedIdle(); }, 10));
        core::RunLoop::main().runUntil([&] { return started == c.startedNotifications && isLoaded(); },
                                       core::Duration(2));
        core::RunLoop::main().runOnce();
        EXPECT_EQ(player->nextCalls, c.nextCalls);
        EXPECT_EQ(started, c.startedNotifications);
        if (c.repeating) {
            EXPECT_NE(player->audioStreamer(), streamer) << "a new stream player from the beginning";
            EXPECT_EQ(service()->requestsTo(path).size(), 2u);
        } else {
            EXPECT_EQ(player->audioStreamer(), streamer);
        }
        player->setIsRepeating(false);
        player->setIsPlaying(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Failures.

TEST_F(PlayerEngineTest, StreamFailuresFollowTheirPaths) {
    const auto& tone = mediatest::tone("long", longTone());
    // Held back after half as much again as starting needs: once the stream has started and run
    // dry, what is left to come before the hold-back cannot start it again.
    constexpr std::size_t kHeldBackAfter =
        media::AudioStreamer::kBuffersToStart * media::AudioStreamer::kBufferSize * 3 / 2;
    const struct {
        const char* name;
        tools::AudioAnswer answer;
        std::optional<tools::Override> override;
        bool reachable;
    } cases[] = {
        {"dropped while reachable", {tone.bytes, 200000}, std::nullopt, true},
        {"dropped while not reachable", {tone.bytes, 200000}, std::nullopt, false},
        {"404 before playing", {tone.bytes}, tools::Override{.status = 404}, true},
        {"dropped while buffering and not reachable",
         {tone.bytes, kHeldBackAfter + 1, kHeldBackAfter, kHeldBack},
         std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::AlertView::resetForTesting();
        setReachable(c.reachable);
        player->setIsPlaying(false);
        auto track = servedTrack(c.answer, 40);
        if (c.override) {
            service()->setOverride(path, *c.override);
        }
        play(track);
        auto streamer = player->audioStreamer();
        mediatest::StreamRecorder recorder(streamer);
        if (c.override) {
            // The failing stream may have ended before the recorder was attached; play() started
            // it, so idle again means it has ended. Its end is known here once the player has
            // reacted to it.
            ASSERT_TRUE(runUntil([&] { return streamer->isIdle() && isLoaded(); }));
        } else {
            ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
            if (c.answer.stallAfterBytes) {
                // Far beyond what comes before the hold-back, at once: the stream runs dry and
                // buffers; the service goes on (and drops the connection) once it holds back.
                clock_->advance(core::Duration(14.0));
                ASSERT_TRUE(runUntil([&] {
                    return recorder.lastStateIs(State::buffering) && service()->waitsUnderWay() > 0;
                }));
                service()->endWaits();
                ASSERT_TRUE(playUntil([&] { return recorder.endedIdle(); }, 30));
                const auto states = recorder.states();
                ASSERT_EQ(std::vector<int>(states.end() - 4, states.end()), (std::vector<int>{6, 7, 8, 0}))
                    << "the connection drops while the stream buffers";
            } else {
                // At the pace of the clock the data keeps ahead: the drop comes while it plays.
                ASSERT_TRUE(playUntil([&] { return recorder.endedIdle(); }, 20));
            }
        }
        settle();
        EXPECT_TRUE(playAndPauseEnabled());
        EXPECT_FALSE(overlayShown());
        EXPECT_FALSE(player->isTrackLoading());

        if (std::string(c.name) == "404 before playing") {
            // Loaded although nothing plays: the first toggle pauses, the second starts again.
            EXPECT_TRUE(player->isPlaying());
            EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
            player->togglePlayPause();
            EXPECT_FALSE(player->isPlaying());
            service()->removeOverride(path);
            player->togglePlayPause();
            EXPECT_TRUE(player->isPlaying());
            ASSERT_TRUE(runUntil([&] { return streamer->isPlaying(); }));
            EXPECT_EQ(player->audioStreamer(), streamer);
            EXPECT_EQ(service()->requestsTo(path).size(), 2u);
            continue;
        }
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(timers(), 0u);
        if (c.reachable) {
            EXPECT_EQ(player->audioStreamer(), streamer) << "the stopped stream player stays";
            EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
        } else {
            EXPECT_NE(player->audioStreamer(), streamer);
            ASSERT_TRUE(player->audioStreamer());
            EXPECT_TRUE(player->audioStreamer()->isIdle()) << "a fresh stream player, not started";
            EXPECT_EQ(service()->requestsTo(path).size(), 1u);
            EXPECT_EQ(ui::AlertView::shownAlerts(), (std::vector<AlertRecord>{kNetworkLossAlert}));
            EXPECT_EQ(positionText(), "0:00");
            EXPECT_EQ(sliderValue(), 0.0);
            EXPECT_TRUE(playShown());
        }
        // The next toggle plays the track again from its beginning, with a new request.
        player->togglePlayPause();
        EXPECT_TRUE(player->isPlaying());
        ASSERT_TRUE(runUntil([&] { return player->audioStreamer()->isPlaying(); }));
        settle();
        const auto requests = service()->requestsTo(path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(requests[1].header("Range"));
        player->progressTimerDidFire(*player->trackPositionTimer());
        EXPECT_EQ(positionText(), "0:00");
        EXPECT_TRUE(pauseShown());
        player->audioStreamer()->stop();
    }
}

TEST_F(PlayerEngineTest, AStreamWhoseReadStreamCannotBeSetUpShowsTheFileErrorAndEndsLoaded) {
    for (const auto& url :
         std::vector<std::optional<net::URL>>{net::URL::parse("ftp://127.0.0.1/a.mp3"), std::nullopt}) {
        ui::AlertView::resetForTesting();
        play(mixtapeTrack(url, 30));
        ASSERT_TRUE(runUntil([&] { return !ui::AlertView::shownAlerts().empty() && isLoaded(); }));
        EXPECT_EQ(
            ui::AlertView::shownAlerts(),
            (std::vector<AlertRecord>{{"File Error", "Unable to configure network read stream.", {"OK"}}}));
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(playAndPauseEnabled());
    }
}

// ---------------------------------------------------------------------------------------------
// Changes of stream players that are no longer the current one, and changes queued together.

TEST_F(PlayerEngineTest, OfflineADownloadedTrackPlaysAfterAStreamWithoutTheNetworkLossReaction) {
    // The application's own delegate, launched, with its monitor answering "not reachable".
    auto appDelegate = std::make_shared<ORVAppDelegate>();
    ASSERT_TRUE(ui::Application::sharedApplication().launch(appDelegate));
    bool answered = false;
    appDelegate->reachability()->setAnswerHandler([&](net::ReachabilityMonitor&) { answered = true; });
    ASSERT_TRUE(runUntil([&] { return answered; }));
    appDelegate->reachability()->forceStatusForTesting(net::NetworkStatus::notReachable);

    play(servedTrack({mediatest::tone("long", longTone()).bytes}, 40));
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    playFor(1.0);

    const auto file = mediatest::toneFile("file-five", tonemp3::steadyTone(5.0));
    play(fileTrack(file, 5));
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.2));
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
    EXPECT_EQ(player->audioStreamer(), nullptr) << "no stream player beside the local one";
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_TRUE(player->audioPlayer()->isPlaying());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(timers(), 1u);
    ui::Application::sharedApplication().resetToDefaults();
}

TEST_F(PlayerEngineTest, BufferingAndPlayingAgainWhileTheMainLoopIsHeldEndsLoadedAndPlaying) {
    const auto& tone = mediatest::tone("long", longTone());
    play(servedTrack({tone.bytes, std::nullopt, 100000, std::chrono::milliseconds(300)}, 40));
    auto streamer = player->audioStreamer();
    mediatest::StreamRecorder recorder(streamer);
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));

    // Ten seconds of clock while the server holds back after 100 kB: the stream runs out (6) and
    // plays again (5) while the main loop does not run.
    clock_->advance(core::Duration(10.0));
    for (int i = 0; i < 5000; ++i) {
        const auto states = recorder.states();
        if (states.size() >= 2 && states[states.size() - 2] == 6 && states.back() == 5) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto states = recorder.states();
    ASSERT_EQ(std::vector<int>(states.end() - 3, states.end()), (std::vector<int>{5, 6, 5}));
    // The buffering may or may not have reached the main thread while the clock ran; the playing
    // again has not. Once the loop runs, both reactions run in order.
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    EXPECT_FALSE(player->isTrackLoading());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(playAndPauseEnabled());
    EXPECT_EQ(timers(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The end of the stream plays out (state 3) as playing.

TEST_F(PlayerEngineTest, WhileTheEndPlaysOutThePositionMovesAndPauseHoldsAndResumesTheStream) {
    const auto& tone = mediatest::tone("five", tonemp3::steadyTone(5.0));
    play(servedTrack({tone.bytes}, 5));
    auto streamer = player->audioStreamer();
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    ASSERT_TRUE(playUntil([&] { return streamer->state() == State::flushingEOF; }, 5));
    const std::string atFlushStart = positionText();
    const double sliderAtFlushStart = sliderValue();
    playFor(1.0);
    ASSERT_EQ(streamer->state(), State::flushingEOF);
    EXPECT_NE(positionText(), atFlushStart) << "the label moves";
    EXPECT_GT(sliderValue(), sliderAtFlushStart);
    EXPECT_TRUE(pauseShown());
    EXPECT_FALSE(playShown());

    player->togglePlayPause();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(streamer->state(), State::paused);
    core::RunLoop::main().runOnce();
    EXPECT_TRUE(playShown());
    const double held = streamer->progress();
    clock_->advance(core::Duration(5.0));
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    EXPECT_DOUBLE_EQ(streamer->progress(), held);
    EXPECT_EQ(player->nextCalls, 0);

    player->togglePlayPause();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(streamer->state(), State::flushingEOF);
    ASSERT_TRUE(playUntil([&] { return player->nextCalls == 1; }, 5));
    EXPECT_NEAR(streamer->progress(), 5.0, 0.01);
}

// ---------------------------------------------------------------------------------------------
// Downloaded tracks.

TEST_F(PlayerEngineTest, AFileTrackIsLoadedAtOnceAndKeepsARunningTimer) {
    const auto file = mediatest::toneFile("file-five", tonemp3::steadyTone(5.0));
    play(fileTrack(file, 5));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(startedWithoutPlayers);
    ASSERT_TRUE(player->audioPlayer());
    EXPECT_TRUE(player->audioPlayer()->isPlaying());
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(playAndPauseEnabled());
    EXPECT_FALSE(player->isTrackLoading());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(pauseShown());
    EXPECT_FALSE(playShown());
    EXPECT_EQ(sliderMaximum(), 5.0);
    EXPECT_EQ(timers(), 1u);

    // A second file while the play state is on keeps the running timer and does not toggle.
    const auto timer = player->trackPositionTimer();
    play(fileTrack(file, 5));
    EXPECT_EQ(player->trackPositionTimer(), timer);
    EXPECT_TRUE(player->audioPlayer()->isPlaying());
    EXPECT_EQ(started, 2);

    // The stream player's status notifications change no buttons of a file track.
    controls().playButton()->setHidden(false);
    core::NotificationCenter::defaultCenter().post(media::AudioStreamerStatusChangedNotification);
    EXPECT_TRUE(playShown());
    EXPECT_TRUE(pauseShown());

    playFor(2.0);
    EXPECT_EQ(positionText(), "0:02");
    player->togglePlayPause();
    EXPECT_FALSE(player->audioPlayer()->isPlaying());
    EXPECT_TRUE(playShown());
    EXPECT_FALSE(pauseShown());
    EXPECT_EQ(timers(), 0u);
}

TEST_F(PlayerEngineTest, TheEndOfAFileMovesOnOrWithRepeatStartsItAgain) {
    const auto file = mediatest::toneFile("file-two", tonemp3::steadyTone(2.0));
    for (const bool repeating : {false, true}) {
        SCOPED_TRACE(repeating ? "repeat" : "no repeat");
        started = 0;
        player->nextCalls = 0;
        player->setIsRepeating(repeating);
        play(fileTrack(file, 2));
        auto first = player->audioPlayer();
        ASSERT_TRUE(playUntil([&] { return player->nextCalls == 1 || started == 2; }, 4));
        EXPECT_EQ(player->nextCalls, repeating ? 0 : 1);
        EXPECT_EQ(started, repeating ? 2 : 1);
        if (repeating) {
            EXPECT_NE(player->audioPlayer(), first);
            EXPECT_TRUE(player->audioPlayer()->isPlaying());
        }
    }
}

TEST_F(PlayerEngineTest, AFileThatCannotBeOpenedShowsTheLoadedStateWithoutAMessage) {
    testsupport::TempDir dir;
    const struct {
        const char* name;
        std::filesystem::path file;
    } cases[] = {{"missing", dir / "404.mp3"}, {"not audio", dir / "text.mp3"}};
    std::ofstream(dir / "text.mp3") << "no audio in here";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->setIsPlaying(false);
        play(fileTrack(c.file, 30));
        EXPECT_EQ(player->audioPlayer(), nullptr);
        EXPECT_FALSE(overlayShown());
        EXPECT_TRUE(playAndPauseEnabled());
        EXPECT_TRUE(player->isPlaying());
        EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
        player->togglePlayPause();
        EXPECT_FALSE(player->isPlaying());
    }
}

// ---------------------------------------------------------------------------------------------
// Showing tracks, the play state, and no track at all.

TEST_F(PlayerEngineTest, ShowingATrackFillsTheViewsAndASingleHasNoPreviousOrNext) {
    auto mixtapeTrackWithCoartist = streamTrack("/media/tracks/1.mp3", 83);
    auto coartist = ORVArtist::create();
    coartist->setName("Juno Vale");
    mixtapeTrackWithCoartist->mixtape()->setCoartist(coartist);
    auto single = ORVSingle::create(
        nlohmann::json{{"id", 42}, {"title", "Copper Skies"}, {"duration", 201}, {"artist_name", "Lumen"}});
    const struct {
        const char* name;
        std::shared_ptr<ORVTrack> track;
        std::string title, artist, duration;
        bool skipping;
    } cases[] = {
        {"mixtape track", streamTrack("/media/tracks/1.mp3", 65), "", "Nova Reign", "1:05", true},
        {"co-artist", mixtapeTrackWithCoartist, "", "Nova Reign & Juno Vale", "1:23", true},
        {"single", single, "Copper Skies", "Lumen", "3:21", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->progressView()->positionLabel()->setText("1:11");
        player->loadTrackInDeck(c.track);
        EXPECT_EQ(controls().titleLabel()->text(), c.track->title().value_or(""));
        EXPECT_EQ(controls().artistLabel()->text(), c.artist);
        EXPECT_EQ(player->progressView()->durationLabel()->text(), c.duration);
        EXPECT_EQ(positionText(), "0:00");
        EXPECT_EQ(sliderValue(), 0.0);
        EXPECT_EQ(controls().previousButton()->isEnabled(), c.skipping);
        EXPECT_EQ(controls().nextButton()->isEnabled(), c.skipping);
        EXPECT_EQ(player->audioStreamer(), nullptr) << "showing starts nothing";
    }
}

TEST_F(PlayerEngineTest, ThePlayStateRunsAtMostOneTimerAndTurningItOffTwiceLeavesNone) {
    player->setIsPlaying(true);
    player->setIsPlaying(true);
    EXPECT_EQ(timers(), 1u);
    player->setIsPlaying(false);
    player->setIsPlaying(false);
    EXPECT_EQ(timers(), 0u);
    EXPECT_EQ(player->trackPositionTimer(), nullptr);
    EXPECT_FALSE(player->isPlaying());

    // Buffering turns the play state off; the stream playing again turns it on. The service holds
    // back after 100 kB until the test lets it go on: played on by the clock, the stream runs dry
    // there at the latest, and stays so while the main thread sees the buffering. (Data that comes
    // slowly may run it dry earlier too, and it plays again when enough has come.)
    const auto& tone = mediatest::tone("long", longTone());
    play(servedTrack({tone.bytes, std::nullopt, 100000, kHeldBack}, 40));
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    ASSERT_TRUE(playUntil([&] { return player->isTrackLoading(); }, 30));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(timers(), 0u);
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(playAndPauseEnabled());
    ASSERT_TRUE(runUntil([&] {
        endHoldBackUnderWay();
        return isLoaded();
    }));
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(timers(), 1u);
}

TEST_F(PlayerEngineTest, WithoutATrackStartingOnlyTearsDownAndTogglingDoesNothing) {
    // After a stream has played, the track is cleared, as at the end of a list.
    play(servedTrack({mediatest::tone("long", longTone()).bytes}, 40));
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    started = 0;
    player->setTrack(nullptr);
    player->beginPlayingCurrentTrack();
    EXPECT_EQ(started, 0);
    EXPECT_EQ(player->audioStreamer(), nullptr);
    EXPECT_EQ(player->audioPlayer(), nullptr);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(timers(), 0u);
    EXPECT_FALSE(overlayShown());

    const auto requests = service()->requestsTo(path).size();
    player->togglePlayPause();
    core::NotificationCenter::defaultCenter().post(ORVApplicationDidReceivePlayPauseTrackNotification);
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->audioStreamer(), nullptr);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(service()->requestsTo(path).size(), requests) << "nothing is fetched";
}

TEST_F(PlayerEngineTest, TheRemoteControlNotificationsReachThePlayer) {
    const auto file = mediatest::toneFile("file-five", tonemp3::steadyTone(5.0));
    play(fileTrack(file, 5));
    auto& center = core::NotificationCenter::defaultCenter();
    center.post(ORVApplicationDidReceivePlayPauseTrackNotification);
    EXPECT_FALSE(player->isPlaying());
    center.post(ORVApplicationDidReceiveNextTrackNotification);
    center.post(ORVApplicationDidReceivePreviousTrackNotification);
    EXPECT_EQ(player->nextCalls, 1);
    EXPECT_EQ(player->previousCalls, 1);
    EXPECT_TRUE(ui::Application::sharedApplication().isReceivingRemoteControlEvents());
}

// ---------------------------------------------------------------------------------------------
// The screen: its views and its appearance.

TEST_F(PlayerEngineTest, TheScreenStacksTheCoverStripAndControlsAndPlaysWhenItHasAppeared) {
    const auto& root = player->view();
    EXPECT_EQ(root->bounds(), (ui::Rect{0, 0, 320, 548})) << "the application frame below the status bar";
    EXPECT_EQ(player->controlsView()->frame(), (ui::Rect{0, 408, 320, 140})) << "on no navigation stack";
    EXPECT_EQ(player->progressView()->frame(), (ui::Rect{0, 378, 320, 30}));
    EXPECT_EQ(player->progressView()->backgroundColor(), ui::Color::redColor());
    EXPECT_EQ(player->albumArtView()->frame(), (ui::Rect{0, 0, 320, 378}));
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[0], player->albumArtView());
    EXPECT_EQ(root->subviews()[1], player->controlsView());
    EXPECT_EQ(root->subviews()[2], player->progressView()) << "the strip in front";

    const auto file = mediatest::toneFile("file-five", tonemp3::steadyTone(5.0));
    auto track = fileTrack(file, 5);
    player->setTrack(track);
    player->setShouldPlayOnAppear(true);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(player);
    window->makeKeyAndVisible();
    EXPECT_EQ(controls().titleLabel()->text(), *track->title()) << "shown when about to appear";
    EXPECT_FALSE(player->shouldPlayOnAppear());
    ASSERT_TRUE(player->audioPlayer()) << "started once it has appeared";
    EXPECT_EQ(started, 1);

    // The pause and play buttons toggle.
    controls().pauseButton()->sendActionsForControlEvents(ui::ControlEvents::touchUpInside);
    EXPECT_FALSE(player->isPlaying());
    controls().playButton()->sendActionsForControlEvents(ui::ControlEvents::touchUpInside);
    EXPECT_TRUE(player->isPlaying());
    window->setRootViewController(nullptr);
    ui::Application::sharedApplication().resetToDefaults();
}

TEST_F(PlayerEngineTest, RendersTheScreenLoadingAStreamAndThenPlayingIt) {
    const auto& tone = mediatest::tone("long", longTone());
    auto track = servedTrack({tone.bytes}, 40);
    track->mixtape()->setIdentifier(101); // a mixtape of the sample catalogue, whose cover the service draws
    service()->setOverride(path, tools::Override{.delay = std::chrono::milliseconds(300)});
    player->setTrack(track);
    player->setShouldPlayOnAppear(true);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(player);
    window->makeKeyAndVisible();
    ASSERT_TRUE(player->isTrackLoading());

    const auto render = [&](const char* name) {
        auto image = window->snapshotImage(2.0);
        if (auto folder = testsupport::renderOutputFolder()) {
            image->writePNG(*folder / name);
        }
        return image;
    };
    // The cover's middle: under the dark overlay while loading.
    const auto loading = render("player-loading.png");
    const auto middle = loading->pixelAt(320, 398);
    EXPECT_LT(middle.red + middle.green + middle.blue, 3 * 60) << "the overlay darkens the cover";

    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    ASSERT_TRUE(runUntil([&] { return player->albumArtView()->coverImageView()->image() != nullptr; }));
    playFor(3.0);
    const auto playing = render("player-playing.png");
    EXPECT_EQ(positionText(), "0:03");
    EXPECT_TRUE(pauseShown());
    EXPECT_FALSE(overlayShown());
    ASSERT_TRUE(playing);
    window->setRootViewController(nullptr);
    ui::Application::sharedApplication().resetToDefaults();
}

TEST_F(PlayerEngineTest, AGonePlayerLeavesNoRegistrationOrPlayer) {
    const auto before = core::NotificationCenter::defaultCenter().observerCount(
        media::AudioStreamerStatusChangedNotification);
    play(servedTrack({mediatest::tone("long", longTone()).bytes}, 40));
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    std::weak_ptr<media::AudioStreamer> streamer = player->audioStreamer();
    player.reset();
    EXPECT_TRUE(streamer.expired()) << "stopped and released with the player";
    EXPECT_EQ(core::NotificationCenter::defaultCenter().observerCount(
                  media::AudioStreamerStatusChangedNotification),
              before - 1);
    EXPECT_EQ(timers(), 0u);
    core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
}

} // namespace
