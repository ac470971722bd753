// The Singles screen in a navigation stack in a window, against the real local catalogue service
// serving generated singles: the loading and error covers, the rows and their layout, the covers
// stored for the bar and the player, the pull, reachability through the application delegate's
// monitor, the row tap that moves the shared player here, and the rendered screen.

#include "screens/ORVSinglesViewController.h"

#include "catalog/ORVCachedImageController.h"
#include "core/RunLoop.h"
#include "media/AudioOutput.h"
#include "media/TestAudioOutput.h"
#include "net/ImageLoader.h"
#include "net/ReachabilityMonitor.h"
#include "playback/ORVPlayerViewController.h"
#include "playback/ORVReachabilityProviding.h"
#include "screens/ORVSingleTableViewCell.h"
#include "shell/ORVNavigationController.h"
#include "shell/ORVNowPlayingBarView.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/ApplicationDelegate.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/RefreshControl.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::Rect;

// Initialised with the file's other statics, before any test runs, so the environment is installed
// by the time the first SetUp asks for the service.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

// Can be null, which SetUp checks with a fatal assertion; the test bodies and helpers then
// dereference it without a check of their own.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

constexpr const char* kSingles = "/api/v1/singles/new_releases";

// Gives the test a hand on the same monitor the screen finds through the application delegate, so
// a status forced here reaches the screen by its ordinary route.
class MonitoringDelegate : public ui::ApplicationDelegate, public ORVReachabilityProviding {
  public:
    const std::shared_ptr<net::ReachabilityMonitor>& reachability() const override { return monitor; }
    std::shared_ptr<net::ReachabilityMonitor> monitor =
        net::ReachabilityMonitor::reachabilityWithHostName("127.0.0.1");
};

