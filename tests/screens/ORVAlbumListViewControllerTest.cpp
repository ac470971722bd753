// The mixtape grids in a navigation stack in a window, against the real local catalogue service
// serving generated catalogues: the layout, paging (with the overlapping pages that the feeds
// prevent), the footer, the refresh control pulled with the touch driver, reachability through
// the application delegate's monitor, the three feeds' own triggers, the release alert, the
// now-playing bar's hooks and the rendered screens.

#include "screens/ORVAlbumListViewController.h"

#include "core/DateFormatter.h"
#include "core/RunLoop.h"
#include "net/ImageLoader.h"
#include "net/ReachabilityMonitor.h"
#include "playback/ORVReachabilityProviding.h"
#include "screens/ORVAlbumCollectionViewCell.h"
#include "screens/ORVAlbumListFooterView.h"
#include "screens/ORVAlbumListViewLayout.h"
#include "screens/ORVMixtapeViewController.h"
#include "screens/ORVNewReleasesViewController.h"
#include "screens/ORVPopularViewController.h"
#include "screens/ORVUpcomingViewController.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/AlertView.h"
#include "ui/ApplicationDelegate.h"
#include "ui/BarButtonItem.h"
#include "ui/BitmapContext.h"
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

#include <charconv>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::Rect;

// Initialising this constant runs install() during static initialisation, so the environment is in
// place before gtest runs the tests that call service().
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install();

// Asks the environment at each call instead of keeping the pointer. SetUp has checked it for null
// by the time a test body dereferences it.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// Each path serves both as the key of an override and as the key for looking up recorded requests,
// so the two cannot drift apart within a test.
constexpr const char* kNewReleases = "/api/v1/mixtapes/new_releases";
constexpr const char* kUpcoming = "/api/v1/mixtapes/upcoming";
constexpr const char* kPopular = "/api/v1/mixtapes/popular";

// The application delegate as the screens see it: a reachability monitor whose status the test sets.
class MonitoringDelegate : public ui::ApplicationDelegate, public ORVReachabilityProviding {
  public:
    // The reference is to the member below, so it holds only as long as the delegate lives; the
    // fixture keeps the delegate until the screens have been let go.
    const std::shared_ptr<net::ReachabilityMonitor>& reachability() const override { return monitor; }
    // SetUp makes a new delegate for each test, so a status forced in one test does not carry over
    // to the next.
    std::shared_ptr<net::ReachabilityMonitor> monitor =
        net::ReachabilityMonitor::reachabilityWithHostName("127.0.0.1");
};

// The offsets of the recorded requests to a feed, in the order they arrived.
std::vector<int> offsetsAskedFor(const char* path) {
    // For the query "count=10&offset=20", find gives 9, the number starts 7 characters later at
    // 16, and from_chars reads 20. It stops at the first character that is not a digit, so a
    // parameter after the offset does no harm.
    std::vector<int> offsets;
    for (const auto& request : service()->requestsTo(path)) {
        const auto at = request.query.find("offset=");
        // -1 stands for a request without an offset or with one that is no number: from_chars
        // leaves the value alone when it fails.
        int value = -1;
        if (at != std::string::npos) {
            const char* start = request.query.c_str() + at + 7;
            std::from_chars(start, request.query.c_str() + request.query.size(), value);
        }
        // A request without an offset still takes its place in the list, so comparing the vectors
        // checks the number of requests as well as their offsets.
        offsets.push_back(value);
    }
    return offsets;
}

// A screen that counts its hooks (for the grid's own triggers and paging).
class CountingGrid : public ORVAlbumListViewController {
  public:
    using ORVAlbumListViewController::ORVAlbumListViewController;
    // The three overrides only count and do not call the base class. The list therefore stays what
    // the test sets with setMixtapes, and a trigger shows as a counter going up.
    void loadFirstBatch() override { ++firstBatches; }
    void loadNextBatch() override { ++nextBatches; }
    void refreshData() override { ++refreshes; }
    int firstBatches = 0;
    int nextBatches = 0;
    int refreshes = 0;
};

