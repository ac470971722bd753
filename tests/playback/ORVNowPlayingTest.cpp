// The Now Playing screen on the real pieces: streams from the local catalogue service over HTTPS
// with real MP3 data, downloaded tracks from real files, every player's audio on the test output
// that plays by the run loop's manual clock, navigation stacks in a window.

#include "playback/ORVPlayerPresentation.h"
#include "playback/ORVPlayerViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "media/MediaTestSupport.h"
#include "playback/ORVPlayerProgressView.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/TempDir.h"
#include "tools/CatalogueService.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Slider.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using State = media::AudioStreamerState;

const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// A navigation stack that records the animation flag of each push and pop it is asked for.
class RecordingNavigationController : public ui::NavigationController {
  public:
    using ui::NavigationController::NavigationController;
    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override {
        calls.push_back(animated ? "push animated" : "push");
        ui::NavigationController::pushViewController(std::move(controller), animated);
    }
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override {
        calls.push_back(animated ? "pop animated" : "pop");
        return ui::NavigationController::popViewControllerAnimated(animated);
    }
    std::vector<std::string> calls;
};

// 40 s at 128 kbps: long enough to play on and seek in.
tonemp3::ToneOptions longTone() {
    tonemp3::ToneOptions o;
    o.segments = {{30.0, 440.0}, {10.0, 880.0}};
    return o;
}

class NowPlayingTest : public mediatest::ManualClockTest {
  protected:
    static constexpr std::int64_t kFramesPerStep = 11025; // a quarter second at 44.1 kHz

    void SetUp() override {
        ManualClockTest::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        player = ORVPlayerViewController::create();
    }
    void TearDown() override {
        if (window) {
            window->setRootViewController(nullptr);
        }
        player.reset();
        ui::AlertView::resetForTesting();
        ui::Application::sharedApplication().resetToDefaults();
        core::Platform::resetToDefaults();
        ManualClockTest::TearDown();
    }

    static std::shared_ptr<ORVMixtape> mixtape(const std::string& title) {
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(990000 + ++tracks_);
        mixtape->setTitle(title);
        auto artist = ORVArtist::create();
        artist->setName("Nova Reign");
        mixtape->setArtist(artist);
        return mixtape;
    }
    static std::shared_ptr<ORVTrack> addTrack(const std::shared_ptr<ORVMixtape>& mixtape,
                                              std::optional<net::URL> url, std::int32_t duration) {
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(880000 + ++tracks_);
        track->setTitle("Track " + std::to_string(tracks_));
        track->setDuration(duration);
        track->setPlayURL(std::move(url));
        auto list = mixtape->tracks();
        list.push_back(track);
        mixtape->setTracks(list);
        return track;
    }
    // A stream of a fresh path on the local service, of a mixtape of its own.
    std::shared_ptr<ORVTrack> servedTrack(const std::string& toneName = "long") {
        path = "/media/tracks/" + std::to_string(700000 + ++tracks_) + ".mp3";
        service()->setAudio(path, {mediatest::tone(toneName, longTone()).bytes});
        return addTrack(mixtape("Night Drive"), net::URL::parse(service()->baseURL() + path), 40);
    }

    // Moves the clock on in quarter seconds, each time waiting until the quarter has been played.
    void playFor(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            const auto before = listener_->framesHeard();
            clock_->advance(core::Duration(0.25));
            runUntil(
                [&] { return listener_->framesHeard() >= before + kFramesPerStep || !somethingPlays(); });
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.02));
        }
    }
    bool somethingPlays() const {
        const auto& s = player->audioStreamer();
        const bool streaming = s && (s->state() == State::playing || s->state() == State::flushingEOF ||
                                     s->state() == State::waitingForQueueToStart);
        return streaming || (player->audioPlayer() && player->audioPlayer()->isPlaying());
    }
    bool isLoaded() const { return !player->isTrackLoading(); }
    // Lets the running slide end.
    void finishSlides() {
        clock_->advance(core::Duration(ui::NavigationController::kTransitionDuration + 0.05));
    }
    std::string positionText() const { return player->progressView()->positionLabel()->text(); }
    double sliderValue() const { return player->progressView()->progressSlider()->value(); }

    // Two section stacks in a window, under a tab bar.
    void showTwoStacks() {
        first = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        second = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({first, second});
        window = std::make_shared<ui::Window>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
    }

    static int tracks_;
    std::shared_ptr<ORVPlayerViewController> player;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<RecordingNavigationController> first;
    std::shared_ptr<RecordingNavigationController> second;
    std::string path;
};