// Each test prepares the service first, then calls show, because showing the screen sends the
// first request. The helpers after that either turn the real main run loop, for answers from the
// service, or advance the test clock, for touches and transitions.
class SinglesScreenTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        // When this fails, Google Test skips the test body but still calls TearDown, so everything
        // there must cope with members that were never set.
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // 35 singles are more than the 30 the screen asks for, so a full first page can be told
        // from the whole list. The one without an artist name turns up in row 0.
        service()->useGeneratedCatalogue({.singles = 35, .singlesWithoutArtistName = 1});
        // The image cache is shared by the process; emptied here and in TearDown, it can't hand
        // one test the covers another test loaded.
        net::ImageLoader::sharedImageCache().removeAllImages();
        delegate = std::make_shared<MonitoringDelegate>();
        // Must come before show, so that the delegate and its monitor are in place when the screen
        // is created.
        ui::Application::sharedApplication().setDelegate(delegate);
    }
    void TearDown() override {
        // Gives work still queued on the main run loop a chance to finish while the screen and its
        // window exist.
        settle(100ms);
        // Null when SetUp stopped early or the test never called show.
        if (window) {
            window->setRootViewController(nullptr);
        }
        // The window goes first and the delegate after the screen, so the monitor is still there
        // while the screen is being released.
        window.reset();
        navigation.reset();
        screen.reset();
        delegate.reset();
        net::ImageLoader::sharedImageCache().removeAllImages();
        UITestFixture::TearDown();
    }

    // In a plain stack with an opaque bar, or in the application's section stack.
    void show(bool sectionStack = false) {
        screen = ORVSinglesViewController::create();
        if (sectionStack) {
            navigation = ORVNavigationController::create(screen);
        } else {
            navigation = std::make_shared<ui::NavigationController>(screen);
        }
        navigation->navigationBar()->setTranslucent(false);
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    static void settle(std::chrono::milliseconds time) {
        // The condition is never true, so the loop runs for the full time. It suits checks that
        // something does not happen, where there is no event to wait for.
        core::RunLoop::main().runUntil([] { return false; }, time);
    }
    static bool waitFor(const std::function<bool()>& condition) {
        // Returns as soon as the condition holds, and false after 20 seconds, so the long limit
        // costs time only in a failing test. Callers wrap it in ASSERT_TRUE where later lines
        // depend on the result.
        return core::RunLoop::main().runUntil(condition, 20s);
    }
    bool waitForRows(std::size_t count) const {
        // Both parts matter: after a pull or a return online the table isn't in its loading state,
        // so only the count tells that the answer came.
        return waitFor(
            [&] { return screen->singles().size() == count && !screen->tableView()->isLoading(); });
    }
    void setReachable(bool reachable) const {
        // The tests check the screen right after this call without turning the run loop, so they
        // rely on the change being delivered before it returns.
        delegate->monitor->forceStatusForTesting(reachable ? net::NetworkStatus::reachableViaWiFi
                                                           : net::NetworkStatus::notReachable);
    }
    bool covered() const {
        auto& table = *screen->tableView();
        // The cover view exists even when it isn't shown; being a subview of the table is what
        // counts as covering.
        return table.coverView()->superview() == &table;
    }
    bool showsErrorCover() const {
        auto& table = *screen->tableView();
        // The cover alone isn't enough, since the loading state uses the same cover view. The
        // error picture must sit in it with the error text, and the table must report no content.
        return covered() && !table.hasContent() &&
               table.detailImageView()->superview() == table.coverView().get() &&
               table.detailImageView()->image() == ui::Image::imageNamed("error.png") &&
               table.detailLabel()->text() == ORVSinglesViewController::kErrorText;
    }
    void pullToRefresh() {
        ui::TouchDriver finger(*window, clock);
        // Starts in the middle of the 320 point width and below the navigation bar, which ends at
        // y 64, so the drag of 300 points falls on the table.
        finger.touchDown({160, 150});
        finger.moveTo({160, 450}, 0.25, 16);
        finger.lift();
        advance(0.5);
    }

    std::shared_ptr<MonitoringDelegate> delegate;
    std::shared_ptr<ORVSinglesViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(SinglesScreenTest, TheScreenIsTitledWithItsButtonsAndRefreshControl) {
    show();
    const auto& item = screen->navigationItem();
    EXPECT_EQ(item->title(), "Singles");
    ASSERT_TRUE(item->backBarButtonItem());
    EXPECT_EQ(item->backBarButtonItem()->title(), "Back");
    EXPECT_EQ(item->backBarButtonItem()->style(), ui::BarButtonItemStyle::bordered);
    ASSERT_TRUE(item->leftBarButtonItem());
    EXPECT_EQ(item->leftBarButtonItem()->image(), ui::Image::imageNamed("list.png"));
    ASSERT_TRUE(screen->refreshControl());
    EXPECT_EQ(screen->refreshControl()->superview(), screen->tableView().get());
    EXPECT_EQ(screen->refreshControl()->frame().size, (ui::Size{320, 60}));
}

TEST_F(SinglesScreenTest, TheLoadingCoverThenThirtyRowsWithSeparators) {
    show();
    // Checked before the test turns the run loop; later the answer may already have taken the
    // cover away.
    EXPECT_TRUE(screen->tableView()->isLoading());
    EXPECT_TRUE(covered());
    ASSERT_TRUE(waitForRows(30));
    EXPECT_FALSE(covered());
    const auto& table = *screen->tableView();
    EXPECT_EQ(table.separatorStyle(), ui::TableViewCellSeparatorStyle::singleLine);
    EXPECT_EQ(table.numberOfRowsInSection(0), 30);
    // Exactly one request: the remaining 5 of the 35 singles are not asked for by showing the
    // first page.
    ASSERT_EQ(service()->requestsTo(kSingles).size(), 1u);
    EXPECT_EQ(service()->requestsTo(kSingles)[0].query, "count=30&offset=0");

    window->layoutIfNeeded();
    const auto rows = table.visibleCells();
    // Fatal, because rows[0] and rows[1] are indexed below.
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0]->textLabel()->text(), "Single 1");
    EXPECT_EQ(rows[0]->detailTextLabel()->text(), "") << "a single without artist name";
    EXPECT_EQ(rows[1]->textLabel()->text(), "Single 2");
    EXPECT_EQ(rows[1]->detailTextLabel()->text(), "Singer 2");
    EXPECT_TRUE(dynamic_cast<ORVSingleTableViewCell*>(rows[1].get()));
    EXPECT_EQ(rows[1]->reuseIdentifier(), "Cell");
    EXPECT_EQ(rows[1]->imageView()->contentMode(), ui::ContentMode::scaleAspectFill);
    EXPECT_TRUE(rows[1]->imageView()->clipsToBounds());
    EXPECT_TRUE(rows[1]->textLabel()->adjustsFontSizeToFitWidth());
    EXPECT_EQ(rows[1]->textLabel()->minimumScaleFactor(), 0.8);
}

