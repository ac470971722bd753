// The Now Playing screen on the real pieces: streams from the local catalogue service over HTTPS
// with real MP3 data, downloaded tracks from real files, every player's audio on the test output
// that plays by the run loop's manual clock, navigation stacks in a window.

#include "playback/ORVPlayerPresentation.h"
#include "playback/ORVPlayerViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/ExtendedAttributes.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "library/ORVMixtapeTrackDownloadViewController.h"
#include "library/ORVTrackDownloadController.h"
#include "media/MediaTestSupport.h"
#include "playback/ORVPlayerAlbumArtView.h"
#include "playback/ORVPlayerControlsView.h"
#include "playback/ORVPlayerProgressView.h"
#include "services/ComposeViewController.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/RecordingOpener.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Slider.h"
#include "ui/TabBarController.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using State = media::AudioStreamerState;

// Set up while the program's statics are initialised, ahead of the tests; SetUp then checks that
// there is a service to talk to.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// A navigation stack that records the animation flag of each push and pop it is asked for.
class RecordingNavigationController : public ui::NavigationController {
  public:
    using ui::NavigationController::NavigationController;
    // The call is noted before it is carried out, so the list keeps the order of the requests even
    // if carrying one out leads to another.
    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override {
        calls.push_back(animated ? "push animated" : "push");
        ui::NavigationController::pushViewController(std::move(controller), animated);
    }
    // Notes the request itself, whether or not a controller comes off the stack.
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override {
        calls.push_back(animated ? "pop animated" : "pop");
        return ui::NavigationController::popViewControllerAnimated(animated);
    }
    // Grows until a test clears it. The root controller handed to the constructor leaves no entry,
    // because overrides are not reached while the base class is being constructed; a stack's first
    // entry is therefore its first real push or pop.
    std::vector<std::string> calls;
};

// A player whose picked tracks go to a download queue of the test's own.
class DownloadingPlayer : public ORVPlayerViewController {
  public:
    // Dereferences without a check, so the queue has to be set before the player asks for it.
    // SetUp does that for the fixture's player; a test that makes further players and wants to
    // download with them must do the same.
    ORVTrackDownloadController& trackDownloader() override { return *downloader; }
    std::unique_ptr<ORVTrackDownloadController> downloader;
};

using Sheet = std::vector<std::string>;
using services::ComposeViewController;

// 40 s at 128 kbps: long enough to play on and seek in.
tonemp3::ToneOptions longTone() {
    // The two segments add up to the 40 s that servedTrack() gives as the track's duration.
    tonemp3::ToneOptions o;
    o.segments = {{30.0, 440.0}, {10.0, 880.0}};
    return o;
}

// Holds one player and the helpers that drive it. Time moves only as the tests push the manual
// clock on: playFor() for audio, finishSlides() and the tap helpers for animations. A test puts
// the player on screen with showPlayer(), or calls showTwoStacks() and presents it itself; the
// helpers that tap or look at presented screens work on stack and window, so they need
// showPlayer() first.
class NowPlayingTest : public mediatest::ManualClockTest {
  protected:
    // 44100 frames a second divided by four; it has to match the 0.25 s that playFor() advances
    // the clock by.
    static constexpr std::int64_t kFramesPerStep = 11025; // a quarter second at 44.1 kHz

    // The base class comes first, as it provides the clock and listener. The player is made new
    // for each test and gets its download queue before anything can be picked.
    void SetUp() override {
        ManualClockTest::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        player = ORVPlayerViewController::create<DownloadingPlayer>();
        player->downloader = std::make_unique<ORVTrackDownloadController>(library);
    }
    // Takes things down from the outside in: the window lets go of its controllers, then the test
    // drops its player, and the base class ends last. The sheet, alert, application and platform
    // state belongs to the whole process and would otherwise leak into the next test.
    void TearDown() override {
        service()->endWaits(); // a hold-back that a failed test left under way
        if (window) {
            window->setRootViewController(nullptr);
        }
        player.reset();
        ui::ActionSheet::resetForTesting();
        ui::AlertView::resetForTesting();
        ui::Application::sharedApplication().resetToDefaults();
        core::Platform::resetToDefaults();
        ManualClockTest::TearDown();
    }

