// The section navigation stack with its now-playing bar, on the real pieces: the shared player
// playing generated MP3 files on the test output that plays by the run loop's manual clock (so
// the started notification is the player's own), the cover store in a test home, table screens
// answering the bar's hooks, real windows, taps through the touch driver, and the rendered stack
// with the filled bar and the player's push half way.

#include "shell/ORVNavigationController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "media/MediaTestSupport.h"
#include "playback/ORVPlayerPresentation.h"
#include "playback/ORVPlayerViewController.h"
#include "shell/ORVNowPlayingBarView.h"
#include "shell/ORVTableViewController.h"
#include "shell/ORVViewController.h"
#include "support/PixelChecks.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BitmapContext.h"
#include "ui/Device.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/NavigationBar.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ui::Rect;
using Pixel = ui::Image::Pixel;

// The reference for bare table background in the rendered checks: text ink is found as what
// differs from it.
const Pixel kWhite{255, 255, 255, 255};
// The colour coverImage() paints, as bytes: 0.8 of 255 is 204. The two have to change together.
const Pixel kCoverGreen{0, 204, 0, 255};

// A table screen of numbered rows that records the bar's hooks it hears.
class SectionScreen : public ORVTableViewController {
  public:
    explicit SectionScreen(ui::TableViewStyle style) : ORVTableViewController(style) {}

    int numberOfRowsInSection(ui::TableView&, int) override { return 12; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& p) override {
        // A reused cell still carries its former row's text, so the text is set after this branch
        // for reused and new cells alike. Row 0 reads "Mixtape 1".
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "Row");
        }
        cell->textLabel()->setText("Mixtape " + std::to_string(p.row + 1));
        return cell;
    }

    // The margin is recorded and the hook run before the base class applies it, so a test can read
    // the stack's state at the moment the stack calls.
    void setTopMargin(double margin) override {
        margins.push_back(margin);
        if (onTopMargin) {
            onTopMargin();
        }
        ORVTableViewController::setTopMargin(margin);
    }
    void pushNowPlayingBarImage(std::shared_ptr<ui::Image> image) override {
        // The image is copied into the list before the parameter is moved on; in the other order
        // the record would hold an empty pointer.
        snapshots.push_back(image);
        ORVTableViewController::pushNowPlayingBarImage(std::move(image));
    }
    void viewWillAppear(bool animated) override {
        ++appearances;
        ORVTableViewController::viewWillAppear(animated);
    }
    // True while the base class holds a view for the snapshot. The snapshots list keeps its
    // entries after that view is taken away, so tests of removal have to ask here.
    bool showsSnapshot() const { return static_cast<bool>(nowPlayingBarImageView()); }

    // The whole history, not just the last value. Tests compare the full list, so an extra or a
    // lost call fails them even when the final margin is right.
    std::vector<double> margins;
    std::function<void()> onTopMargin;
    std::vector<std::shared_ptr<ui::Image>> snapshots;
    int appearances = 0;
};

// A grid screen: it answers the margin only.
class GridScreen : public ORVViewController {
  public:
    void setTopMargin(double margin) override { margins.push_back(margin); }
    std::vector<double> margins;
};

std::shared_ptr<SectionScreen> sectionScreen() {
    return ORVTableViewController::create<SectionScreen>(ui::TableViewStyle::plain);
}

// A 60 x 60 picture in one colour.
std::shared_ptr<ui::Image> coverImage() {
    // Scale 1.0 makes one point one pixel, whatever screen scale the fixture has set.
    ui::BitmapContext bitmap({60, 60}, 1.0);
    cairo_set_source_rgb(bitmap.context().cairo(), 0, 0.8, 0);
    cairo_paint(bitmap.context().cairo());
    return bitmap.image();
}

// The fixture joins a manual clock, a real window and the shared player. A test builds a stack,
// puts it in the window with show(), starts a track with playFrom() or start(), and then moves
// time by slide() or playFor(). Nothing slides or plays on by itself, so states in the middle of a
// transition can be checked at leisure.
class SectionStackTest : public mediatest::ManualClockTest {
  protected:
    // 44100 / 4 = 11025. playFor() moves the clock in the same quarter seconds, so the two values
    // belong together.
    static constexpr std::int64_t kFramesPerStep = 11025; // a quarter second at 44.1 kHz