// Fixture for one screen at a time. SetUp prepares the service, the image cache and the delegate;
// show() then builds the screen, its stack and its window; the helpers act on whatever show() made
// last. A test that needs a special catalogue or an override for the first page must set it before
// show(), because the appearance may already send the request.
class AlbumGridTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        // A fatal failure here leaves SetUp, and gtest then skips the test body, so the tests need
        // no check of their own.
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // With pages of 10, the 25 new releases come as 10, 10 and 5, followed by an empty page.
        // Upcoming has 5 in all and fits on one page, the 3 dated ones first.
        service()->useGeneratedCatalogue(
            {.newReleases = 25, .upcomingWithDate = 3, .upcomingWithoutDate = 2});
        // The cache is shared by the whole process. Emptying it before and after each test keeps
        // covers loaded by one test from turning up in another.
        net::ImageLoader::sharedImageCache().removeAllImages();
        delegate = std::make_shared<MonitoringDelegate>();
        // This comes before show(), since the screens reach the monitor through the application's
        // delegate.
        ui::Application::sharedApplication().setDelegate(delegate);
    }
    void TearDown() override {
        service()->endWaits(); // a hold-back that a failed test left under way
        settle(100ms);         // late answers land on the screens of this test
        // A test that ended before show() has no window. Otherwise the screen is taken out of the
        // window while the stack and the delegate are still alive.
        if (window) {
            window->setRootViewController(nullptr);
        }
        window.reset();
        navigation.reset();
        grid.reset();
        // The delegate goes after the window, the stack and the screen, so the monitor is still
        // there while those are being released.
        delegate.reset();
        net::ImageLoader::sharedImageCache().removeAllImages();
        UITestFixture::TearDown();
    }

    // Shows the screen as the root of a navigation stack with an opaque bar, as the sections do.
    template <class Screen> std::shared_ptr<Screen> show() {
        // Each screen gets a layout of its own. The return value keeps the concrete type, which
        // tests need for the counters of CountingGrid; `grid` holds the same object as its base
        // class for the helpers. A second call replaces the screen, the stack and the window.
        auto screen = std::make_shared<Screen>(std::make_shared<ORVAlbumListViewLayout>());
        grid = screen;
        navigation = std::make_shared<ui::NavigationController>(screen);
        // Under the opaque bar the screen's view starts 64 points down the window and is 504 of
        // its 568 points high. A point in the grid therefore needs 64 added to its y to be found
        // in a window snapshot.
        navigation->navigationBar()->setTranslucent(false);
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Laying out at once lets a test read frames straight after show(), without running the
        // main loop.
        window->layoutIfNeeded();
        return screen;
    }

    // Runs the main loop until `condition` holds, ending the service's delays that are under way
    // whenever it looks again (every millisecond), for at most 20 s.
    static bool waitLettingDelaysEnd(const std::function<bool()>& condition) {
        // The limit is measured on the steady clock, so it is real time, whatever the fixture's
        // own clock says.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            // The condition is looked at before any delay is ended. When one answer fulfils it and
            // also sets off another request, the function returns with that new request still held
            // back; ending the delays first would release it too.
            if (core::RunLoop::main().runUntil(condition, 1ms)) {
                return true;
            }
            if (service()->waitsUnderWay() > 0) {
                service()->endWaits();
            }
        }
        return false;
    }
    // The condition never holds, so the loop runs for the whole time. Tests use this to show that
    // nothing more happens: an unwanted request or answer gets its chance to arrive before the
    // check.
    static void settle(std::chrono::milliseconds time) {
        core::RunLoop::main().runUntil([] { return false; }, time);
    }
    // Returns as soon as the condition holds, so the 20 s are spent only by a test that is about
    // to fail.
    static bool waitFor(const std::function<bool()>& condition) {
        return core::RunLoop::main().runUntil(condition, 20s);
    }
    // The count has to match exactly. A page added twice in one go would take the list from 10 to
    // 30, and waiting for 20 would then fail.
    bool waitForMixtapes(std::size_t count) const {
        return waitFor([&] { return grid->mixtapes().size() == count; });
    }
    // Waits, without running the main loop, until the service has seen n requests to path.
    static bool serviceSaw(const char* path, std::size_t n) {
        // Because the main loop stands still here, an answer cannot reach the screen in the
        // meantime. At 5000 sleeps of at least 1 ms, it gives up after five seconds or somewhat
        // more.
        for (int i = 0; i < 5000 && service()->requestsTo(path).size() < n; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        // Asks once more, since the loop also ends when its tries run out.
        return service()->requestsTo(path).size() >= n;
    }

    // Valid only after show(), which sets the grid that is dereferenced here.
    ui::CollectionView& collection() const { return *grid->collectionView(); }
    // The bottom is read anew at each call because every page that arrives makes the content
    // taller. The layout pass then creates the last tile, and showing that tile is what asks for
    // the next page, so the request is under way when this returns.
    void scrollToBottom() const {
        collection().setContentOffset(collection().maximumContentOffset());
        window->layoutIfNeeded();
    }
    // Needed before pullToRefresh() once a test has scrolled down, as the pull only reaches the
    // refresh control from the top of the grid.
    void scrollToTop() const {
        collection().setContentOffset(collection().minimumContentOffset());
        window->layoutIfNeeded();
    }
    // The finger pulls the grid down 150 points (past the refresh control's trigger) and lets go.
    void pullToRefresh() {
        ui::TouchDriver finger(*window, clock);
        // These are window coordinates: y 150 lies below the bar, 86 points into the grid. The
        // finger travels 300 points, to y 450, for the grid's 150.
        finger.touchDown({160, 150});
        finger.moveTo({160, 450}, 0.25, 16);
        finger.lift();
        advance(0.5);
    }
    // The screen reacts within the call, so tests check the outcome on the next line. The status
    // starts at not reachable, which is why tests go online first when they want to see the screen
    // go offline.
    void setReachable(bool reachable) const {
        delegate->monitor->forceStatusForTesting(reachable ? net::NetworkStatus::reachableViaWiFi
                                                           : net::NetworkStatus::notReachable);
    }
    // Having an overlay is not enough, because the screen keeps the object after taking it off. It
    // must be in the screen's view, in front of everything else, with the error picture and text,
    // while the screen reports no content.
    bool showsErrorCover() const {
        const auto& overlay = grid->alertOverlayView();
        return overlay && overlay->superview() == grid->view().get() &&
               grid->view()->subviews().back() == overlay && !grid->hasContent() &&
               grid->detailImageView()->image() == ui::Image::imageNamed("error.png") &&
               grid->detailLabel()->text() == ORVAlbumListViewController::kErrorText;
    }
    // The footer is part of the layout (its view exists once it is scrolled into view).
    bool footerShows() const {
        const auto& layout = *collection().collectionViewLayout();
        // The rectangle is far taller than the content of these tests (2798 points for 25 tiles),
        // so it finds the footer wherever the grid is scrolled to.
        const auto elements = layout.layoutAttributesForElementsInRect({0, 0, 320, 100000});
        const bool laidOut = std::any_of(elements.begin(), elements.end(), [](const auto& element) {
            return element.category == ui::CollectionElementCategory::supplementaryView &&
                   element.frame.size == ui::Size{320, 40};
        });
        // The flag and the layout must agree. The layout follows a change of the flag only after a
        // layout pass, so callers run layoutIfNeeded() first where the flag has just changed.
        return grid->footerShown() && laidOut;
    }
    // Keeps the order of the list, so a comparison with range() also catches mixtapes that are
    // doubled, missing or out of order.
    std::vector<int> shownIdentifiers() const {
        std::vector<int> ids;
        for (const auto& mixtape : grid->mixtapes()) {
            ids.push_back(mixtape->identifier());
        }
        return ids;
    }
    // Both ends are included: range(1, 10) holds ten numbers, like the generated identifiers,
    // which start at 1.
    static std::vector<int> range(int from, int to) {
        std::vector<int> ids;
        for (int i = from; i <= to; ++i) {
            ids.push_back(i);
        }
        return ids;
    }

    std::shared_ptr<MonitoringDelegate> delegate;
    // The same object as the root of `navigation`, held as the base class that the screens share.
    std::shared_ptr<ORVAlbumListViewController> grid;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// ---------------------------------------------------------------------------------------------
// The layout and the grid's views.

TEST_F(AlbumGridTest, TheLayoutPlacesTwoColumnsOfTilesWithTheFooterAfterTheLastRow) {
    // CountingGrid sends no requests, so the 25 mixtapes set here are all the layout sees.
    // Expected places: the columns start at 12 and 320 - 12 - 140 = 168, and rows follow each
    // other every 186 + 25 = 211 points.
    auto screen = show<CountingGrid>();
    ORVMixtapeList list;
    for (int i = 0; i < 25; ++i) {
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(i + 1);
        list.push_back(mixtape);
    }
    screen->setMixtapes(list);
    collection().reloadData();
    window->layoutIfNeeded();

    const auto& layout = *collection().collectionViewLayout();
    const auto frames = layout.layoutAttributesForElementsInRect({0, 0, 320, 10000});
    std::vector<Rect> items;
    std::optional<Rect> footer;
    for (const auto& element : frames) {
        if (element.category == ui::CollectionElementCategory::cell) {
            items.push_back(element.frame);
        } else {
            footer = element.frame;
        }
    }
    ASSERT_EQ(items.size(), 25u);
    EXPECT_EQ(items[0], Rect(12, 20, 140, 186));
    EXPECT_EQ(items[1], Rect(168, 20, 140, 186));
    EXPECT_EQ(items[2], Rect(12, 231, 140, 186));
    EXPECT_EQ(items[23], Rect(168, 20 + 11 * 211, 140, 186));
    EXPECT_EQ(items[24], Rect(12, 20 + 12 * 211, 140, 186)) << "the lone last tile stays at the left inset";
    ASSERT_TRUE(footer);
    // The last row starts at 20 + 12 * 211 = 2552 and ends at 2738; the bottom inset of 20 puts
    // the footer at 2758, and its 40 points end the content at 2798.
    EXPECT_EQ(*footer, Rect(0, 2758, 320, 40));
    EXPECT_EQ(layout.collectionViewContentSize().height, 2798);

    // Hiding the footer takes away its 40 points only; the inset below the last row stays, which
    // leaves 2758.
    screen->setIsFooterVisible(false);
    collection().reloadData();
    window->layoutIfNeeded();
    EXPECT_EQ(layout.collectionViewContentSize().height, 2758);
    EXPECT_EQ(collection().supplementaryViewOfKind(ui::CollectionElementKindSectionFooter, {0, 0}), nullptr);

    // Tiles exist for the visible rows only (three rows of 504 points) and come back from the pool.
    std::set<const ui::CollectionViewCell*> made;
    for (const auto& cell : collection().visibleCells()) {
        made.insert(cell.get());
    }
    // Rows start at 20, 231 and 442, and the fourth would start at 653, below the 504 visible
    // points: three rows of two tiles.
    EXPECT_EQ(made.size(), 6u);
    // Steps of 20 points are much shorter than a row, so every row passes through view. Up to four
    // rows can show at once: two whole ones and three gaps take 447 of the 504 points and leave
    // slivers for two more, hence at most 8 tiles.
    for (double y = 0; y <= collection().maximumContentOffset().y; y += 20) {
        collection().setContentOffset({0, y});
        window->layoutIfNeeded();
        EXPECT_LE(collection().visibleCells().size(), 8u);
        for (const auto& cell : collection().visibleCells()) {
            made.insert(cell.get());
            EXPECT_TRUE(dynamic_cast<const ORVAlbumCollectionViewCell*>(cell.get()));
        }
    }
    EXPECT_LE(made.size(), 10u) << "scrolled tiles come back from the pool";
}

TEST_F(AlbumGridTest, TheScreenIsBuiltWithItsGridMenuButtonRefreshControlAndFooter) {
    auto screen = show<CountingGrid>();
    EXPECT_EQ(collection().frame(), Rect(0, 0, 320, 504));
    EXPECT_EQ(collection().superview(), screen->view().get());
    EXPECT_EQ(collection().backgroundColor(), ui::Color::white(0.98));
    EXPECT_EQ(collection().collectionViewLayout(), screen->collectionViewLayout());
    EXPECT_TRUE(collection().scrollsToTop());
    const auto menu = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->image(), ui::Image::imageNamed("list.png"));
    EXPECT_EQ(menu->style(), ui::BarButtonItemStyle::bordered);
    const auto& refresh = *screen->refreshControl();
    EXPECT_EQ(refresh.superview(), &collection());
    EXPECT_EQ(refresh.frame().size, (ui::Size{320, 60}));
    EXPECT_EQ(refresh.tintColor(), ui::Color::rgb(58, 2, 91));
    EXPECT_TRUE(screen->footerShown());
    EXPECT_FALSE(screen->isAtBottomOfList());
    EXPECT_EQ(screen->networkStatus(), 0);
    EXPECT_EQ(screen->firstBatches, 0) << "the status starts at not reachable";

    // The footer: the spinner and "Loading..." in a 20-point row at the top of the 40-point footer.
    ORVMixtapeList one{ORVMixtape::create()};
    // With a single tile the row ends at 206 and the footer starts at 226, well inside the visible
    // 504 points, so its view exists without scrolling.
    screen->setMixtapes(one);
    collection().reloadData();
    window->layoutIfNeeded();
    auto footer = std::dynamic_pointer_cast<ORVAlbumListFooterView>(
        collection().supplementaryViewOfKind(ui::CollectionElementKindSectionFooter, {0, 0}));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->reuseIdentifier(), "AnFooter");
    // The footer's own views get their frames in its layout pass, so this has to come before they
    // are read.
    footer->layoutIfNeeded();
    const auto row = footer->loadingView()->frame();
    EXPECT_EQ(row.y(), 0);
    EXPECT_EQ(row.height(), 20);
    EXPECT_NEAR(row.x() + row.width() / 2, 160, 0.5);
    EXPECT_EQ(footer->label()->text(), "Loading...");
    // The label follows the spinner after a gap of 5, and the row is exactly as wide as the two
    // and the gap, which is what keeps it centred as a whole.
    EXPECT_EQ(footer->label()->frame().x(), 25);
    EXPECT_EQ(row.width(), footer->spinner()->frame().width() + 5 + footer->label()->frame().width());
    EXPECT_TRUE(footer->spinner()->isAnimating());
    EXPECT_EQ(screen->nextBatches, 1) << "the one tile is the last one";
}