    // The identifier comes from the shared counter, so no two mixtapes of a run have the same one.
    // Tests build image cache keys and thumbnail file names from it, and a repeated number would
    // let them find an earlier test's picture.
    static std::shared_ptr<ORVMixtape> mixtape(const std::string& title) {
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(990000 + ++tracks_);
        mixtape->setTitle(title);
        auto artist = ORVArtist::create();
        artist->setName("Nova Reign");
        mixtape->setArtist(artist);
        return mixtape;
    }
    // Adds the track at the end of the mixtape's list. The list is copied, extended and set again,
    // since changing the copy alone would leave the mixtape as it was. A url of nullopt makes a
    // track with nothing to play.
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
        // Also leaves the new path in the fixture, so after two calls path names the second track
        // only. The counter moves three times here: starting from 0, the path gets 700001, the
        // mixtape 990002 and the track 880003.
        path = "/media/tracks/" + std::to_string(700000 + ++tracks_) + ".mp3";
        service()->setAudio(path, {mediatest::tone(toneName, longTone()).bytes});
        return addTrack(mixtape("Night Drive"), net::URL::parse(service()->baseURL() + path), 40);
    }

    // Moves the clock on in quarter seconds, each time waiting until the quarter has been played.
    void playFor(double seconds) {
        // The small margin keeps a rounding error from adding a step. For 4.0 s the loop makes 16
        // steps, which is 176400 frames.
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            // Has to be read before the clock moves, or frames of this very quarter could already
            // be counted in it and the wait would ask for too many.
            const auto before = listener_->framesHeard();
            clock_->advance(core::Duration(0.25));
            // The second condition ends the wait when the audio stops, because the listener would
            // then never reach the wanted count.
            runUntil(
                [&] { return listener_->framesHeard() >= before + kFramesPerStep || !somethingPlays(); });
            // The condition never holds, so the loop runs for its full 0.02 s and can deliver what
            // the step has set off before the next one begins.
            core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.02));
        }
    }
    // A streamed track plays through audioStreamer(), a file through audioPlayer(), so both are
    // asked. A stream that waits for its queue to start or flushes its last data counts as
    // playing; otherwise playFor() would move on without waiting for that audio.
    bool somethingPlays() const {
        const auto& s = player->audioStreamer();
        const bool streaming = s && (s->state() == State::playing || s->state() == State::flushingEOF ||
                                     s->state() == State::waitingForQueueToStart);
        return streaming || (player->audioPlayer() && player->audioPlayer()->isPlaying());
    }
    bool isLoaded() const { return !player->isTrackLoading(); }
    // Lets the running slide end.
    void finishSlides() {
        // The extra 0.05 s takes the clock past the end of the animation rather than exactly onto
        // it.
        clock_->advance(core::Duration(ui::NavigationController::kTransitionDuration + 0.05));
    }
    std::string positionText() const { return player->progressView()->positionLabel()->text(); }
    // Cuts the fraction off instead of rounding, as the label is expected to: 83.9 gives 83 whole
    // seconds and so "1:23".
    static std::string positionTextFor(double seconds) {
        const int whole = static_cast<int>(seconds);
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
        return text;
    }
    double sliderValue() const { return player->progressView()->progressSlider()->value(); }

    // Two section stacks in a window, under a tab bar.
    void showTwoStacks() {
        // Only builds the stacks. The player is on neither of them until a test presents it.
        first = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        second = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({first, second});
        window = std::make_shared<ui::Window>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
    }

    // Static, so the numbers keep rising from test to test. Mixtapes, tracks, singles and audio
    // paths all draw from it, which is why their numbers have gaps.
    static int tracks_;
    // One stack in a window, its bar opaque, showing the player with the track (not started).
    void showPlayer(const std::shared_ptr<ORVTrack>& track) {
        // Each call builds a new stack and window, so tests that loop over cases can call it once
        // per case. The track is set beforehand and not passed to ORVPresentPlayer; to have it
        // start, a test sets shouldPlayOnAppear first or calls beginPlayingCurrentTrack()
        // afterwards.
        stack = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        stack->navigationBar()->setTranslucent(false);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(stack);
        window->makeKeyAndVisible();
        player->setTrack(track);
        ORVPresentPlayer(player, *stack, ORVPlayerPresenter::nowPlayingBar);
        finishSlides();
        core::RunLoop::main().runOnce();
    }
    void tapAt(const std::shared_ptr<ui::View>& view) {
        // A failed assertion leaves only this helper, and the calling test runs on. Tests
        // therefore check the outcome of a tap themselves.
        ASSERT_TRUE(view);
        // Taps the middle of the view in window coordinates, which is what a null target view
        // stands for. The touch goes in through the window, not straight to the view.
        ui::TouchDriver(*window, clock_).tap(view->convertRectToView(view->bounds(), nullptr).center());
    }
    // A tap on the bar's action button; the sheet has then risen.
    void tapActionButton() {
        tapAt(stack->navigationBar()->rightButton());
        clock_->advance(core::Duration(ui::ActionSheet::kAnimationDuration + 0.05));
    }
    // Gives an empty list when no sheet is up, so a case that expects no sheet simply compares
    // with {}.
    static Sheet sheetButtons() {
        const auto sheet = ui::ActionSheet::visibleActionSheet();
        return sheet ? sheet->buttonTitles() : Sheet{};
    }
    // Beyond the tap it waits out a presentation, so whatever the button opens is fully up when
    // the call returns. The index counts in the order of buttonTitles(), with 0 for the first.
    void tapSheetButton(int index) {
        const auto sheet = ui::ActionSheet::visibleActionSheet();
        ASSERT_TRUE(sheet);
        tapAt(sheet->buttonAtIndex(index));
        clock_->advance(core::Duration(ui::ViewController::kPresentationDuration + 0.05));
    }
    // A borrowed pointer, good only while the controller stays presented; fetch it again after
    // dismissing.
    ui::ViewController* presented() const { return stack->presentedViewController(); }
    // Null when nothing is presented and also when it is some other screen, so a null result alone
    // does not prove that the stack is bare.
    ComposeViewController* presentedCompose() const {
        return dynamic_cast<ComposeViewController*>(presented());
    }
    // The picker is presented inside a navigation controller of its own, so that wrapper is looked
    // through to its top controller.
    ORVMixtapeTrackDownloadViewController* presentedPicker() const {
        auto* navigation = dynamic_cast<ui::NavigationController*>(presented());
        return navigation ? dynamic_cast<ORVMixtapeTrackDownloadViewController*>(
                                navigation->topViewController().get())
                          : nullptr;
    }
    // Goes without animation, so the clock need not move; one turn of the run loop handles what
    // the dismissal has queued.
    void dismissPresented() {
        stack->dismissViewControllerAnimated(false);
        core::RunLoop::main().runOnce();
    }

    // SetUp hands it to the player's download queue. Declared before player, it is destroyed after
    // it.
    ORVLibraryController library;
    std::shared_ptr<DownloadingPlayer> player;
    // Set by showPlayer() alone and null in tests that use showTwoStacks(), which fills tabs,
    // first and second instead.
    std::shared_ptr<RecordingNavigationController> stack;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<RecordingNavigationController> first;
    std::shared_ptr<RecordingNavigationController> second;
    // The most recently served audio path, which tests use to ask the service for the requests
    // made to it.
    std::string path;
};