int NowPlayingTest::tracks_ = 0;

// ---------------------------------------------------------------------------------------------
// Presenting the one player.

TEST_F(NowPlayingTest, EachRowPreparesThePlayerByItsRule) {
    const struct {
        const char* name;
        ORVPlayerPresenter presenter;
        bool shufflingBefore;
        bool shufflingAfter;
        bool hidesBottomBar;
    } cases[] = {
        {"mixtape row", ORVPlayerPresenter::mixtapeTrackRow, true, false, true},
        {"single row", ORVPlayerPresenter::singleRow, true, false, false},
        {"library shuffle row", ORVPlayerPresenter::libraryShuffleRow, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player = ORVPlayerViewController::create();
        player->setShufflingLibrary(c.shufflingBefore);
        auto stack = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        auto track = addTrack(mixtape("Row"), std::nullopt, 10);
        ORVPresentPlayer(player, *stack, c.presenter, track);
        EXPECT_EQ(player->track(), track);
        EXPECT_TRUE(player->shouldPlayOnAppear());
        EXPECT_EQ(player->shufflingLibrary(), c.shufflingAfter);
        EXPECT_EQ(player->hidesBottomBarWhenPushed(), c.hidesBottomBar);
        EXPECT_EQ(stack->topViewController(), player);
        EXPECT_EQ(stack->calls, (std::vector<std::string>{"push animated"}));
    }
}

TEST_F(NowPlayingTest, ARowTakesThePlayerOffTheOtherStackAndTheBarShowsItAgainPlayingOn) {
    showTwoStacks();
    auto firstTrack = servedTrack();
    ORVPresentPlayer(player, *first, ORVPlayerPresenter::mixtapeTrackRow, firstTrack);
    finishSlides();
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    ASSERT_EQ(first->topViewController(), player);

    // A mixtape row on the other section's stack.
    tabs->setSelectedIndex(1);
    first->calls.clear();
    auto track = servedTrack();
    ORVPresentPlayer(player, *second, ORVPlayerPresenter::mixtapeTrackRow, track);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"pop"})) << "popped there without animation";
    EXPECT_EQ(first->viewControllers().size(), 1u);
    EXPECT_EQ(second->calls, (std::vector<std::string>{"push animated"}));
    EXPECT_TRUE(second->isTransitioning()) << "the push slides";
    EXPECT_TRUE(player->hidesBottomBarWhenPushed());
    EXPECT_EQ(player->track(), track);
    finishSlides();
    EXPECT_EQ(second->topViewController(), player);
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    playFor(4.0);
    const auto streamer = player->audioStreamer();
    ASSERT_TRUE(streamer);
    EXPECT_EQ(service()->requestsTo(path).size(), 1u);

    // Back on the first section, away from the player; then a tap on the now-playing bar there.
    second->popViewControllerAnimated(false);
    tabs->setSelectedIndex(0);
    playFor(2.0);
    second->calls.clear();
    first->calls.clear();
    ORVPresentPlayer(player, *first, ORVPlayerPresenter::nowPlayingBar);
    EXPECT_TRUE(second->calls.empty()) << "the player was on no stack";
    EXPECT_EQ(first->calls, (std::vector<std::string>{"push animated"}));
    EXPECT_EQ(positionText(), "0:06") << "the playing position when it is about to appear";
    EXPECT_NEAR(sliderValue(), 6.0, 0.3);
    finishSlides();
    playFor(1.0);
    EXPECT_EQ(player->audioStreamer(), streamer) << "the same stream player plays on";
    EXPECT_TRUE(streamer->isPlaying());
    EXPECT_EQ(player->track(), track);
    EXPECT_EQ(service()->requestsTo(path).size(), 1u) << "not started again";
}

} // namespace