TEST_F(AlbumGridTest, TilesShowTitleArtistsAndStrip) {
    show<ORVUpcomingViewController>();
    ASSERT_TRUE(waitForMixtapes(5));
    // The lambda goes through collection() at each call, so after the second show() it looks at
    // the tiles of the new screen. It gives null for a cell of another class.
    const auto tile = [&](int item) {
        return std::dynamic_pointer_cast<ORVAlbumCollectionViewCell>(
            collection().cellForItemAtIndexPath({0, item}));
    };
    ASSERT_TRUE(tile(0));
    EXPECT_EQ(tile(0)->reuseIdentifier(), "AnWhat");
    EXPECT_EQ(tile(0)->titleLabel()->text(), "Upcoming 1");
    EXPECT_EQ(tile(0)->artistLabel()->text(), "Artist 10001");
    // Items 0 to 2 are the dated mixtapes, so item 3 is the first one without a date and shows the
    // fixed text in its strip.
    EXPECT_EQ(tile(3)->titleLabel()->text(), "Soon 1");
    EXPECT_EQ(tile(3)->releaseDateLabel()->text(), "Coming Soon");

    // Takes the first screen out of its window before show() replaces both.
    window->setRootViewController(nullptr);
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    EXPECT_EQ(tile(2)->artistLabel()->text(), "Artist 3 & Guest 3");
    EXPECT_EQ(tile(1)->artistLabel()->text(), "Artist 2");
    EXPECT_EQ(tile(1)->releaseDateLabel()->text(), "") << "released: no strip";
}