    void SetUp() override {
        ManualClockTest::SetUp();
        core::Platform::setScreenScale(2.0);
        // Both observers are registered under this fixture, so one removeObserver(this) in
        // TearDown drops them. They make the counts of observers non-zero before a test creates
        // its first stack.
        core::NotificationCenter::defaultCenter().addObserver(
            this, ORVPlayerStartedPlayingTrackNotification, nullptr,
            [this](const core::Notification&) { ++started; });
        core::NotificationCenter::defaultCenter().addObserver(
            this, ORVPlayerFinishedPlayingAllTracksNotification, nullptr,
            [this](const core::Notification&) { ++finished; });
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // Goes first, so that stopping the player below no longer reaches the counting blocks.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        // The player is shared by the tests and would otherwise stay a child of this test's stack.
        // The pop has to come while the window still keeps that stack alive.
        if (auto* stack = player->navigationController()) {
            stack->popViewControllerAnimated(false);
        }
        window.reset();
        // Clearing the track comes before the begin call: with no track to play, that call stops
        // the old one instead of starting it again.
        player->setTrack(nullptr);
        player->beginPlayingCurrentTrack(); // tears the players down
        player->setShouldPlayOnAppear(false);
        // The cover loads that the player's album art started (or cancelled) end and deliver on
        // this thread, so none is left to the network thread when the process ends.
        core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.05));
        ui::AlertView::resetForTesting();
        // These objects live as long as the process. Without the resets a screen scale or
        // Foundation version set in one test would carry over into the next.
        ui::Application::sharedApplication().resetToDefaults();
        ui::Device::currentDevice().resetToDefaults();
        core::Platform::resetToDefaults();
        ManualClockTest::TearDown();
    }

    // The only track of a mixtape by the artist (none: no artist), played from a file of the
    // given length, with the mixtape's cover in the store unless told otherwise.
    std::shared_ptr<ORVTrack> mixtapeTrack(std::optional<std::string> artistName = "Nova Reign",
                                           bool storedCover = true, int seconds = 5) {
        auto mixtape = ORVMixtape::create();
        // The counter rises here and is read again for the track below, so the first pair is 4101
        // and 5101. Fresh identifiers keep a track without a stored cover from finding the cover
        // of an earlier one.
        mixtape->setIdentifier(4100 + ++tracks);
        mixtape->setTitle("Night Drive");
        // No value leaves the mixtape without an artist object, while an empty string gives it an
        // artist whose name is empty. The bar's tests cover both.
        if (artistName) {
            auto artist = ORVArtist::create();
            artist->setName(*artistName);
            mixtape->setArtist(artist);
        }
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(5100 + tracks);
        track->setTitle("Midnight Run");
        track->setDuration(seconds);
        track->setPlayURL(net::URL::fileURL(toneOf(seconds)));
        // A list of one: when this track ends there is no next one, which is what ends the
        // player's list.
        mixtape->setTracks(ORVTrackList{track});
        // The cover is stored under "mixtape-" and the identifier, for example "mixtape-4101",
        // before the track is handed out, so it is there when the track starts and the bar is
        // filled.
        if (storedCover) {
            ORVCachedImageController::cacheImage(coverImage(),
                                                 "mixtape-" + std::to_string(mixtape->identifier()));
        }
        return track;
    }
    // A single with the "artist_name" value as given (absent when none).
    std::shared_ptr<ORVTrack> single(const nlohmann::json& artistName, bool storedCover = true) {
        nlohmann::json json{{"id", 6100 + ++tracks}, {"title", "Solo Flight"}, {"duration", 5}};
        // A null argument leaves the key out altogether; an empty string is kept as a value. The
        // two are separate cases for the bar.
        if (!artistName.is_null()) {
            json["artist_name"] = artistName;
        }
        auto track = ORVSingle::create(json);
        track->setPlayURL(net::URL::fileURL(toneOf(5)));
        // Singles use their own prefix and the track's own identifier, for example "single-6101",
        // where a mixtape's track uses the identifier of its mixtape.
        if (storedCover) {
            ORVCachedImageController::cacheImage(coverImage(),
                                                 "single-" + std::to_string(track->identifier()));
        }
        return track;
    }
    static std::filesystem::path toneOf(int seconds) {
        // The name carries the length, so tones of different lengths never share a file name.
        return mediatest::toneFile("file-" + std::to_string(seconds), tonemp3::steadyTone(seconds));
    }
    // A one-second track: its end by itself ends the player's list.
    std::shared_ptr<ORVTrack> shortTrack() { return mixtapeTrack("Nova Reign", true, 1); }

    // Shows the stack in the window, as the menu does, and lets its layout pass run.
    void show(const std::shared_ptr<ORVNavigationController>& stack) {
        window->setRootViewController(stack);
        settleLayout();
    }
    void settleLayout() {
        // One turn of the run loop comes first, so that what it delivers is already in place when
        // the layout is forced.
        core::RunLoop::main().runOnce();
        window->layoutIfNeeded();
    }
    // Lets a push or pop slide run to its end.
    void slide() {
        // The extra 0.05 s puts the clock clearly past the end of the slide, not exactly on it.
        clock_->advance(core::Duration(ui::NavigationController::kTransitionDuration + 0.05));
        settleLayout();
    }
    // A track row's presentation on the stack: the player pushed, the track started once shown.
    void playFrom(const std::shared_ptr<ORVNavigationController>& stack,
                  const std::shared_ptr<ORVTrack>& track) {
        ORVPresentPlayer(*stack, ORVPlayerPresenter::mixtapeTrackRow, track);
        // The track starts once the player has appeared, so without this wait a test would find
        // neither a started track nor a filled bar.
        slide();
    }
    // The three steps of every change of track, without showing the player.
    void start(const std::shared_ptr<ORVTrack>& track) {
        player->setTrack(track);
        player->loadTrackInDeck(track);
        player->beginPlayingCurrentTrack();
    }
    // Plays on until the player has ended its list (its track cleared, itself popped, then its
    // finished notification), for at most `limit` seconds of clock.
    bool playToTheEndOfTheList(double limit = 4) {
        // The count is compared with its value at entry, so an end heard earlier in the same test
        // is not taken for this one.
        const int before = finished;
        // With the default limit this is at most 16 steps of 0.25 s. A one-second track ends well
        // within them; a list that never ends makes the function return false instead of hanging.
        for (double t = 0; t < limit && finished == before; t += 0.25) {
            playFor(0.25);
        }
        return finished > before;
    }
    // Moves the clock on in quarter seconds, waiting each time until the output has played them.
    void playFor(double seconds) {
        // The small allowance keeps rounding from adding a step: for 1.0 the loop runs at 0, 0.25,
        // 0.5 and 0.75, four steps in all.
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            // Read before the clock moves, since frames heard during the advance count towards
            // this step.
            const auto before = listener_->framesHeard();
            clock_->advance(core::Duration(0.25));
            // The output may hear the frames later than the clock moves, hence the wait. The other
            // two conditions end it when the track stops or the player is torn down within the
            // step, because the missing frames would then never come.
            runUntil([&] {
                return listener_->framesHeard() >= before + kFramesPerStep || !player->audioPlayer() ||
                       !player->audioPlayer()->isPlaying();
            });
        }
    }
    void tapBar() {
        ui::TouchDriver driver(*window, clock_);
        // The middle of the bar where it lies from iOS 7 on: x is half of 320, and y is 64 + 40 /
        // 2 = 84. The bar has to be visible, so tests check that before they tap.
        driver.tap({160, 84});
    }
    static bool barIsTopSubview(ORVNavigationController& stack) {
        // Subviews are ordered from back to front, so the last one is drawn over the others.
        const auto& subviews = stack.view()->subviews();
        return !subviews.empty() && subviews.back() == stack.nowPlayingBar();
    }

    // Declared first, so the test home exists before the shared player is asked for below, and
    // goes away after the window and the other members.
    testsupport::TempHome home;
    // A reference to the one shared player, not a player for each test. What a test does to it
    // lasts until TearDown undoes it.
    const std::shared_ptr<ORVPlayerViewController>& player = ORVPlayerViewController::sharedPlayer();
    std::shared_ptr<ui::Window> window;
    int started = 0;
    int finished = 0;
    int tracks = 0;
};