int NowPlayingTest::tracks_ = 0;

// ---------------------------------------------------------------------------------------------
// Presenting the one player.

TEST_F(NowPlayingTest, EachRowPreparesThePlayerByItsRule) {
    // Each row starts from the opposite shuffling value, so a presenter that left the flag
    // untouched would fail. The two rows that name a track to play switch shuffling off, the
    // shuffle row switches it on.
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
        // Every case gets a player of its own, so flags set by the previous presenter cannot pass
        // for this one's work. The local stack hides the fixture's member of that name.
        player = ORVPlayerViewController::create<DownloadingPlayer>();
        player->setShufflingLibrary(c.shufflingBefore);
        auto stack = std::make_shared<RecordingNavigationController>(std::make_shared<ui::ViewController>());
        // Without a URL there is nothing to stream; the case is only about the flags and the push.
        auto track = addTrack(mixtape("Row"), std::nullopt, 10);
        ORVPresentPlayer(player, *stack, c.presenter, track);
        EXPECT_EQ(player->track(), track);
        EXPECT_TRUE(player->shouldPlayOnAppear());
        EXPECT_EQ(player->shufflingLibrary(), c.shufflingAfter);
        EXPECT_EQ(player->hidesBottomBarWhenPushed(), c.hidesBottomBar);
        EXPECT_EQ(stack->topViewController(), player);
        // Comparing the whole list also rules out an extra pop or a second push.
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
    // Forgets the player's first push, so that what follows can only come from the move to the
    // other stack.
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
    // path was overwritten by the second servedTrack(), so this counts requests for the track now
    // playing.
    EXPECT_EQ(service()->requestsTo(path).size(), 1u);

    // Back on the first section, away from the player; then a tap on the now-playing bar there.
    second->popViewControllerAnimated(false);
    tabs->setSelectedIndex(0);
    // The player is on no stack here and still has to play on: 4 s before and 2 s now make the
    // "0:06" expected below.
    playFor(2.0);
    second->calls.clear();
    first->calls.clear();
    ORVPresentPlayer(player, *first, ORVPlayerPresenter::nowPlayingBar);
    EXPECT_TRUE(second->calls.empty()) << "the player was on no stack";
    EXPECT_EQ(first->calls, (std::vector<std::string>{"push animated"}));
    // Read before the slide has ended, so the label and slider must be brought up to date on the
    // way in, not by a later tick.
    EXPECT_EQ(positionText(), "0:06") << "the playing position when it is about to appear";
    EXPECT_NEAR(sliderValue(), 6.0, 0.3);
    finishSlides();
    playFor(1.0);
    // The same object together with the single request below shows that presenting from the bar
    // neither rebuilt nor restarted the stream.
    EXPECT_EQ(player->audioStreamer(), streamer) << "the same stream player plays on";
    EXPECT_TRUE(streamer->isPlaying());
    EXPECT_EQ(player->track(), track);
    EXPECT_EQ(service()->requestsTo(path).size(), 1u) << "not started again";
}

// ---------------------------------------------------------------------------------------------
// The screen.