// ---------------------------------------------------------------------------------------------
// Paging through the local service.

TEST_F(AlbumGridTest, TwentyFiveMixtapesPageAsTenTwentyTwentyFiveAndTheEmptyAnswerEndsTheList) {
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0}));
    EXPECT_EQ(service()->requestsTo(kNewReleases)[0].query, "count=10&offset=0");
    EXPECT_TRUE(footerShows());

    // Ten tiles make the content 1110 points high, so the bottom is at offset 606. The next page
    // adds rows from 1075 on, with its last row at 1919: the new last tile stays out of view, and
    // each page needs a scroll of its own.
    scrollToBottom();
    ASSERT_TRUE(waitForMixtapes(20));
    scrollToBottom();
    ASSERT_TRUE(waitForMixtapes(25));
    EXPECT_EQ(shownIdentifiers(), range(1, 25));
    // The third page was short, with 5 of 10, yet that does not end the list. One more request at
    // offset 25 has to come back empty first.
    scrollToBottom();
    ASSERT_TRUE(waitFor([&] { return grid->isAtBottomOfList(); }));
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0, 10, 20, 25}));
    window->layoutIfNeeded();
    EXPECT_FALSE(footerShows());
    EXPECT_EQ(collection().contentSize().height, 2758);

    // Going up and down again shows the last tile anew, which would ask for a page if the end of
    // the list were not remembered.
    scrollToTop();
    scrollToBottom();
    settle(200ms);
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0, 10, 20, 25})) << "paging has stopped";
}