TEST_F(SectionStackTest, CreateGivesItsOwnDelegateAHiddenBarOutsideAnyViewAndTwoObservations) {
    auto& center = core::NotificationCenter::defaultCenter();
    // Only the difference matters: the fixture itself already observes both names.
    const auto startedBefore = center.observerCount(ORVPlayerStartedPlayingTrackNotification);
    const auto finishedBefore = center.observerCount(ORVPlayerFinishedPlayingAllTracksNotification);
    auto stack = ORVNavigationController::create(sectionScreen());
    EXPECT_EQ(stack->delegate().get(), static_cast<ui::NavigationControllerDelegate*>(stack.get()));
    ASSERT_TRUE(stack->nowPlayingBar());
    // This is the frame from creation. Layout moves the bar down to y 64 later, on iOS 7 and up.
    EXPECT_EQ(stack->nowPlayingBar()->frame(), Rect(0, 44, 320, 40));
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    EXPECT_EQ(stack->nowPlayingBar()->superview(), nullptr);
    EXPECT_FALSE(stack->navigationBar()->isTranslucent());
    EXPECT_FALSE(stack->shouldShowBar());
    EXPECT_EQ(center.observerCount(ORVPlayerStartedPlayingTrackNotification), startedBefore + 1);
    EXPECT_EQ(center.observerCount(ORVPlayerFinishedPlayingAllTracksNotification), finishedBefore + 1);
}