TEST_F(NowPlayingTest, UnderAnOpaqueBarTheScreenEndsAtTheBottomEdge) {
    showPlayer(servedTrack());
    EXPECT_EQ(player->title(), "Now Playing");
    const auto& item = player->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->systemItem(), ui::BarButtonSystemItem::action);
    EXPECT_EQ(player->view()->convertRectToView(player->view()->bounds(), nullptr),
              (ui::Rect{0, 64, 320, 504}));
    // Built on the 548 points of the application frame, 378 high; then the stack sizes the view
    // to the 504 points below the bar and the album art, flexible in height, follows.
    EXPECT_EQ(player->albumArtView()->frame(), (ui::Rect{0, 0, 320, 334}));
    // The three parts fill the view without a gap: 334 + 30 + 140 = 504, and with the 64 points
    // above the view that makes the 568 of the screen. The progress and control views keep their
    // heights, so the art alone gives up the 44 points from 378 to 334.
    EXPECT_EQ(player->progressView()->frame(), (ui::Rect{0, 334, 320, 30}));
    EXPECT_EQ(player->controlsView()->frame(), (ui::Rect{0, 364, 320, 140}));
    const auto& controls = player->controlsView();
    EXPECT_EQ(controls->convertRectToView(controls->bounds(), nullptr).maxY(), 568)
        << "the screen's bottom edge";
}

// ---------------------------------------------------------------------------------------------
// The action button, its sheet and the share texts.

std::shared_ptr<ui::Image> squareImage(const ui::Color& color) {
    ui::BitmapContext bitmap({60, 60}, 1.0);
    bitmap.context().fillRect({0, 0, 60, 60}, color);
    return bitmap.image();
}