TEST_F(AlbumGridTest, TheLastTileShownTwiceBeforeItsPageAnswersAsksOnce) {
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    // Set after the first page has come, so only the second one is slow and both showings of the
    // last tile fall within its 400 ms.
    service()->setOverride(kNewReleases, {.delay = 400ms});
    scrollToBottom();
    scrollToTop();
    scrollToBottom();
    EXPECT_TRUE(dynamic_cast<ORVNewReleasesViewController&>(*grid).paging().isPageInFlight());
    ASSERT_TRUE(waitForMixtapes(20));
    // Longer than the 400 ms delay, so the answer to a wrongly sent second request would have
    // landed before the checks.
    settle(600ms);
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0, 10}));
    EXPECT_EQ(shownIdentifiers(), range(1, 20)) << "no page twice";
}

TEST_F(AlbumGridTest, APageAnsweringAfterARefreshIsDroppedAndPagingGoesOnFromTheNewList) {
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    service()->setOverride(kNewReleases, {.delay = 800ms});
    scrollToBottom();
    ASSERT_TRUE(serviceSaw(kNewReleases, 2));
    // The override is lifted only once the service has the page request. The delay then holds back
    // that page and not the refresh, which can overtake it.
    service()->removeOverride(kNewReleases);
    scrollToTop();
    pullToRefresh();
    ASSERT_TRUE(waitFor([&] { return !grid->refreshControl()->isRefreshing(); }));
    EXPECT_EQ(shownIdentifiers(), range(1, 10));
    // The wait outlasts the 800 ms delay. If the old page were taken in, the list would grow to 20
    // here.
    settle(1000ms); // the old page answers and is dropped
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0, 10, 0}));
    EXPECT_EQ(shownIdentifiers(), range(1, 10));

    // The dropped page must not leave paging waiting for it: this scroll has to send a new
    // request, with its offset taken from the refreshed list of 10.
    scrollToBottom();
    ASSERT_TRUE(waitForMixtapes(20));
    EXPECT_EQ(shownIdentifiers(), range(1, 20));
}

TEST_F(AlbumGridTest, ARefreshAfterTheEndBringsTheFooterBackAndPagesFromOffsetTen) {
    // Exactly one full page, so the second request, at offset 10, comes back empty and ends the
    // list.
    service()->useGeneratedCatalogue({.newReleases = 10});
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    scrollToBottom();
    ASSERT_TRUE(waitFor([&] { return grid->isAtBottomOfList(); }));
    EXPECT_FALSE(grid->footerShown());

    service()->useGeneratedCatalogue({.newReleases = 25});
    scrollToTop();
    pullToRefresh();
    // These are checked while the refresh still waits for its answer, so the footer and the end
    // mark are reset by the pull itself and not by the page that arrives.
    EXPECT_TRUE(grid->footerShown()) << "the footer comes back with the pull";
    EXPECT_FALSE(grid->isAtBottomOfList());
    EXPECT_TRUE(grid->refreshControl()->isRefreshing());
    ASSERT_TRUE(waitFor([&] { return !grid->refreshControl()->isRefreshing(); }));
    scrollToBottom();
    ASSERT_TRUE(waitForMixtapes(20));
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0, 10, 0, 10}));
}

TEST_F(AlbumGridTest, AnEmptyFirstPageKeepsTheFooter) {
    service()->useGeneratedCatalogue({});
    show<ORVNewReleasesViewController>();
    // The list is empty before and after the answer, so there is no change in it to wait for. The
    // test waits for the request and then gives the answer time to be handled.
    ASSERT_TRUE(serviceSaw(kNewReleases, 1));
    settle(300ms);
    EXPECT_TRUE(grid->mixtapes().empty());
    // An empty first page is no error and no end of the list: no cover, and the footer stays.
    // Without a last tile nothing asks for another page either.
    EXPECT_TRUE(grid->hasContent());
    window->layoutIfNeeded();
    EXPECT_TRUE(footerShows());
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0}));
}

TEST_F(AlbumGridTest, AFailedRefreshEmptiesTheGridUnderTheErrorCoverAndStopsTheControl) {
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    // Set after the first page, so that only the refresh fails.
    service()->setOverride(kNewReleases, {.status = 500});
    pullToRefresh();
    ASSERT_TRUE(waitFor([&] { return !grid->refreshControl()->isRefreshing(); }));
    // A failed refresh throws the list away, whereas going offline keeps it under the cover.
    EXPECT_TRUE(grid->mixtapes().empty());
    window->layoutIfNeeded();
    EXPECT_TRUE(collection().visibleCells().empty());
    EXPECT_TRUE(showsErrorCover());
}