TEST_F(SectionStackTest, BeforeAnyTrackEveryWillShowGivesMarginZeroAndNoBar) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    show(stack);
    // Showing the stack for the first time counts as one will-show for its root, which is why the
    // lists in these tests begin with an entry from show().
    EXPECT_EQ(root->margins, (std::vector<double>{0}));

    auto grid = std::make_shared<GridScreen>();
    stack->pushViewController(grid, true);
    slide();
    EXPECT_EQ(grid->margins, (std::vector<double>{0}));
    // A screen without the hooks is skipped.
    stack->pushViewController(std::make_shared<ui::ViewController>(), false);
    stack->popViewControllerAnimated(false);
    // The second zero comes from popping the plain screen, which brings the grid back to the top.
    // The plain screen's own will-show left no trace.
    EXPECT_EQ(grid->margins, (std::vector<double>{0, 0}));
    stack->popViewControllerAnimated(true);
    slide();
    EXPECT_EQ(root->margins, (std::vector<double>{0, 0}));
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    EXPECT_EQ(stack->nowPlayingBar()->superview(), nullptr);
    // The window is 568 points high, and 64 go to the status and navigation bars: 568 - 64 = 504,
    // with nothing taken off for the bar.
    EXPECT_EQ(root->tableView()->frame(), Rect(0, 0, 320, 504));
}

TEST_F(SectionStackTest, ThePlayersFirstPushHandsTheScreenBelowASnapshotOfTheUnfilledBar) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    show(stack);
    playFrom(stack, mixtapeTrack());
    // The push comes before the track starts, so at this moment the bar has not been filled yet.
    // That order explains the empty picture checked below.
    ASSERT_EQ(root->snapshots.size(), 1u);
    const auto& snapshot = root->snapshots[0];
    // One pixel for each point, although the screen scale is 2.0. Pixel positions in a snapshot
    // can therefore be read as points of the bar.
    EXPECT_EQ(snapshot->pixelWidth(), 320);
    EXPECT_EQ(snapshot->pixelHeight(), 40);
    EXPECT_EQ(snapshot->pixelAt(20, 20).alpha, 0) << "the bar was hidden and empty";
    EXPECT_TRUE(root->showsSnapshot());
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    EXPECT_EQ(started, 1) << "the track started once the player had appeared";
    EXPECT_TRUE(stack->shouldShowBar());
    EXPECT_EQ(root->margins, (std::vector<double>{0})) << "the player screen gets no margin";
}

TEST_F(SectionStackTest, AfterAStartTheNextPopOrPushShowsTheFilledBarUnderTheNavigationBarWithMargin40) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    show(stack);
    playFrom(stack, mixtapeTrack());
    ASSERT_EQ(started, 1);
    const auto& bar = *stack->nowPlayingBar();
    EXPECT_TRUE(bar.isHidden()) << "the start shows nothing by itself";
    EXPECT_EQ(bar.titleLabel()->text(), "Midnight Run");
    EXPECT_EQ(bar.artistLabel()->text(), "Nova Reign");
    EXPECT_FALSE(bar.artistLabel()->isHidden());
    // With an artist to show, the title takes the upper part of the bar and this line the lower. A
    // bar without the line gives the title its full height.
    EXPECT_EQ(bar.artistLabel()->frame().y(), 21);
    EXPECT_TRUE(bar.coverImageView()->image());

    stack->popViewControllerAnimated(true);
    // These checks come before slide() on purpose: the snapshot, the margin and the bar are
    // settled when the pop begins, not when its animation ends.
    EXPECT_FALSE(root->showsSnapshot()) << "taken away at will-show";
    EXPECT_EQ(root->margins, (std::vector<double>{0, 40}));
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.superview(), stack->view().get());
    slide();
    // 20 points of status bar and 44 of navigation bar make 64.
    EXPECT_EQ(bar.frame(), Rect(0, 64, 320, 40));
    // The margin moves the table down by 40 and shortens it by the same amount: 504 - 40 = 464, so
    // its lower edge stays where it was.
    EXPECT_EQ(root->tableView()->frame(), Rect(0, 40, 320, 464));
    EXPECT_TRUE(barIsTopSubview(*stack));

    auto next = sectionScreen();
    stack->pushViewController(next, true);
    // The new screen's view joins the stack after the bar did, so the bar has to be brought to the
    // front again for the order checked below.
    slide();
    EXPECT_EQ(next->margins, (std::vector<double>{40}));
    EXPECT_FALSE(bar.isHidden());
    EXPECT_TRUE(barIsTopSubview(*stack)) << "above the screen shown later";
    EXPECT_EQ(bar.frame(), Rect(0, 64, 320, 40));
}