TEST_F(SinglesScreenTest, CoversFillASquareAsHighAsTheRowWithTheLabelsTenPointsRightAndAreStored) {
    show();
    ASSERT_TRUE(waitForRows(30));
    const auto& table = *screen->tableView();
    // Covers arrive separately from the list, so the rows being there doesn't mean their images
    // are. Each check lays the window out again before looking at the cells.
    ASSERT_TRUE(waitFor([&] {
        window->layoutIfNeeded();
        const auto rows = table.visibleCells();
        return !rows.empty() && rows[1]->imageView()->image() != nullptr;
    }));
    window->layoutIfNeeded();
    const auto row = table.visibleCells()[1];
    const double h = row->contentView()->bounds().height();
    // The cover takes the content height h for both sides, so both labels begin at h + 10 whatever
    // the row height is.
    EXPECT_EQ(row->imageView()->frame(), Rect(0, 0, h, h));
    EXPECT_EQ(row->textLabel()->frame().x(), h + 10);
    EXPECT_EQ(row->detailTextLabel()->frame().x(), h + 10);
    // The generated identifiers follow the position: row 1 is "Single 2" with 30002, as row 2 in
    // the tap test streams 30003.
    ASSERT_TRUE(ORVCachedImageController::cachedImageWithIdentifier("single-30002"))
        << "stored for the bar and the player";
    EXPECT_EQ(ORVCachedImageController::cachedImageWithIdentifier("single-30002")->pixelWidth(), 300);
}

TEST_F(SinglesScreenTest, AnEmptyAnswerShowsNoSeparatorsAndNoCover) {
    service()->useGeneratedCatalogue({});
    show();
    // The list is empty before the answer as well as after it, so the end of loading is the only
    // sign that the answer came.
    ASSERT_TRUE(waitFor([&] { return !screen->tableView()->isLoading(); }));
    EXPECT_TRUE(screen->singles().empty());
    EXPECT_FALSE(covered());
    EXPECT_EQ(screen->tableView()->separatorStyle(), ui::TableViewCellSeparatorStyle::none);
}

TEST_F(SinglesScreenTest, AFailedFirstPageShowsTheErrorCover) {
    // Set before show, so that the very first request fails.
    service()->setOverride(kSingles, {.status = 500});
    show();
    ASSERT_TRUE(waitFor([&] { return !screen->tableView()->isLoading(); }));
    EXPECT_TRUE(showsErrorCover());
    EXPECT_FALSE(screen->tableView()->loadingLabel()->superview()) << "the loading label went";
}

TEST_F(SinglesScreenTest, APullGivesExactlyTheServicePageWithoutCoverAndAFailedOneKeepsTheRows) {
    service()->useGeneratedCatalogue({.singles = 12});
    show();
    // Starting with 12 rows makes the result of the pull unambiguous: replacing them gives 30,
    // while adding to them would give 42.
    ASSERT_TRUE(waitForRows(12));
    service()->useGeneratedCatalogue({.singles = 35});
    pullToRefresh();
    EXPECT_TRUE(screen->refreshControl()->isRefreshing());
    EXPECT_FALSE(covered());
    ASSERT_TRUE(waitFor([&] { return !screen->refreshControl()->isRefreshing(); }));
    EXPECT_EQ(screen->singles().size(), 30u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 30);
    EXPECT_FALSE(covered());

    service()->setOverride(kSingles, {.status = 500});
    advance(1.0);
    pullToRefresh();
    // Counts the first load and the two pulls. Waiting for the third request first keeps the next
    // wait from passing merely because the second pull never started a refresh.
    ASSERT_TRUE(waitFor([&] { return service()->requestsTo(kSingles).size() == 3; }));
    ASSERT_TRUE(waitFor([&] { return !screen->refreshControl()->isRefreshing(); }));
    EXPECT_EQ(screen->singles().size(), 30u) << "the rows stay";
    EXPECT_FALSE(covered()) << "no cover, no message";
}