TEST_F(NowPlayingTest, TheSheetOffersWhatTheTrackAllowsAndIndexZeroActsOnIt) {
    testsupport::RecordingOpener opener;
    const auto file = mediatest::toneFile("short", tonemp3::steadyTone(5.0));
    // unnamedSingle differs from single in its empty artist name, which must drop the "by" part of
    // the text as well.
    enum class Kind { downloaded, stream, single, unnamedSingle };
    const struct {
        const char* name;
        Kind kind;
        bool twitter;
        Sheet sheet;      // empty: no sheet
        std::string text; // of the tweet after index 0; empty: the picker opens instead
        bool image;
        bool url;
    } cases[] = {
        {"downloaded",
         Kind::downloaded,
         true,
         {"Share on Twitter", "Cancel"},
         "[MIXTAPE] Night Drive - Nova Reign via @Orvalo app.",
         true,
         false},
        {"stream",
         Kind::stream,
         true,
         {"Share on Twitter", "Download Mixtape", "Cancel"},
         "[MIXTAPE] Night Drive - Nova Reign via @Orvalo app.",
         false,
         true},
        {"single",
         Kind::single,
         true,
         {"Share on Twitter", "Cancel"},
         "#np Lights by Ana K with the @Orvalo app.",
         false,
         false},
        {"single without artist name",
         Kind::unnamedSingle,
         true,
         {"Share on Twitter", "Cancel"},
         "#np Lights with the @Orvalo app.",
         false,
         false},
        {"stream without Twitter", Kind::stream, false, {"Download Mixtape", "Cancel"}, "", false, false},
        {"downloaded without Twitter", Kind::downloaded, false, {}, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alerts are recorded for the whole process, so each case clears them to see only its own.
        ui::AlertView::resetForTesting();
        core::Platform::setTwitterAccountSetUp(c.twitter);
        std::shared_ptr<ORVTrack> track;
        switch (c.kind) {
        case Kind::downloaded:
            track = addTrack(mixtape("Night Drive"), net::URL::fileURL(file), 5);
            // Cached under the mixtape's key before the player is shown, so the art view can have
            // the cover by the time the tweet is composed. No other case stores one, which is why
            // only this tweet carries an image.
            ORVCachedImageController::cacheImage(squareImage(ui::Color::rgb(20, 160, 60)),
                                                 "mixtape-" + std::to_string(track->mixtape()->identifier()));
            break;
        case Kind::stream:
            track = servedTrack();
            // The link in the tweet is the mixtape's short URL, so only this kind sets one.
            track->mixtape()->setShortURL(net::URL::parse("http://orva.lo/x1"));
            break;
        case Kind::single:
        case Kind::unnamedSingle: {
            nlohmann::json attributes{
                {"id", 40000 + ++tracks_}, {"title", "Lights"}, {"play_url", "/media/s.mp3"}};
            // The name is present but empty, which is not the same input as a missing key.
            attributes["artist_name"] = c.kind == Kind::single ? nlohmann::json("Ana K") : nlohmann::json("");
            track = ORVSingle::create(attributes);
            break;
        }
        }
        showPlayer(track);
        tapActionButton();
        EXPECT_EQ(sheetButtons(), c.sheet);
        // Downloaded and without Twitter, the track leaves nothing to offer, and an alert takes
        // the sheet's place. With no Twitter but a mixtape to download, the sheet still comes and
        // the alert does not.
        if (c.sheet.empty()) {
            EXPECT_EQ(ui::AlertView::shownAlerts(),
                      (std::vector<ui::AlertRecord>{
                          {"", "Setup a Twitter account in the Settings app to share on Twitter.", {"Ok"}}}));
            continue;
        }
        EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
        // Index 0 is whatever the sheet shows first: sharing when Twitter is set up, otherwise the
        // download. An index tied to fixed actions would open the wrong screen in the stream case
        // without Twitter.
        tapSheetButton(0);
        if (c.text.empty()) {
            ASSERT_TRUE(presentedPicker()) << "index 0 was Download Mixtape";
            EXPECT_EQ(presentedPicker()->mixtape(), track->mixtape());
            EXPECT_EQ(presentedPicker()->delegate(), player);
            dismissPresented();
            continue;
        }
        const auto* compose = presentedCompose();
        ASSERT_TRUE(compose);
        EXPECT_EQ(compose->initialText(), c.text);
        if (c.image) {
            ASSERT_TRUE(compose->image());
            // Compares the pointers, so the tweet has to carry the very image the art view shows
            // and not an equal copy.
            EXPECT_EQ(compose->image(), player->albumArtView()->coverImageView()->image())
                << "the album art's";
        } else {
            EXPECT_FALSE(compose->image());
        }
        EXPECT_EQ(compose->url().has_value(), c.url);
        if (c.url) {
            EXPECT_EQ(compose->url()->absoluteString(), "http://orva.lo/x1");
        }
        dismissPresented();
    }
}

TEST_F(NowPlayingTest, TheSheetsAnswerIsTheButtonItShowedAtThatIndex) {
    const struct {
        const char* name;
        bool mixtapeHasTracks;
        bool twitterWhenTapped;
        Sheet sheet;
        bool pickerAfterIndexOne;
    } cases[] = {
        {"a stream of a mixtape without tracks: index 1 is Cancel",
         false,
         true,
         {"Share on Twitter", "Cancel"},
         false},
        {"Twitter gone meanwhile: index 1 is still Download Mixtape",
         true,
         false,
         {"Share on Twitter", "Download Mixtape", "Cancel"},
         true},
        {"Twitter as before", true, true, {"Share on Twitter", "Download Mixtape", "Cancel"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set up in every case while the sheet is being built; only the state at the time of the
        // tap differs.
        core::Platform::setTwitterAccountSetUp(true);
        auto track = servedTrack();
        if (!c.mixtapeHasTracks) {
            // addTrack() put the track into the mixtape's list. Emptying the list takes away
            // "Download Mixtape", and index 1 becomes "Cancel".
            track->mixtape()->setTracks({});
        }
        showPlayer(track);
        tapActionButton();
        EXPECT_EQ(sheetButtons(), c.sheet);
        // Changed while the sheet is up. If the answer were worked out anew from the current
        // state, "Download Mixtape" would move to index 0 and a tap on 1 would be taken for
        // "Cancel".
        core::Platform::setTwitterAccountSetUp(c.twitterWhenTapped);
        tapSheetButton(1);
        EXPECT_EQ(presentedPicker() != nullptr, c.pickerAfterIndexOne);
        EXPECT_EQ(presentedCompose(), nullptr);
        // After "Cancel" nothing is presented and there is nothing to dismiss.
        if (presented()) {
            dismissPresented();
        }
    }
}

TEST_F(NowPlayingTest, WithoutATrackTheActionButtonShowsNothing) {
    showPlayer(nullptr);
    tapActionButton();
    EXPECT_EQ(ui::ActionSheet::visibleActionSheet(), nullptr);
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
    // Asked again with Twitter off, because that is the state in which an empty sheet would
    // otherwise turn into the setup alert.
    core::Platform::setTwitterAccountSetUp(false);
    tapActionButton();
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty()) << "no setup alert either";
}

TEST_F(NowPlayingTest, AnArtistIsNamedByItsHandleWhenItHasOne) {
    // An empty, a null and a missing handle all fall back to the name. A stored handle is used as
    // it is, with no "@" put in front.
    const struct {
        const char* name;
        nlohmann::json artist;
        std::string named;
    } cases[] = {
        {"empty handle", {{"name", "Kay Dee"}, {"twitter", ""}}, "Kay Dee"},
        {"null handle", {{"name", "Kay Dee"}, {"twitter", nullptr}}, "Kay Dee"},
        {"no handle", {{"name", "Kay Dee"}}, "Kay Dee"},
        {"a handle, as stored", {{"name", "Kay Dee"}, {"twitter", "dj_k"}}, "dj_k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto artist = ORVArtist::create(c.artist);
        EXPECT_EQ(ORVPlayerViewController::handleOrNameOfArtist(artist.get()), c.named);
    }
}

TEST_F(NowPlayingTest, PostHandsTheOpenerTheEncodedTweetAsOneArgument) {
    testsupport::RecordingOpener opener;
    // The second title would create this file if a shell ever expanded it, so its absence at the
    // end is the proof.
    const auto marker = opener.folder() / "x";
    // An empty address means that the exact text is not compared. In the first, "&" within the
    // text has to become %26, since a bare one would end the text parameter; the only bare "&" is
    // the one that starts url.
    const struct {
        const char* name;
        std::string title;
        std::string address;
    } cases[] = {
        {"the issue's tweet", "Night & Day",
         "https://twitter.com/intent/"
         "tweet?text=%5BMIXTAPE%5D%20Night%20%26%20Day%20-%20dj_k%20%26%20Lee%20via%20%"
         "40Orvalo%20app.&url=http%3A%2F%2Forva.lo%2Fm%2F7"},
        {"a title that looks like a command", "$(touch " + marker.string() + ") \"q\" 'q'", ""},
    };
    std::size_t runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto track = servedTrack();
        const auto& m = track->mixtape();
        m->setTitle(c.title);
        m->setShortURL(net::URL::parse("http://orva.lo/m/7"));
        m->artist()->setTwitter("dj_k");
        auto coartist = ORVArtist::create();
        // With a second artist the text joins both by " & ", the first by its handle and this one,
        // having none, by its name.
        coartist->setName("Lee");
        m->setCoartist(coartist);
        showPlayer(track);
        tapActionButton();
        tapSheetButton(0);
        auto* compose = presentedCompose();
        ASSERT_TRUE(compose);
        EXPECT_EQ(compose->initialText(), "[MIXTAPE] " + c.title + " - dj_k & Lee via @Orvalo app.");
        tapAt(compose->postButton());
        // The opener keeps its runs across both cases, so the count to wait for rises by one with
        // each post.
        ASSERT_TRUE(opener.waitForRuns(++runs));
        clock_->advance(core::Duration(ui::ViewController::kPresentationDuration + 0.05));
        EXPECT_EQ(presented(), nullptr) << "the share sheet went away by itself";
        if (!c.address.empty()) {
            bool found = false;
            for (const auto& run : opener.runs()) {
                // A run equals the one-element list only if the address arrived whole; an address
                // split at "&" or a space would not match.
                found = found || run == std::vector<std::string>{c.address};
            }
            EXPECT_TRUE(found) << "exactly the intent address, as one argument";
        }
    }
    // Holds for the second title too, whose address is not compared above: its spaces and quotes
    // must not split the argument.
    for (const auto& run : opener.runs()) {
        EXPECT_EQ(run.size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "nothing in the title ran";
}

// ---------------------------------------------------------------------------------------------
// Seeking.

TEST_F(NowPlayingTest, LettingGoOutsideTheSliderDoesNotSeekAndTheNextTickPutsItBack) {
    const auto file = mediatest::toneFile("two-minutes", tonemp3::steadyTone(120.0));
    auto track = addTrack(mixtape("Night Drive"), net::URL::fileURL(file), 120);
    showPlayer(track);
    player->beginPlayingCurrentTrack();
    playFor(3.0);
    const auto& slider = player->progressView()->progressSlider();
    // A finger takes the thumb, drags it to the right, leaves the slider upwards and lets go.
    const ui::Rect thumb = slider->convertRectToView(
        slider->thumbRectForBounds(slider->bounds(), slider->trackRectForBounds(slider->bounds()),
                                   slider->value()),
        nullptr);
    ui::TouchDriver finger(*window, clock_);
    finger.touchDown(thumb.center());
    EXPECT_TRUE(player->isDraggingSeekSlider());
    // The drag takes 0.5 s of the same clock and the track plays on meanwhile.
    finger.moveTo({thumb.center().x + 120, thumb.center().y}, 0.5, 4);
    const double dragged = sliderValue();
    EXPECT_GT(dragged, 30.0);
    EXPECT_EQ(positionText(), positionTextFor(dragged)) << "the label follows the thumb";
    playFor(1.0);
    EXPECT_EQ(sliderValue(), dragged) << "ticks leave a dragged slider alone";
    // 250 points above the slider the release counts as outside. The playing time is then 3 + 0.5
    // + 1 + 0.5 = 5 s, the value checked after the lift.
    finger.moveTo({thumb.center().x + 120, thumb.center().y - 250}, 0.5, 4);
    finger.lift();
    EXPECT_FALSE(player->isDraggingSeekSlider());
    EXPECT_NEAR(player->audioPlayer()->currentTime(), 5.0, 0.3) << "no seek";
    playFor(1.0);
    EXPECT_EQ(positionText(), "0:06") << "the next tick puts the label back";
    EXPECT_NEAR(sliderValue(), 6.0, 0.3);

    // Touch down and let go inside: a file seeks to the whole second.
    slider->sendActionsForControlEvents(ui::ControlEvents::touchDown);
    // With 83.9 on the slider the narrow tolerance below tells 83 from 83.9. The events are sent
    // directly, so no thumb position has to be worked out.
    slider->setValue(83.9);
    slider->sendActionsForControlEvents(ui::ControlEvents::touchUpInside);
    EXPECT_FALSE(player->isDraggingSeekSlider());
    EXPECT_NEAR(player->audioPlayer()->currentTime(), 83.0, 0.05);
    playFor(1.0);
    EXPECT_NEAR(player->audioPlayer()->currentTime(), 84.0, 0.3) << "plays on from 83";
    EXPECT_EQ(positionText(), "1:24");
}

TEST_F(NowPlayingTest, AStreamIsAskedForTheExactTimeAndItsNextRequestCarriesThatRange) {
    // Served by hand and not through servedTrack(), whose 40 s of audio would end before the time
    // sought.
    path = "/media/tracks/" + std::to_string(700000 + ++tracks_) + ".mp3";
    const auto& tone = mediatest::tone("two-minutes", tonemp3::steadyTone(120.0));
    service()->setAudio(path, {tone.bytes});
    auto track = addTrack(mixtape("Night Drive"), net::URL::parse(service()->baseURL() + path), 120);
    showPlayer(track);
    player->beginPlayingCurrentTrack();
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    playFor(2.0);
    const auto streamer = player->audioStreamer();
    // The byte position can only be worked out once the stream knows where its audio data starts
    // and its bit rate, hence the 2 s of playing first.
    ASSERT_TRUE(streamer->dataOffset());
    ASSERT_GT(streamer->bitRate(), 0);
    const auto& slider = player->progressView()->progressSlider();
    slider->sendActionsForControlEvents(ui::ControlEvents::touchDown);
    slider->setValue(83.9);
    slider->sendActionsForControlEvents(ui::ControlEvents::touchUpInside);
    // A stream keeps the fraction that a file drops. At 128000 bits a second, 83.9 s lies 1342400
    // bytes after the start of the audio, while 83 s would lie at 1328000, so the request shows
    // which was used.
    const std::int64_t offset = *streamer->dataOffset() + std::llround(83.9 * streamer->bitRate() / 8.0);
    ASSERT_TRUE(advanceUntil([&] { return service()->requestsTo(path).size() >= 2; }, core::Duration(2)));
    const auto range = service()->requestsTo(path)[1].header("Range");
    ASSERT_TRUE(range);
    // Compares only up to the "-", leaving open whether the request also names an end. A header
    // without a "-" gives an empty text and fails.
    EXPECT_EQ(range->substr(0, range->find('-') + 1), "bytes=" + std::to_string(offset) + "-");
    // The new data starts at 83.9 s, so reaching 84 shows that playing went on from there.
    ASSERT_TRUE(advanceUntil([&] { return streamer->progress() >= 84.0; }, core::Duration(5)));
    EXPECT_EQ(player->audioStreamer(), streamer) << "the same stream player, sought";
}

// ---------------------------------------------------------------------------------------------
// Downloading the current mixtape.

TEST_F(NowPlayingTest, ThePickersAnswerQueuesTheTracksInOrderAndWritesThePickedMixtapesThumbnail) {
    // Without Twitter the sheet starts with "Download Mixtape", which makes it index 0.
    core::Platform::setTwitterAccountSetUp(false);
    auto picked = mixtape("Picked");
    std::vector<std::shared_ptr<ORVTrack>> tracks;
    for (int i = 0; i < 3; ++i) {
        path = "/media/tracks/" + std::to_string(700000 + ++tracks_) + ".mp3";
        service()->setAudio(path, {mediatest::tone("short", tonemp3::steadyTone(5.0)).bytes});
        tracks.push_back(addTrack(picked, net::URL::parse(service()->baseURL() + path), 5));
    }
    // The first download (the last track) is held back until the queue has been looked at.
    service()->setOverride(path, tools::Override{.delay = std::chrono::minutes(10)});
    // Only the picked mixtape gets a cached cover, the picture from which its thumbnail can be
    // written.
    ORVCachedImageController::cacheImage(squareImage(ui::Color::rgb(20, 160, 60)),
                                         "mixtape-" + std::to_string(picked->identifier()));
    showPlayer(tracks[0]);
    int finished = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, ORVPlayerFinishedPlayingAllTracksNotification,
                                                          nullptr,
                                                          [&](const core::Notification&) { ++finished; });
    tapActionButton();
    ASSERT_EQ(sheetButtons(), (Sheet{"Download Mixtape", "Cancel"}));
    tapSheetButton(0);
    auto* picker = presentedPicker();
    ASSERT_TRUE(picker);

    // Meanwhile the list moves on to another mixtape's track.
    auto other = servedTrack();
    // The player's current mixtape is no longer the picked one, so anything that read it at this
    // point would write the thumbnail under the wrong identifier.
    player->setTrack(other);
    // Differs from the order in the mixtape, so sorting or reversing the answer would show in the
    // queue.
    const std::vector<std::shared_ptr<ORVTrack>> chosen{tracks[2], tracks[0], tracks[1]};
    picker->setSelectedTracks(chosen);
    picker->downloadButtonTapped();
    clock_->advance(core::Duration(ui::ViewController::kPresentationDuration + 0.05));
    EXPECT_EQ(presented(), nullptr) << "dismissed";
    EXPECT_EQ(ui::AlertView::shownAlerts(),
              (std::vector<ui::AlertRecord>{{"Mixtape Downloading",
                                             "This mixtape has started downloading. Find it in your Library.",
                                             {"Ok"}}}));
    const auto thumbnail = filePathForFileInDocumentsDirectory(std::to_string(picked->identifier()) + ".png");
    EXPECT_TRUE(std::filesystem::exists(thumbnail)) << "the picked mixtape's";
    // The value 1 marks the file as excluded from backups.
    EXPECT_EQ(core::extendedAttribute(thumbnail, core::kBackupExclusionAttribute),
              std::optional<std::uint8_t>(1));
    EXPECT_FALSE(std::filesystem::exists(
        filePathForFileInDocumentsDirectory(std::to_string(other->mixtape()->identifier()) + ".png")));
    // All three are still queued because the service holds back tracks[2], the first to be
    // fetched.
    EXPECT_EQ(player->downloader->downloadQueue(), chosen) << "in the list's order";
    EXPECT_EQ(finished, 0) << "the track plays on and the bar stays";
    EXPECT_EQ(player->track(), other);
    // The observer counts in a local variable, so it is removed before that variable goes out of
    // scope.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // The held-back request may reach the service only while the loop runs, so the wait is ended
    // from inside the condition whenever one is under way. Running until the queue is empty keeps
    // downloads from going on into TearDown.
    ASSERT_TRUE(runUntil([&] {
        if (service()->waitsUnderWay() > 0) {
            service()->endWaits();
        }
        return player->downloader->downloadQueue().empty();
    }));
}

// ---------------------------------------------------------------------------------------------
// Rendered.

TEST_F(NowPlayingTest, RendersAStreamPlayingWithItsCoverThenTheSheetThenTheShareSheet) {
    testsupport::RecordingOpener opener;
    auto track = servedTrack();
    // Changed before the player is shown, so that the cover is asked for under this number.
    track->mixtape()->setIdentifier(101); // a mixtape of the sample catalogue, whose cover the service draws
    track->mixtape()->setShortURL(net::URL::parse("http://orva.lo/m/101"));
    // showPlayer() does not start the track by itself; with this flag the player does so when it
    // appears.
    player->setShouldPlayOnAppear(true);
    showPlayer(track);
    ASSERT_TRUE(runUntil([&] { return isLoaded(); }));
    // The cover arrives separately from the audio, so a loaded track does not mean that there is a
    // picture to compare yet.
    ASSERT_TRUE(runUntil([&] { return player->albumArtView()->coverImageView()->image() != nullptr; }));
    playFor(3.0);
    // Draws the window at two pixels a point, so 320 by 568 points become 640 by 1136 pixels, and
    // a point's coordinates are doubled to read its pixel. The picture is written to disk only
    // when an output folder is given.
    const auto render = [&](const char* name) {
        auto image = window->snapshotImage(2.0);
        if (auto folder = testsupport::renderOutputFolder()) {
            image->writePNG(*folder / name);
        }
        return image;
    };
    using testsupport::isNear;
    using Pixel = ui::Image::Pixel;
    const auto playing = render("now-playing-stream.png");
    EXPECT_EQ(playing->pixelWidth(), 640);
    EXPECT_EQ(playing->pixelHeight(), 1136);
    EXPECT_EQ(positionText(), "0:03");
    // The controls' panel reaches the bottom edge: its own background, as it draws alone.
    const auto panel = player->controlsView()->snapshotImage(2.0);
    // The panel is 140 high and starts at 568 - 140 = 428, so row 566 of the window is row 138 of
    // the panel drawn alone.
    EXPECT_TRUE(isNear(playing->pixelAt(20, 566 * 2), panel->pixelAt(20, (566 - 428) * 2), 2));
    EXPECT_TRUE(isNear(playing->pixelAt(480, 40 * 2), Pixel{247, 247, 247, 255}, 8)) << "the opaque bar";
    // Taken before the sheet rises, for comparison with the same pixel afterwards.
    const Pixel cover = playing->pixelAt(320, 200 * 2);

    tapActionButton();
    ASSERT_EQ(sheetButtons(), (Sheet{"Share on Twitter", "Download Mixtape", "Cancel"}));
    const auto sheet = render("now-playing-sheet.png");
    EXPECT_TRUE(isNear(sheet->pixelAt(40, 442 * 2), Pixel{247, 247, 247, 255}, 3)) << "a white button";
    EXPECT_TRUE(isNear(sheet->pixelAt(40, 538 * 2), Pixel{247, 247, 247, 255}, 3)) << "the cancel button";
    const Pixel dimmed = sheet->pixelAt(320, 200 * 2);
    // The layer above the cover leaves 60 percent of each colour: a channel of 200 comes out as
    // 120, give or take 3 for rounding.
    EXPECT_NEAR(dimmed.red, cover.red * 0.6, 3) << "the cover dimmed above the sheet";
    EXPECT_NEAR(dimmed.green, cover.green * 0.6, 3);
    EXPECT_NEAR(dimmed.blue, cover.blue * 0.6, 3);

    tapSheetButton(0);
    ASSERT_TRUE(presentedCompose());
    const auto share = render("now-playing-share.png");
    EXPECT_TRUE(isNear(share->pixelAt(40, 150 * 2), Pixel{247, 247, 247, 255}, 3))
        << "the share sheet's card";
    EXPECT_EQ(presentedCompose()->urlLabel()->text(), "http://orva.lo/m/101");
    dismissPresented();
}

} // namespace