TEST_F(SectionStackTest, TheBarSitsUnderTheNavigationBarAndStatusBarFromIOS7OnAndWhereItWasMadeBefore) {
    struct Case {
        double foundationVersion;
        double barY;
    };
    for (const Case c : {Case{1047.2, 64}, Case{993.9, 44}}) {
        // Set before the stack is made, so that creation as well as layout runs under the version
        // of the case.
        core::Platform::setFoundationVersionNumber(c.foundationVersion);
        auto root = sectionScreen();
        auto stack = ORVNavigationController::create(root);
        show(stack);
        EXPECT_EQ(stack->nowPlayingBar()->frame(), Rect(0, c.barY, 320, 40)) << c.foundationVersion;
        // A screen's own layout pass, handed on to the stack, places the bar again.
        stack->nowPlayingBar()->setFrame({0, 300, 320, 40});
        root->view()->setNeedsLayout();
        settleLayout();
        // The bar was moved to y 300 by hand. Under 1047.2 the layout pass puts it back at 64;
        // under 993.9 layout leaves it alone and 300 remains.
        EXPECT_EQ(stack->nowPlayingBar()->frame(), Rect(0, c.foundationVersion > 994 ? 64 : 300, 320, 40));
    }
}

TEST_F(SectionStackTest, AfterTheFinishedNotificationAShownBarStaysUntilTheNextPushOrPop) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    auto otherRoot = sectionScreen();
    auto other = ORVNavigationController::create(otherRoot);
    show(stack);
    playFrom(stack, shortTrack());
    stack->popViewControllerAnimated(true);
    slide();
    ASSERT_FALSE(stack->nowPlayingBar()->isHidden());

    // The player, on another section's stack, ends its list there.
    ORVPresentPlayer(*other, ORVPlayerPresenter::nowPlayingBar);
    // The player can be in one stack at a time. Its end therefore pops the other stack, and this
    // one hears nothing but the notification.
    EXPECT_EQ(player->navigationController(), other.get());
    ASSERT_TRUE(playToTheEndOfTheList());
    EXPECT_EQ(other->viewControllers().size(), 1u) << "the player popped itself";
    // The notification reaches both stacks and clears the flag here, but a change of flag alone
    // does not touch the visible bar.
    EXPECT_FALSE(stack->shouldShowBar());
    EXPECT_FALSE(stack->nowPlayingBar()->isHidden()) << "no will-show here yet";
    EXPECT_TRUE(other->nowPlayingBar()->isHidden());
    EXPECT_EQ(otherRoot->margins.back(), 0);

    auto next = sectionScreen();
    stack->pushViewController(next, true);
    // Checked before the slide: the will-show of the push reads the cleared flag and hides the bar
    // at once.
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    EXPECT_EQ(next->margins, (std::vector<double>{0}));
    slide();
    stack->popViewControllerAnimated(true);
    slide();
    // One entry for each time the root came to the top: 0 on first show, 40 on the pop while the
    // track played, and 0 on the pop after the list had ended.
    EXPECT_EQ(root->margins, (std::vector<double>{0, 40, 0}));
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
}

TEST_F(SectionStackTest, TheEndOfAListPopHidesTheBarThoughShouldShowBarIsStillSet) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    show(stack);
    playFrom(stack, shortTrack());
    std::vector<bool> shouldShowAtMargin;
    // Installed after playFrom(), so the margin from the first show is not recorded and the list
    // holds the closing pop alone.
    root->onTopMargin = [&] { shouldShowAtMargin.push_back(stack->shouldShowBar()); };
    ASSERT_TRUE(playToTheEndOfTheList());
    // The pop's will-show came before the notification: the player had no track any more.
    EXPECT_EQ(shouldShowAtMargin, (std::vector<bool>{true}));
    // The pop gives 0 although the flag still reads true, so the margin cannot depend on the flag
    // alone: a player without a track also counts as nothing to show.
    EXPECT_EQ(root->margins, (std::vector<double>{0, 0}));
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    EXPECT_FALSE(root->showsSnapshot());
    slide();
    EXPECT_FALSE(stack->shouldShowBar());
    EXPECT_EQ(player->parentViewController(), nullptr);
}