TEST_F(SinglesScreenTest, OfflineCoversTheRowsAndOnlineTakesTheCoverAwayWithoutARequest) {
    show();
    ASSERT_TRUE(waitForRows(30));
    // Puts the monitor in a known state first, so that the step to unreachable is certainly a
    // change.
    setReachable(true);
    setReachable(false);
    EXPECT_TRUE(showsErrorCover());
    EXPECT_EQ(screen->singles().size(), 30u);
    setReachable(true);
    EXPECT_FALSE(covered());
    // Leaves time for an unwanted request to reach the service before the count is checked; the
    // rows are already there, so it must stay at 1.
    settle(200ms);
    EXPECT_EQ(service()->requestsTo(kSingles).size(), 1u);
}

TEST_F(SinglesScreenTest, OnlineWithAnEmptyListAsksWithoutTheLoadingCover) {
    service()->setOverride(kSingles, {.status = 500});
    show();
    ASSERT_TRUE(waitFor([&] { return showsErrorCover(); }));
    // Removed before going online, since that change is what sends the second request, and it has
    // to succeed.
    service()->removeOverride(kSingles);
    setReachable(true);
    EXPECT_FALSE(screen->tableView()->isLoading());
    ASSERT_TRUE(waitForRows(30));
    // The failed first load and the one sent on coming online.
    EXPECT_EQ(service()->requestsTo(kSingles).size(), 2u);
    EXPECT_FALSE(covered());
}

TEST_F(SinglesScreenTest, ARowTapMovesTheSharedPlayerHereToPlayTheSingle) {
    // A local copy lets the factory capture the clock without capturing the fixture.
    auto clockForAudio = clock;
    media::AudioOutput::setFactory(
        [clockForAudio] { return std::make_unique<media::TestAudioOutput>(clockForAudio); });
    const auto& player = ORVPlayerViewController::sharedPlayer();
    auto elsewhere = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    // The shared player starts as the second controller of another stack, so the tap has to take
    // it out of there before pushing it here; one controller left shows that it did.
    elsewhere->pushViewController(player, false);

    show();
    ASSERT_TRUE(waitForRows(30));
    window->layoutIfNeeded();
    const auto row = screen->tableView()->visibleCells()[2];
    ui::TouchDriver finger(*window, clock);
    // The point is given in the row's coordinates, while the touch driver works on the window.
    finger.tap(row->convertPointToView({160, 20}, window.get()));
    EXPECT_EQ(elsewhere->viewControllers().size(), 1u) << "popped there";
    EXPECT_EQ(navigation->topViewController(), player);
    EXPECT_EQ(player->track(), screen->singles()[2]);
    EXPECT_FALSE(player->shufflingLibrary());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow()) << "deselected";
    // Goes just past the end of the push, since the player starts playing only once it has
    // appeared.
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    EXPECT_FALSE(player->shouldPlayOnAppear()) << "it started playing on appearing";
    // The stream is fetched from the real service, so this waits on the run loop rather than on
    // the test clock.
    EXPECT_TRUE(waitFor([] { return !service()->requestsTo("/media/singles/30003.mp3").empty(); }))
        << "the single's stream";

    // The player is shared and outlives this test, so it is left without a track and out of this
    // stack, and only then is the test's audio factory taken away.
    player->setTrack(nullptr);
    player->beginPlayingCurrentTrack();
    navigation->popViewControllerAnimated(false);
    media::AudioOutput::setFactory(nullptr);
}