TEST_F(AlbumGridTest, AFailedFirstPageShowsTheErrorCoverAndASuccessfulOneTakesItAway) {
    service()->setOverride(kNewReleases, {.status = 500});
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitFor([&] { return showsErrorCover(); }));
    service()->removeOverride(kNewReleases);
    // Nothing else would ask again here, since the screen neither appears anew nor changes its
    // reachability.
    grid->loadFirstBatch();
    ASSERT_TRUE(waitForMixtapes(10));
    EXPECT_FALSE(showsErrorCover());
    EXPECT_EQ(grid->alertOverlayView()->superview(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Reachability.

TEST_F(AlbumGridTest, OfflineAFullGridShowsTheErrorCoverAndOnlineTakesItAwayWithoutARequest) {
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    setReachable(true);
    // Going online just before makes this a real change of status.
    setReachable(false);
    EXPECT_TRUE(showsErrorCover());
    EXPECT_EQ(grid->mixtapes().size(), 10u) << "the list is kept";
    const auto overlay = grid->alertOverlayView();
    EXPECT_EQ(overlay->frame(), Rect(0, 0, 320, 504));
    EXPECT_EQ(overlay->backgroundColor(), ui::Color::whiteColor());
    // The picture is centred across the screen, (320 - 200) / 2 = 60, and the text starts 25
    // points below its lower edge at 332.
    EXPECT_EQ(grid->detailImageView()->frame(), Rect(60, 132, 200, 200));
    const auto label = grid->detailLabel()->frame();
    EXPECT_EQ(label.x(), 50);
    EXPECT_EQ(label.y(), 132 + 200 + 25);
    EXPECT_EQ(grid->detailLabel()->numberOfLines(), 0);

    setReachable(true);
    EXPECT_EQ(grid->networkStatus(), 1);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_TRUE(grid->hasContent());
    // Time for a reload to reach the service, if coming online had sent one in spite of the list
    // that is there.
    settle(200ms);
    EXPECT_EQ(offsetsAskedFor(kNewReleases), (std::vector<int>{0})) << "no reload";

    setReachable(false);
    EXPECT_EQ(grid->alertOverlayView(), overlay) << "the overlay is made once";
    EXPECT_TRUE(showsErrorCover());
}

TEST_F(AlbumGridTest, OfflineThenOnlineWithAnEmptyListAsksForTheFirstPage) {
    auto screen = show<CountingGrid>();
    setReachable(true);
    EXPECT_EQ(screen->firstBatches, 1);
    setReachable(false);
    // Going offline puts up the cover but asks for nothing; only coming online does.
    EXPECT_EQ(screen->firstBatches, 1);
    ASSERT_TRUE(screen->alertOverlayView());
    setReachable(true);
    EXPECT_EQ(screen->firstBatches, 2);
    // loadFirstBatch only counts here, so no content has arrived that would take the cover off.
    EXPECT_EQ(screen->alertOverlayView()->superview(), screen->view().get()) << "the cover stays";

    // The next appearance, reachable with an empty list, asks again; with a list it takes the cover off.
    auto other = std::make_shared<ui::ViewController>();
    // Pushing another screen and popping it without animation makes the grid appear again at once.
    // The same pair is used below whenever an appearance is needed.
    navigation->pushViewController(other, false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(screen->firstBatches, 3);
    screen->setMixtapes({ORVMixtape::create()});
    navigation->pushViewController(other, false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(screen->firstBatches, 3);
    EXPECT_EQ(screen->alertOverlayView()->superview(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The other two feeds.

TEST_F(AlbumGridTest, PopularAsksAtEveryAppearanceAndARefreshLeavesItsFooterHidden) {
    show<ORVPopularViewController>();
    EXPECT_EQ(grid->navigationItem()->title(), "Popular Mixtapes");
    ASSERT_TRUE(waitForMixtapes(10));
    EXPECT_EQ(shownIdentifiers(), range(1, 10));
    // This feed ends with its first page, so the footer goes without a further request, unlike new
    // releases, which needs an empty page for that.
    EXPECT_TRUE(grid->isAtBottomOfList());
    window->layoutIfNeeded();
    EXPECT_FALSE(footerShows());
    scrollToBottom();
    settle(200ms);
    EXPECT_EQ(service()->requestsTo(kPopular).size(), 1u) << "the last tile asks for nothing";

    auto other = std::make_shared<ui::ViewController>();
    navigation->pushViewController(other, false);
    navigation->popViewControllerAnimated(false);
    // The second request comes from the appearance alone, although the list is filled. The pull
    // below then makes the third.
    ASSERT_TRUE(serviceSaw(kPopular, 2));

    scrollToTop();
    pullToRefresh();
    ASSERT_TRUE(waitFor([&] { return !grid->refreshControl()->isRefreshing(); }));
    settle(200ms);
    EXPECT_EQ(service()->requestsTo(kPopular).size(), 3u);
    // The pull does not bring the footer back here, while on the new releases screen it does.
    EXPECT_FALSE(grid->footerShown());
    EXPECT_TRUE(service()->requestsTo(kNewReleases).empty());
}

TEST_F(AlbumGridTest, UpcomingAsksOnAppearanceWhileEmptyAndATapTellsWhenTheMixtapeDrops) {
    // The alert's date depends on locale and time zone, so both are fixed before the screen is
    // made; "1/2/30" would otherwise vary with the machine.
    core::Platform::setLocaleIdentifier("en_US");
    core::Platform::setTimeZoneName("UTC");
    show<ORVUpcomingViewController>();
    EXPECT_EQ(grid->navigationItem()->title(), "Upcoming");
    EXPECT_EQ(grid->navigationItem()->backBarButtonItem()->title(), "Back");
    ASSERT_TRUE(waitForMixtapes(5));
    // All five tiles show, so the last one asks for the next page at once; it is empty.
    ASSERT_TRUE(waitFor([&] { return grid->isAtBottomOfList(); }));
    EXPECT_EQ(offsetsAskedFor(kUpcoming), (std::vector<int>{0, 5}));
    EXPECT_TRUE(service()->requestsTo(kNewReleases).empty());
    // The direct call and the appearance below both find a filled list, and neither may send a
    // request.
    grid->loadFirstBatch(); // a list is there: nothing
    auto other = std::make_shared<ui::ViewController>();
    navigation->pushViewController(other, false);
    navigation->popViewControllerAnimated(false);
    settle(100ms);
    EXPECT_EQ(offsetsAskedFor(kUpcoming), (std::vector<int>{0, 5})) << "a list is there";

    const auto stackBefore = navigation->viewControllers().size();
    const auto shortDate = core::DateFormatter::withDateStyle(core::DateFormatterStyle::shortStyle)
                               .stringFromDate(*core::parseTimestamp("2030-01-02T12:00:00Z"));
    // Confirms the settings before the taps, so a wrong date format fails here and not as a
    // puzzling alert text.
    ASSERT_EQ(shortDate, "1/2/30");
    // One case for each wording: item 1 has a release date and names it, item 4 has none and says
    // "soon".
    struct Case {
        int item;
        std::string message;
    };
    for (const auto& [item, message] : {Case{1, "Listen to Upcoming 2 when it drops on 1/2/30!"},
                                        Case{4, "Listen to Soon 2 when it drops soon!"}}) {
        // Clears the recorded alerts, so that each tap is compared with its own alert only.
        ui::AlertView::resetForTesting();
        const auto tile = collection().cellForItemAtIndexPath({0, item});
        ASSERT_TRUE(tile) << item;
        ui::TouchDriver finger(*window, clock);
        // The tap goes near the tile's top because item 4 sits in the third row, which starts at
        // 442 and is cut off at 504. At 20 points down it lands at 462, still in view; at 70 it
        // would miss the grid.
        finger.tap(tile->convertPointToView({70, 20}, window.get()));
        EXPECT_EQ(ui::AlertView::shownAlerts(), (std::vector<ui::AlertRecord>{{"", message, {"Ok"}}}));
    }
    EXPECT_EQ(navigation->viewControllers().size(), stackBefore) << "nothing is pushed";
    EXPECT_EQ(grid->mixtapes().size(), 5u);
    settle(100ms);
    EXPECT_EQ(offsetsAskedFor(kUpcoming), (std::vector<int>{0, 5}));
}

TEST_F(AlbumGridTest, ATileTapPushesOneMixtapeScreenForItsMixtape) {
    show<ORVNewReleasesViewController>();
    ASSERT_TRUE(waitForMixtapes(10));
    const auto tile = collection().cellForItemAtIndexPath({0, 3});
    ASSERT_TRUE(tile);
    ui::TouchDriver finger(*window, clock);
    finger.tap(tile->convertPointToView({70, 70}, window.get()));
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    const auto pushed = std::dynamic_pointer_cast<ORVMixtapeViewController>(navigation->topViewController());
    ASSERT_TRUE(pushed);
    // Compares the pointers: the new screen has to hold the very object from the list. Item 3 is
    // the fourth tile, so its identifier is 4.
    EXPECT_EQ(pushed->mixtape(), grid->mixtapes()[3]);
    EXPECT_EQ(pushed->mixtape()->identifier(), 4);
    advance(1.0); // the push's slide
    settle(300ms);
    // Checked again after the slide and a short wait, so a second push from the same tap would
    // show.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(AlbumGridTest, NewReleasesIsTitledWithItsBackButton) {
    show<ORVNewReleasesViewController>();
    EXPECT_EQ(grid->navigationItem()->title(), "New Releases");
    const auto back = grid->navigationItem()->backBarButtonItem();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title(), "Back");
    EXPECT_EQ(back->style(), ui::BarButtonItemStyle::bordered);
}

// ---------------------------------------------------------------------------------------------
// The now-playing bar's hooks.

TEST_F(AlbumGridTest, TheTopMarginIsKeptAndReplacedWhateverComesFirst) {
    auto screen = show<CountingGrid>();
    // The margin is an absolute value, not added to the last one: the grid starts at 40 and keeps
    // 504 - 40 = 464 points, however often it is set.
    screen->setTopMargin(40);
    screen->setTopMargin(40);
    EXPECT_EQ(collection().frame(), Rect(0, 40, 320, 464)) << "40 twice leaves 40";
    // An appearance (the stack shows the screen again) keeps the margin.
    auto other = std::make_shared<ui::ViewController>();
    navigation->pushViewController(other, false);
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(collection().frame(), Rect(0, 40, 320, 464));
    screen->setTopMargin(0);
    EXPECT_EQ(collection().frame(), Rect(0, 0, 320, 504));
    // An appearance must not bring back the earlier margin of 40 once it has been set to 0.
    screen->viewWillAppear(false);
    EXPECT_EQ(collection().frame(), Rect(0, 0, 320, 504));
}

TEST_F(AlbumGridTest, TwoSnapshotPushesKeepOneImageViewAtTheFirstSize) {
    auto screen = show<CountingGrid>();
    EXPECT_TRUE(nowPlayingBarSnapshotHooks(*screen));
    ui::BitmapContext bar({320, 40}, 2.0);
    ui::BitmapContext small({100, 10}, 2.0);
    const auto first = bar.image();
    const auto second = small.image();
    screen->pushNowPlayingBarImage(first);
    // Holding the view here lets the test compare it after the second push and look at its
    // superview after the pop has made the screen let go of it.
    const auto view = screen->nowPlayingBarImageView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 40));
    // The second push changes only the picture: the same view stays in front, with the 320 by 40
    // frame it took from the first one.
    screen->pushNowPlayingBarImage(second);
    EXPECT_EQ(screen->nowPlayingBarImageView(), view);
    EXPECT_EQ(view->image(), second);
    EXPECT_EQ(view->frame(), Rect(0, 0, 320, 40));
    EXPECT_EQ(screen->view()->subviews().back(), view);
    int imageViews = 0;
    for (const auto& subview : screen->view()->subviews()) {
        imageViews += subview == view ? 1 : 0;
    }
    EXPECT_EQ(imageViews, 1);
    screen->popNowPlayingBarImage();
    EXPECT_EQ(screen->nowPlayingBarImageView(), nullptr);
    EXPECT_EQ(view->superview(), nullptr);
    // A pop with nothing pushed changes nothing, and the next push makes a new view. That one
    // takes its frame from its own image, 100 by 10, so the kept size belongs to the view and not
    // to the screen.
    screen->popNowPlayingBarImage();
    screen->pushNowPlayingBarImage(second);
    EXPECT_EQ(screen->nowPlayingBarImageView()->frame(), Rect(0, 0, 100, 10));
}

// ---------------------------------------------------------------------------------------------
// What the user sees.

void save(const ui::Image& image, const std::string& name) {
    // Without an output folder nothing is written; the checks read the image in memory and do not
    // depend on the files.
    if (auto folder = testsupport::renderOutputFolder()) {
        image.writePNG(*folder / name);
    }
}

TEST_F(AlbumGridTest, RendersNewReleasesWithCoversAndFooterAndTheErrorCover) {
    // Four tiles fill two rows that end at 417, and the footer spans 437 to 477, so tiles and
    // footer fit in the visible 504 points. The ten-minute delay set below is far beyond the 20 s
    // limits, so a page comes only when the test ends its delay.
    service()->useGeneratedCatalogue({.newReleases = 4});
    // Every page is held back until the test lets it go on: the first one at once, the next one
    // (which the last tile asks for at once) once the screen has been drawn.
    service()->setOverride(kNewReleases, {.delay = std::chrono::minutes(10)});
    show<ORVNewReleasesViewController>();
    // Only the first page's delay is ended here: the next page is asked once it has come.
    ASSERT_TRUE(waitLettingDelaysEnd([&] { return grid->mixtapes().size() == 4; }));
    // Covers load on their own after the list has come. The layout pass inside the condition makes
    // sure the tiles exist, and the picture is taken only when none of the four shows the
    // placeholder any more.
    ASSERT_TRUE(waitFor([&] {
        window->layoutIfNeeded();
        const auto cells = collection().visibleCells();
        return cells.size() == 4 && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
                   const auto& tile = static_cast<const ORVAlbumCollectionViewCell&>(*cell);
                   return tile.coverImageView()->image() != ORVAlbumCollectionViewCell::placeholderImage();
               });
    }));
    // The second page is still held back, so the footer is there to be drawn.
    EXPECT_TRUE(footerShows());
    const auto shot = window->snapshotImage(2.0);
    save(*shot, "new-releases.png");
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    // The grid's background of 0.98 white, times 255, rounds to 250.
    const ui::Image::Pixel background{250, 250, 250, 255};
    // The first cover fills (12, 64 + 20) to (152, 64 + 160): not the grid's background there.
    EXPECT_FALSE(testsupport::isNear(shot->pixelAt(82 * 2, (64 + 90) * 2), background, 10));
    // The middle of the fourth cover: the second column spans 168 to 308 and the second row's
    // cover 231 to 371, which gives (238, 301). Snapshot pixels are twice the points.
    EXPECT_FALSE(testsupport::isNear(shot->pixelAt(238 * 2, (64 + 301) * 2), background, 10));
    // Between the columns and below the last row the background shows.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(160 * 2, (64 + 90) * 2), background, 3));
    // The footer's spinner and "Loading..." at the top of the footer, 20 points below the last row.
    const auto footer = testsupport::inkBounds(*shot, background, 40,
                                               testsupport::PixelBox{0, (64 + 437) * 2, 640, (64 + 457) * 2});
    ASSERT_TRUE(footer) << "the footer row";
    // Pixel 320 is the middle of the 640-pixel snapshot, so this allows the row 8 points to either
    // side.
    EXPECT_NEAR(footer->midX(), 320, 16);

    // The held page answers (empty: the list ends).
    ASSERT_TRUE(waitLettingDelaysEnd([&] { return grid->isAtBottomOfList(); }));
    // Done only after the list has ended, so no page can still arrive and change the screen under
    // the cover.
    setReachable(true);
    setReachable(false);
    window->layoutIfNeeded();
    const auto cover = window->snapshotImage(2.0);
    save(*cover, "new-releases-error.png");
    const ui::Image::Pixel white{255, 255, 255, 255};
    const auto picture = testsupport::inkBounds(
        *cover, white, 10, testsupport::PixelBox{0, (64 + 100) * 2, 640, (64 + 350) * 2});
    ASSERT_TRUE(picture) << "error.png";
    // The picture spans 132 to 332 in the grid, so its middle is at 232; the box from 100 to 350
    // holds all of it and stops short of the text at 357.
    EXPECT_NEAR(picture->midX(), 320, 8);
    EXPECT_NEAR(picture->midY(), (64 + 232) * 2, 24);
    EXPECT_TRUE(testsupport::inkBounds(*cover, white, 40,
                                       testsupport::PixelBox{0, (64 + 357) * 2, 640, (64 + 400) * 2}))
        << "the error text";
    // This point is 10 points from the left, beside the tiles, where the bare grid would give 250.
    // A tolerance of 2 tells that from the cover's 255.
    EXPECT_TRUE(testsupport::isNear(cover->pixelAt(20, (64 + 20) * 2), white, 2)) << "the white cover";
}

} // namespace