TEST_F(SectionStackTest, ASectionShownAgainFromTheMenuKeepsItsBarAsItWas) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    auto laterRoot = sectionScreen();
    auto later = ORVNavigationController::create(laterRoot);
    show(later); // shown once before any track: its root heard its will-show then
    show(stack);
    playFrom(stack, mixtapeTrack());
    stack->popViewControllerAnimated(true);
    slide();
    ASSERT_FALSE(stack->nowPlayingBar()->isHidden());

    show(later);
    EXPECT_EQ(laterRoot->margins, (std::vector<double>{0})) << "the top did not change: no will-show";
    EXPECT_TRUE(later->nowPlayingBar()->isHidden()) << "appearing only adds the bar";
    EXPECT_EQ(later->nowPlayingBar()->superview(), later->view().get());
    // The root appeared again, yet its list of margins did not grow. Appearing and will-show are
    // separate events, and the margin belongs to the second.
    EXPECT_EQ(laterRoot->appearances, 2);

    show(stack);
    EXPECT_EQ(root->margins, (std::vector<double>{0, 40}));
    EXPECT_FALSE(stack->nowPlayingBar()->isHidden());
    EXPECT_EQ(root->tableView()->frame(), Rect(0, 40, 320, 464));
}

TEST_F(SectionStackTest, TappingTheBarMovesThePlayerFromAnotherStackWithoutRestartingTheTrack) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    auto otherRoot = sectionScreen();
    auto other = ORVNavigationController::create(otherRoot);
    show(other);
    playFrom(other, mixtapeTrack());
    ASSERT_TRUE(otherRoot->showsSnapshot());
    playFor(1.0);
    // Kept to be compared after the tap. The same object means the track was not loaded anew,
    // which the position alone would not prove.
    const auto audio = player->audioPlayer();
    ASSERT_TRUE(audio && audio->isPlaying());
    const double position = audio->currentTime();
    // A full second was played; the bound leaves a tenth for output that lags behind the clock.
    EXPECT_GE(position, 0.9);

    show(stack); // its first appearance: the bar shows over its root
    ASSERT_FALSE(stack->nowPlayingBar()->isHidden());
    tapBar();

    // Popped there without animation: its new top lost its snapshot and shows its bar.
    EXPECT_EQ(other->viewControllers().size(), 1u);
    EXPECT_FALSE(otherRoot->showsSnapshot());
    EXPECT_FALSE(other->nowPlayingBar()->isHidden());
    EXPECT_EQ(otherRoot->margins.back(), 40);
    // Pushed here with animation: this bar hidden, a snapshot of it to the screen below.
    EXPECT_EQ(player->navigationController(), stack.get());
    EXPECT_TRUE(stack->isTransitioning());
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    ASSERT_EQ(root->snapshots.size(), 1u);
    // In the bar's own coordinates the cover spans 5 to 35 both ways, so (20, 20) is its middle.
    // Here the bar was filled before the push, unlike on a first one.
    EXPECT_TRUE(testsupport::isNear(root->snapshots[0]->pixelAt(20, 20), kCoverGreen, 4));
    slide();

    // The same track plays on from where it was.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(player->audioPlayer(), audio);
    // Not strictly greater, as slide() moves the clock without waiting for the output. The strict
    // comparison follows after playFor(), which does wait.
    EXPECT_GE(audio->currentTime(), position);
    playFor(0.5);
    EXPECT_GT(audio->currentTime(), position);
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(SectionStackTest, ABarStillShownAfterTheFinishedNotificationBringsUpThePlayerWithoutATrack) {
    auto root = sectionScreen();
    auto stack = ORVNavigationController::create(root);
    show(stack);
    playFrom(stack, shortTrack());
    stack->popViewControllerAnimated(true);
    slide();
    // The list ends while the player is on no stack: nothing in this one changes.
    ASSERT_TRUE(playToTheEndOfTheList());
    ASSERT_EQ(player->track(), nullptr);
    ASSERT_FALSE(stack->shouldShowBar());
    ASSERT_FALSE(stack->nowPlayingBar()->isHidden());

    // The tap still works because the bar is visible, though the flag is cleared and there is no
    // track to bring along.
    tapBar();
    slide();
    EXPECT_EQ(stack->topViewController(), player);
    EXPECT_EQ(player->track(), nullptr);
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    stack->popViewControllerAnimated(true);
    slide();
    EXPECT_EQ(root->margins.back(), 0);
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
}