TEST_F(SinglesScreenTest, RendersTheRowsWithTheirCovers) {
    show();
    ASSERT_TRUE(waitForRows(30));
    ASSERT_TRUE(waitFor([&] {
        window->layoutIfNeeded();
        const auto rows = screen->tableView()->visibleCells();
        // The minimum of 8 also keeps all_of from passing on an empty list of cells.
        return rows.size() >= 8 && std::all_of(rows.begin(), rows.end(), [](const auto& row) {
                   return row->imageView()->image() != nullptr;
               });
    }));
    window->layoutIfNeeded();
    // Two pixels per point, so the 320 point window gives 640 pixels, and the point coordinates
    // below are doubled.
    const auto shot = window->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        shot->writePNG(*folder / "singles.png");
    }
    ASSERT_EQ(shot->pixelWidth(), 640);
    const auto row = screen->tableView()->visibleCells()[0];
    const Rect frame = row->imageView()->convertRectToView(row->imageView()->bounds(), window.get());
    const ui::Image::Pixel white{255, 255, 255, 255};
    // The cover square at the row's left edge; the title to its right.
    EXPECT_EQ(frame.x(), 0);
    EXPECT_FALSE(testsupport::isNear(
        shot->pixelAt(static_cast<int>(frame.midX() * 2), static_cast<int>(frame.midY() * 2)), white, 10));
    // Looks for ink only to the right of the cover, within its height, kept 2 pixels off the
    // cover's right edge and the bottom so that neither is taken for the title.
    const auto title = testsupport::inkBounds(*shot, white, 60,
                                              testsupport::PixelBox{static_cast<int>(frame.maxX() * 2) + 2,
                                                                    static_cast<int>(frame.y() * 2), 640,
                                                                    static_cast<int>(frame.maxY() * 2) - 2});
    ASSERT_TRUE(title) << "the title";
    // With a cover ending at x 60, the title may begin at (60 + 10) * 2 - 2 = 138 pixels or later;
    // the 2 pixels allow for rounding.
    EXPECT_GE(title->x0, static_cast<int>((frame.maxX() + 10) * 2) - 2);
}

TEST_F(SinglesScreenTest, RendersUnderTheNowPlayingBarOfItsSectionStack) {
    auto clockForAudio = clock;
    // The tap below starts playback, so the test output is needed here too.
    media::AudioOutput::setFactory(
        [clockForAudio] { return std::make_unique<media::TestAudioOutput>(clockForAudio); });
    const auto& player = ORVPlayerViewController::sharedPlayer();
    show(true);
    // Valid only because show(true) created the application's own stack; the plain one has no such
    // bar.
    auto& stack = static_cast<ORVNavigationController&>(*navigation);
    ASSERT_TRUE(waitForRows(30));
    ASSERT_TRUE(waitFor([&] {
        window->layoutIfNeeded();
        const auto rows = screen->tableView()->visibleCells();
        return rows.size() >= 8 && std::all_of(rows.begin(), rows.end(), [](const auto& row) {
                   return row->imageView()->image() != nullptr;
               });
    }));
    // The covers are stored as they come, so the bar finds the single's. A row plays its single; back from
    // the player, the bar shows over the rows.
    ui::TouchDriver finger(*window, clock);
    finger.tap(screen->tableView()->visibleCells()[1]->convertPointToView({160, 20}, window.get()));
    // The push must be over before the player is popped again.
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    ASSERT_EQ(navigation->topViewController(), player);
    navigation->popViewControllerAnimated(false);
    core::RunLoop::main().runOnce();
    window->layoutIfNeeded();
    ASSERT_FALSE(stack.nowPlayingBar()->isHidden());
    // The screen makes room for exactly the height of the bar.
    EXPECT_EQ(screen->topMargin(), 40);
    window->layoutIfNeeded();
    const auto shot = window->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        shot->writePNG(*folder / "singles-now-playing-bar.png");
    }
    // The bar under the navigation bar (y 64 to 104), the first row from y 104 on.
    const auto barFrame =
        stack.nowPlayingBar()->convertRectToView(stack.nowPlayingBar()->bounds(), window.get());
    EXPECT_EQ(barFrame, Rect(0, 64, 320, 40));
    const auto firstRow = screen->tableView()->visibleCells()[0];
    const Rect rowFrame = firstRow->convertRectToView(firstRow->bounds(), window.get());
    EXPECT_EQ(rowFrame.y(), 104);
    const auto background = ui::Image::imageNamed(ORVNowPlayingBarView::kBackgroundImageName);
    // Pixel (600, 168) is point (300, 84), 20 points below the bar's top at 64. That matches pixel
    // (600, 40) of the background image at two pixels per point.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(600, 168), background->pixelAt(600, 40), 8)) << "the bar";
    const ui::Image::Pixel white{255, 255, 255, 255};
    // Pixel (40, 260) is point (20, 130), 26 points below the first row's top at 104 and near its
    // left edge, where the cover lies.
    EXPECT_FALSE(testsupport::isNear(shot->pixelAt(40, 2 * 130), white, 10)) << "the first row's cover";

    // The player has already been popped from this stack, so clearing its track is enough before
    // the factory goes.
    player->setTrack(nullptr);
    player->beginPlayingCurrentTrack();
    media::AudioOutput::setFactory(nullptr);
}

} // namespace