TEST_F(SectionStackTest, TheBarIsFilledFromEachStartedTrackWithAbsentValuesLeftEmpty) {
    struct Case {
        const char* name;
        // A function, not a finished track, so each track and its cover are made in turn inside
        // the loop, just before they are started.
        std::function<std::shared_ptr<ORVTrack>()> track;
        std::string title;
        std::string artist;
        bool artistLine;
        bool cover;
    };
    // The order matters too: one bar serves the whole table, and cases without a cover follow
    // cases with one, so a picture left over from the previous track would fail them. An empty
    // artist hides the line for a single but not for a mixtape's track.
    const Case cases[] = {
        {"mixtape track", [this] { return mixtapeTrack(); }, "Midnight Run", "Nova Reign", true, true},
        {"empty artist name", [this] { return mixtapeTrack(""); }, "Midnight Run", "", true, true},
        {"mixtape without artist", [this] { return mixtapeTrack(std::nullopt); }, "Midnight Run", "", true,
         true},
        {"cover not stored", [this] { return mixtapeTrack("Nova Reign", false); }, "Midnight Run",
         "Nova Reign", true, false},
        {"single's cover not stored", [this] { return single("Ada Vale", false); }, "Solo Flight", "Ada Vale",
         true, false},
        {"single with artist", [this] { return single("Ada Vale"); }, "Solo Flight", "Ada Vale", true, true},
        {"single with empty artist", [this] { return single(""); }, "Solo Flight", "", false, true},
        {"single without artist", [this] { return single(nullptr, false); }, "Solo Flight", "", false, false},
    };
    // This stack is never put in a window. The bar is filled by the started notification alone,
    // without any push, pop or layout.
    auto stack = ORVNavigationController::create(sectionScreen());
    const auto& bar = *stack->nowPlayingBar();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.track());
        EXPECT_TRUE(stack->shouldShowBar());
        EXPECT_EQ(bar.titleLabel()->text(), c.title);
        EXPECT_EQ(bar.artistLabel()->text(), c.artist);
        EXPECT_EQ(!bar.artistLabel()->isHidden(), c.artistLine);
        // With the artist line the title is 22 high; without it the title takes all 40 points of
        // the bar's height.
        EXPECT_EQ(bar.titleLabel()->frame(), c.artistLine ? Rect(45, 1, 240, 22) : Rect(45, 0, 240, 40));
        EXPECT_EQ(static_cast<bool>(bar.coverImageView()->image()), c.cover);
    }
}

TEST_F(SectionStackTest, AStackThatHasGoneIsGoneFromTheNotificationCenter) {
    auto& center = core::NotificationCenter::defaultCenter();
    const auto startedBefore = center.observerCount(ORVPlayerStartedPlayingTrackNotification);
    const auto finishedBefore = center.observerCount(ORVPlayerFinishedPlayingAllTracksNotification);
    auto stack = ORVNavigationController::create(sectionScreen());
    show(stack);
    playFrom(stack, mixtapeTrack());
    stack->popViewControllerAnimated(false);
    // A copy of the pointer, so the bar outlives its stack and can be asked for its superview
    // afterwards.
    const auto bar = stack->nowPlayingBar();
    ASSERT_EQ(bar->superview(), stack->view().get());

    std::weak_ptr<ORVNavigationController> gone = stack;
    // The window holds the stack as its root and has to let go first, or the reset below would not
    // destroy it.
    window->setRootViewController(nullptr);
    stack.reset();
    // Also shows that neither the observations nor the stack being its own delegate keeps it
    // alive.
    ASSERT_TRUE(gone.expired());
    EXPECT_EQ(bar->superview(), nullptr);
    EXPECT_EQ(center.observerCount(ORVPlayerStartedPlayingTrackNotification), startedBefore);
    EXPECT_EQ(center.observerCount(ORVPlayerFinishedPlayingAllTracksNotification), finishedBefore);

    start(mixtapeTrack()); // a later start reaches no one of it
    // One start from playFrom() and one from the line above. The fixture's own observer still
    // counts, so the notification really was posted.
    EXPECT_EQ(started, 2);
    center.post(ORVPlayerFinishedPlayingAllTracksNotification);
}

TEST_F(SectionStackTest, RendersTheStackWithTheFilledBarAndThePlayersPushHalfWay) {
    const auto save = [](const ui::Image& image, const std::string& name) {
        // Pictures are written only when an output folder is given; the checks below read the
        // image in memory either way.
        if (auto folder = testsupport::renderOutputFolder()) {
            image.writePNG(*folder / name);
        }
    };
    auto root = sectionScreen();
    root->setTitle("Mixtapes");
    auto stack = ORVNavigationController::create(root);
    show(stack);
    playFrom(stack, mixtapeTrack());
    stack->popViewControllerAnimated(false);
    settleLayout();

    auto shot = window->snapshotImage(2.0);
    // 320 x 568 points at scale 2. Positions in this picture are points doubled, so (20, 84) is
    // pixel (40, 168).
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    save(*shot, "section-stack-now-playing-bar.png");
    // The cover inside (5, 69)-(35, 99), the bar's background at (300, 84), and the table's first
    // row only below y 104.
    for (const auto& p : {ui::Point{6, 70}, ui::Point{20, 84}, ui::Point{34, 98}}) {
        EXPECT_TRUE(testsupport::isNear(shot->pixelAt(int(p.x * 2), int(p.y * 2)), kCoverGreen, 6)) << p.x;
    }
    const auto background = ui::Image::imageNamed(ORVNowPlayingBarView::kBackgroundImageName);
    // The same spot in two pictures: the bar's top is at pixel 64 * 2 = 128, so row 168 of the
    // window is row 40 of the background image.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(600, 168), background->pixelAt(600, 40), 6));
    // The box starts at the bar's lower edge, 104 * 2 = 208, so text hidden behind the bar cannot
    // be taken for the first row's.
    const auto firstRow = testsupport::inkBounds(*shot, kWhite, 60, testsupport::PixelBox{0, 208, 640, 296});
    ASSERT_TRUE(firstRow) << "the first row's text";
    EXPECT_GE(firstRow->y0, 208);
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(600, 212), kWhite, 2)) << "the row's white under the bar";
    // The box follows the title's frame: x from 45 * 2 = 90 to 285 * 2 = 570, y from 65 * 2 = 130
    // to just inside its lower edge.
    const auto title = testsupport::inkBounds(*shot, background->pixelAt(600, 40), 80,
                                              testsupport::PixelBox{90, 130, 570, 172});
    EXPECT_TRUE(title) << "the title's white text";

    // The bar's tap: the player's push, half way.
    tapBar();
    ASSERT_TRUE(stack->isTransitioning());
    clock_->advance(core::Duration(ui::NavigationController::kTransitionDuration / 2));
    shot = window->snapshotImage(2.0);
    save(*shot, "section-stack-player-push.png");
    EXPECT_TRUE(stack->nowPlayingBar()->isHidden());
    // The presentation frame gives the position on the way; the plain frame would not show where
    // the slide stands now.
    const double rootX = root->view()->presentationFrame().x();
    const double playerX = player->view()->presentationFrame().x();
    EXPECT_LT(rootX, -20) << "the screen below moves aside";
    // Halfway across 320 points is 160. The wide range allows for an eased animation without
    // fixing its curve.
    EXPECT_GT(playerX, 100);
    EXPECT_LT(playerX, 220);
    // The snapshot moves with the screen below: its background left of the player's view, its
    // cover gone with it; the player's view from its left edge on.
    // (The bar's point (200, 36), clear of its texts, lies left of the player's view.)
    ASSERT_LT(rootX + 200, playerX);
    ASSERT_EQ(root->snapshots.size(), 2u) << "the first push's and this one's";
    // The point keeps its place in the bar while the screen moves, so rootX is added to x alone.
    // The bar starts at 64, which makes the row (64 + 36) * 2 = 200.
    const Pixel shown = shot->pixelAt(int((rootX + 200) * 2), (64 + 36) * 2);
    EXPECT_TRUE(testsupport::isNear(shown, root->snapshots.back()->pixelAt(200, 36), 8))
        << int(shown.red) << "," << int(shown.green) << "," << int(shown.blue);
    EXPECT_FALSE(
        testsupport::isNear(shot->pixelAt(int(playerX * 2) + 20, 168), background->pixelAt(600, 40), 8));
    // Ends the push, so TearDown pops the player from a stack that is at rest.
    slide();
}

} // namespace
