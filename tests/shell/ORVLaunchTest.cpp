// The whole application launched through the application loop against the real local catalogue
// service and its sample catalogue, on the manual clock: what the launch builds (the container,
// the New Releases stack with its first page and covers, the menu, the library tabs, one drag
// recognizer on every navigation bar, the analytics session), the bars' appearance on both
// systems, the search bar's styling, a walk through the application with the touch driver whose
// screens are rendered at scale 2, and the whole shell going once the delegate is let go.

#include "shell/ORVAppDelegate.h"

#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVTrack.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "library/ORVDownloadsViewController.h"
#include "library/ORVMixtapeLibraryViewController.h"
#include "media/AudioOutput.h"
#include "media/TestAudioOutput.h"
#include "net/ImageLoader.h"
#include "playback/ORVPlayerViewController.h"
#include "screens/ORVAlbumCollectionViewCell.h"
#include "screens/ORVAlbumListViewController.h"
#include "screens/ORVMixtapeInfoView.h"
#include "screens/ORVMixtapeViewController.h"
#include "screens/ORVNewReleasesViewController.h"
#include "screens/ORVPopularViewController.h"
#include "screens/ORVSinglesViewController.h"
#include "screens/ORVUpcomingViewController.h"
#include "services/Analytics.h"
#include "shell/LMMenuViewController.h"
#include "shell/LMRevealViewController.h"
#include "shell/LMSidebarSearchViewController.h"
#include "shell/ORVNavigationController.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/Application.h"
#include "ui/BarButton.h"
#include "ui/BitmapContext.h"
#include "ui/CollectionView.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/RefreshControl.h"
#include "ui/SearchBar.h"
#include "ui/SearchDisplayController.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::Color;

// Runs during static initialization, before main, because the test framework has to know its
// environments before it starts the tests. The tests reach the running service through the class's
// static functions, not through this pointer.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

// The longest wait for an answer from the service before a test gives up. It bounds a condition
// and is not a fixed delay.
constexpr auto kWait = 20s;

// Colour components run from 0 to 1. Adding 0.5 before the truncating cast rounds to the nearest
// byte, so a 54 that comes back as 53.9999 still gives 54. Alpha is fixed at 255, so the colour's
// own alpha is ignored.
ui::Image::Pixel pixelOf(const Color& c) {
    auto channel = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
    return {channel(c.red()), channel(c.green()), channel(c.blue()), 255};
}

// The entry text of every row of the menu, by section.
std::vector<std::vector<std::string>> menuTexts(LMMenuViewController& menu) {
    // The controller is asked for its cells directly, not the table for its visible ones, so rows
    // that are scrolled out or not yet laid out are included too.
    auto& table = *menu.menuTableView();
    std::vector<std::vector<std::string>> texts;
    for (int section = 0; section < menu.numberOfSectionsInTableView(table); ++section) {
        // The section's list is added before its rows are read, so a section without rows stays in
        // the result as an empty list and the later indexes do not shift.
        texts.emplace_back();
        for (int row = 0; row < menu.numberOfRowsInSection(table, section); ++row) {
            texts.back().push_back(menu.cellForRowAtIndexPath(table, {section, row})->textLabel()->text());
        }
    }
    return texts;
}

// Each test calls launch() itself, then moves in two kinds of time: advance() steps the manual
// clock for animations and delays, while settle() and waitFor() run the main loop so that answers
// from the service can arrive.
class LaunchTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        // A fatal failure here skips the test body, but TearDown still runs. That is one reason
        // why TearDown must cope with a delegate that was never made.
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // The analytics session and the image cache are shared by the whole process. Without these
        // resets a session or a cover left by an earlier test could satisfy the checks of this
        // one.
        services::Analytics::resetForTesting();
        net::ImageLoader::sharedImageCache().removeAllImages();
        core::Platform::setKeyboardHeight(216);
    }
    // The order matters: pending answers are delivered while their screens still exist, the window
    // lets go of its root, and the driver, which was built on the window, goes before the delegate
    // that holds it.
    void TearDown() override {
        settle(100ms); // late answers land on the screens of this test
        // Tests that let the delegate go themselves arrive here with a null pointer, as does a
        // test whose launch failed early.
        if (delegate && delegate->window()) {
            delegate->window()->setRootViewController(nullptr);
        }
        driver.reset();
        delegate.reset();
        net::ImageLoader::sharedImageCache().removeAllImages();
        services::Analytics::resetForTesting();
        UITestFixture::TearDown();
    }

    static tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }
    static void settle(std::chrono::milliseconds time) {
        // The condition never holds, so the loop runs for the whole time given and handles
        // whatever is queued meanwhile.
        core::RunLoop::main().runUntil([] { return false; }, time);
    }
    // Returns whether the condition came true in time, so callers wrap it in ASSERT_TRUE. The
    // condition is evaluated repeatedly and may do work of its own, such as laying out the window.
    static bool waitFor(const std::function<bool()>& condition) {
        return core::RunLoop::main().runUntil(condition, kWait);
    }

    // Builds a fresh delegate and may be called again in the same test once the previous one is
    // let go. A failed ASSERT leaves only this function, not the calling test.
    void launch() {
        delegate = std::make_shared<ORVAppDelegate>();
        ASSERT_TRUE(app.launch(delegate));
        ASSERT_NE(delegate->window(), nullptr);
        // The driver needs the window, which exists only after the launch. The layout that follows
        // gives the views their frames, so positions converted for touches are right.
        driver = std::make_unique<ui::TouchDriver>(*delegate->window(), clock);
        delegate->window()->layoutIfNeeded();
    }

    // This and menu() dereference the delegate, so they are valid only between launch() and the
    // delegate's release.
    LMRevealViewController& reveal() const { return *delegate->revealController(); }
    LMMenuViewController& menu() const { return *delegate->menuController(); }
    // The grid on top of the shown stack, when it is one.
    ORVAlbumListViewController* shownGrid() const {
        // Both casts can fail without harm: a shown controller that is not a navigation stack,
        // such as the library tabs, or a top screen that is not a grid, gives null.
        auto* stack = dynamic_cast<ui::NavigationController*>(reveal().contentViewController().get());
        return stack ? dynamic_cast<ORVAlbumListViewController*>(stack->topViewController().get()) : nullptr;
    }
    // Whether the grid has its mixtapes and every visible tile its cover.
    bool gridFilled(std::size_t count) const {
        auto* grid = shownGrid();
        // The count is a minimum, so a grid that has loaded more mixtapes than asked for passes as
        // well.
        if (grid == nullptr || grid->mixtapes().size() < count) {
            return false;
        }
        // Layout comes first because the visible cells have to match the mixtapes that have just
        // arrived.
        delegate->window()->layoutIfNeeded();
        const auto cells = grid->collectionView()->visibleCells();
        // all_of is true for an empty range, so without the check for empty a grid that shows no
        // tiles would count as filled. A tile that still shows the placeholder counts as not
        // loaded.
        return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
            const auto& tile = static_cast<const ORVAlbumCollectionViewCell&>(*cell);
            return tile.coverImageView()->image() &&
                   tile.coverImageView()->image() != ORVAlbumCollectionViewCell::placeholderImage();
        });
    }

    // Drags the shown stack's navigation bar 200 points to the right: the sidebar opens.
    void dragShownBarOpen() {
        auto* stack = dynamic_cast<ui::NavigationController*>(reveal().contentViewController().get());
        ASSERT_NE(stack, nullptr);
        // Converting to a null view gives window coordinates, which the driver expects. 160 is
        // half of the 320 point window width, so the drag starts in the middle of the bar.
        const ui::Point onBar = stack->navigationBar()->convertPointToView({160, 22}, nullptr);
        driver->drag(onBar, {onBar.x + 200, onBar.y}, 0.25, 8);
        // The sidebar slides on the manual clock, so nothing moves until it is advanced. The extra
        // 0.05 carries it past the end of the animation.
        advance(LMSidebarAnimationDuration + 0.05);
        ASSERT_TRUE(reveal().isSidebarShowing());
    }
    void tapMenuRow(int section, int row) {
        auto& table = *menu().menuTableView();
        // The row's rectangle is read from the table's layout, so the layout is brought up to date
        // before the position of the tap is worked out.
        table.layoutIfNeeded();
        driver->tap(table.convertPointToView(table.rectForRowAtIndexPath({section, row}).center(), nullptr));
        advance(LMSidebarAnimationDuration + 0.05);
    }
    std::shared_ptr<ui::Image> render(const std::string& name) {
        delegate->window()->layoutIfNeeded();
        // At scale 2 the 320 x 568 point window becomes 640 x 1136 pixels, so tests turn a point
        // into a pixel by doubling it: point (20, 40) is pixel (40, 80).
        auto image = delegate->window()->snapshotImage(2.0);
        EXPECT_EQ(image->pixelWidth(), 640);
        EXPECT_EQ(image->pixelHeight(), 1136);
        // The PNG is written only when an output folder is configured. The pixel checks use the
        // returned image either way.
        if (auto folder = testsupport::renderOutputFolder()) {
            EXPECT_TRUE(image->writePNG(*folder / name));
        }
        return image;
    }

    // The application is one shared object that outlives each test, so the state a launch leaves
    // on it has to be reset. The driver is declared after the delegate and is therefore destroyed
    // before it.
    ui::Application& app = ui::Application::sharedApplication();
    std::shared_ptr<ORVAppDelegate> delegate;
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(LaunchTest, LaunchShowsTheNewReleasesStackInTheClosedContainerWithItsFirstTenMixtapes) {
    launch();
    const auto& window = delegate->window();
    EXPECT_EQ(app.keyWindow(), window.get());
    EXPECT_EQ(window->frame(), ui::Screen::mainScreen().bounds());
    EXPECT_EQ(window->rootViewController(), delegate->revealController());
    EXPECT_EQ(reveal().view()->backgroundColor(), Color::rgb(50, 57, 74));
    EXPECT_FALSE(reveal().isSidebarShowing());
    EXPECT_EQ(reveal().sidebarViewController(), delegate->menuController());

    auto* stack = dynamic_cast<ORVNavigationController*>(reveal().contentViewController().get());
    ASSERT_NE(stack, nullptr) << "a section stack";
    ASSERT_EQ(stack->viewControllers().size(), 1u);
    ASSERT_NE(dynamic_cast<ORVNewReleasesViewController*>(stack->viewControllers()[0].get()), nullptr);
    // The first page arrives from the service in its own time, so the checks on requests and
    // mixtapes have to follow this wait.
    ASSERT_TRUE(waitFor([&] { return gridFilled(10); }));
    const auto sample = service()->requestsTo("/api/v1/mixtapes/new_releases");
    ASSERT_FALSE(sample.empty());
    EXPECT_NE(sample.front().query.find("offset=0"), std::string::npos);
    // gridFilled(10) accepts more than ten, so the exact count is checked separately. A second
    // page loaded too early would fail here.
    EXPECT_EQ(shownGrid()->mixtapes().size(), 10u) << "one page of the sample catalogue";

    // The menu: three sections, the second's first row selected, not the third's.
    EXPECT_EQ(menuTexts(menu()),
              (std::vector<std::vector<std::string>>{
                  {"Library"}, {"New Releases", "Popular Right Now", "Upcoming"}, {"New Releases"}}));
    auto& table = *menu().menuTableView();
    EXPECT_EQ(menu().heightForHeaderInSection(table, 0), 0);
    EXPECT_EQ(menu().heightForHeaderInSection(table, 1), LMMenuViewController::kHeaderHeight);
    EXPECT_EQ(menu().heightForHeaderInSection(table, 2), LMMenuViewController::kHeaderHeight);
    // "New Releases" is the title of a row in both the second and the third section, so the
    // selection is compared by index path. The controller's record and the table's own selection
    // have to agree.
    EXPECT_EQ(menu().selectedIndexPath(), ui::IndexPath(1, 0));
    EXPECT_EQ(table.indexPathForSelectedRow(), ui::IndexPath(1, 0));
    EXPECT_EQ(menu().searchBar(), delegate->searchController()->searchBar());

    // Behind the rows: the library tabs, then the section stacks with their screens in order.
    const auto& lists = menu().controllers();
    ASSERT_EQ(lists.size(), 3u);
    ASSERT_EQ(lists[1].size(), 3u);
    auto* tabs = dynamic_cast<ui::TabBarController*>(lists[0][0].get());
    ASSERT_NE(tabs, nullptr);
    // Gives null for a controller of another type or for an empty stack. Casting that null gives
    // null again, so a wrong entry shows up as a failed expectation, not a crash.
    auto rootOf = [](const std::shared_ptr<ui::ViewController>& controller) -> ui::ViewController* {
        auto* navigation = dynamic_cast<ORVNavigationController*>(controller.get());
        return navigation && !navigation->viewControllers().empty() ? navigation->viewControllers()[0].get()
                                                                    : nullptr;
    };
    // The same object, not just the same kind of screen: choosing this row has to return to the
    // stack that is already shown.
    EXPECT_EQ(lists[1][0].get(), stack);
    EXPECT_NE(dynamic_cast<ORVPopularViewController*>(rootOf(lists[1][1])), nullptr);
    EXPECT_NE(dynamic_cast<ORVUpcomingViewController*>(rootOf(lists[1][2])), nullptr);
    EXPECT_NE(dynamic_cast<ORVSinglesViewController*>(rootOf(lists[2][0])), nullptr);
    // The library tabs: the Library stack, then the Downloads stack.
    ASSERT_EQ(tabs->viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<ORVMixtapeLibraryViewController*>(rootOf(tabs->viewControllers()[0])), nullptr);
    EXPECT_NE(dynamic_cast<ORVDownloadsViewController*>(rootOf(tabs->viewControllers()[1])), nullptr);
    EXPECT_EQ(tabs->selectedIndex(), 0);

    // One drag recognizer aimed at the container on every navigation bar, none on the tabs' view.
    std::vector<std::shared_ptr<ui::ViewController>> stacks(tabs->viewControllers());
    // With the two tab stacks, the three of the second section and the one of the third, six
    // navigation bars are checked.
    stacks.insert(stacks.end(), lists[1].begin(), lists[1].end());
    stacks.push_back(lists[2][0]);
    for (const auto& controller : stacks) {
        auto* navigation = dynamic_cast<ORVNavigationController*>(controller.get());
        ASSERT_NE(navigation, nullptr);
        const auto& recognizers = navigation->navigationBar()->gestureRecognizers();
        // Exactly one, so a bar that is given its recognizer twice fails as well as a bar that has
        // none. The root screen's title tells which stack it was.
        ASSERT_EQ(recognizers.size(), 1u) << navigation->viewControllers()[0]->title();
        const auto pan = std::dynamic_pointer_cast<ui::PanGestureRecognizer>(recognizers[0]);
        ASSERT_NE(pan, nullptr);
        EXPECT_TRUE(pan->cancelsTouchesInView());
        EXPECT_TRUE(pan->hasTarget(delegate->revealController().get()));
    }
    EXPECT_TRUE(tabs->view()->gestureRecognizers().empty());

    // The analytics session, crash reporting on after it started.
    EXPECT_TRUE(services::Analytics::hasSession());
    EXPECT_TRUE(services::Analytics::isCrashReportingEnabled());
    std::ifstream in(services::Analytics::eventsFile());
    const std::string events((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing text gives npos, the largest possible value. If only the crash reporting entry
    // were missing, the order check would still pass, so each position is first compared with
    // npos.
    const auto session = events.find("session");
    const auto crash = events.find("\"crash_reporting\":\"on\"");
    EXPECT_NE(session, std::string::npos) << events;
    EXPECT_NE(crash, std::string::npos) << events;
    EXPECT_LT(session, crash) << "the session starts first";
    EXPECT_EQ(events.find(ORVAnalyticsApplicationKey()), std::string::npos) << "the key is never written";
}

// One table over both systems: what the launch sets on the proxies and the status bar.
TEST_F(LaunchTest, AppearanceForEachSystemVersion) {
    const Color purple = Color::rgb(54, 14, 68);
    const Color oldPurple = Color::rgb(58, 2, 91);
    // An empty optional means that the launch must leave that proxy property unset, not that the
    // property goes unchecked.
    const struct {
        double foundationVersion;
        std::optional<Color> navigationTint, navigationBarTint, titleColor, toolbarBarTint, tabBarTint,
            refreshTint;
        ui::StatusBarStyle statusBar;
    } cases[] = {
        {1047.25, Color::whiteColor(), purple, Color::whiteColor(), purple, purple, std::nullopt,
         ui::StatusBarStyle::lightContent},
        {993.0, oldPurple, std::nullopt, std::nullopt, std::nullopt, std::nullopt, oldPurple,
         ui::StatusBarStyle::defaultStyle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foundationVersion);
        // Set before the launch, because the launch picks its colours by this number.
        core::Platform::setFoundationVersionNumber(c.foundationVersion);
        launch();
        EXPECT_EQ(ui::NavigationBar::appearance().tintColor, c.navigationTint);
        EXPECT_EQ(ui::NavigationBar::appearance().barTintColor, c.navigationBarTint);
        EXPECT_EQ(ui::NavigationBar::appearance().titleTextColor, c.titleColor);
        EXPECT_EQ(ui::Toolbar::appearance().barTintColor, c.toolbarBarTint);
        // The toolbar's tint and, below, the tab bar's background are expected to be unset on both
        // systems, so they have no column in the table.
        EXPECT_FALSE(ui::Toolbar::appearance().tintColor);
        EXPECT_EQ(ui::TabBar::appearance().tintColor, c.tabBarTint);
        EXPECT_FALSE(ui::TabBar::appearance().barTintColor);
        EXPECT_EQ(ui::RefreshControl::appearance().tintColor, c.refreshTint);
        EXPECT_EQ(app.statusBarStyle(), c.statusBar);
        // The bar of the shown stack, made by the launch, takes the proxy's colours.
        auto* stack = dynamic_cast<ui::NavigationController*>(reveal().contentViewController().get());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->navigationBar()->tintColor(),
                  c.navigationTint.value_or(ui::NavigationBar().tintColor()));
        EXPECT_EQ(stack->navigationBar()->barTintColor(), c.navigationBarTint);

        // The shell is taken down by hand because both cases run in one test. Otherwise the second
        // launch would start with the first one's window and proxy colours still in place.
        settle(100ms);
        delegate->window()->setRootViewController(nullptr);
        driver.reset();
        delegate.reset();
        app.resetToDefaults();
        core::Platform::setFoundationVersionNumber(c.foundationVersion);
    }
}

TEST_F(LaunchTest, TheSearchBarIsStyledWithTheMenusImagesAndColours) {
    launch();
    const auto& bar = delegate->searchController()->searchBar();
    ASSERT_NE(bar, nullptr);
    const auto& field = bar->searchField();
    EXPECT_EQ(field->autocapitalizationType(), ui::TextAutocapitalizationType::none);
    EXPECT_EQ(field->autocorrectionType(), ui::TextAutocorrectionType::no);
    EXPECT_EQ(field->placeholder(), "Search");
    EXPECT_EQ(bar->tintColor(), Color::rgb(58, 67, 104));
    EXPECT_EQ(field->textColor(), Color::rgb(154, 162, 176));
    EXPECT_EQ(delegate->searchController()->view()->backgroundColor(), Color::clearColor());
    ASSERT_NE(bar->backgroundImage(), nullptr);
    ASSERT_NE(bar->imageForSearchBarIcon(ui::SearchBarIcon::search, ui::ControlState::normal), nullptr);

    // The field's background: stretchable with caps of 16 and 17 points. Drawn 300 points wide,
    // its corners keep the image's own pixels while its middle stretches.
    const auto background = bar->searchFieldBackgroundImageForState(ui::ControlState::normal);
    ASSERT_NE(background, nullptr);
    // The caps are in points, while the samples below are in pixels.
    EXPECT_EQ(background->capInsets(), (ui::EdgeInsets{16, 17, 16, 17}));
    const auto original = ui::Image::imageNamed("searchTextBG.png");
    ASSERT_NE(original, nullptr);
    const double scale = original->scale();
    const int height = static_cast<int>(original->size().height);
    // The canvas has the image's own height and scale, so it is stretched only sideways and pixels
    // in the caps can be compared one to one.
    ui::BitmapContext context({300, static_cast<double>(height)}, scale);
    context.context().drawImage(*background, {0, 0, 300, static_cast<double>(height)});
    const auto drawn = context.image();
    const int w = drawn->pixelWidth();
    const int ow = original->pixelWidth();
    const int h = drawn->pixelHeight();
    // Each x is at most 10, well inside the left cap. For the right cap both images are counted
    // from their own right edge: at scale 2 the drawing is 600 pixels wide, so x = 6 compares
    // column 593 with the original's width minus 7.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {6, h / 2}, {10, h - 3}, {3, 4}}) {
        EXPECT_TRUE(testsupport::isNear(drawn->pixelAt(x, y), original->pixelAt(x, y), 2)) << x << "," << y;
        EXPECT_TRUE(testsupport::isNear(drawn->pixelAt(w - 1 - x, y), original->pixelAt(ow - 1 - x, y), 2))
            << "right corner " << x << "," << y;
    }
    EXPECT_EQ(w, static_cast<int>(300 * scale));
}

// The walk a person makes through the application, rendered at 320 x 568, scale 2.
TEST_F(LaunchTest, AWalkThroughTheWholeApplication) {
    core::Platform::setScreenScale(2);
    // The factory captures a copy of the clock, not the fixture. With the same clock behind the
    // audio output, playback moves forward when the test advances time.
    auto clockForAudio = clock;
    media::AudioOutput::setFactory(
        [clockForAudio] { return std::make_unique<media::TestAudioOutput>(clockForAudio); });
    launch();
    const Color barColour = Color::rgb(54, 14, 68);
    ASSERT_TRUE(waitFor([&] { return gridFilled(10); }));
    {
        const auto shot = render("walk-1-new-releases.png");
        // The bar's colour over the grid (translucent, over the grid's light background).
        const auto bar = shot->pixelAt(40, 2 * 40);
        EXPECT_TRUE(testsupport::isNear(bar, pixelOf(barColour), 24))
            << int(bar.red) << "," << int(bar.green);
        // The first tile's cover, not the background.
        EXPECT_FALSE(testsupport::isNear(shot->pixelAt(82 * 2, (64 + 90) * 2), {250, 250, 250, 255}, 10));
    }

    dragShownBarOpen();
    {
        const auto shot = render("walk-2-menu.png");
        // The menu's dark background below its rows, left of the content.
        EXPECT_TRUE(testsupport::isNear(shot->pixelAt(20, 1100), pixelOf(Color::rgb(50, 57, 74)), 30));
    }

    tapMenuRow(1, 1);
    EXPECT_FALSE(reveal().isSidebarShowing());
    ASSERT_NE(dynamic_cast<ORVPopularViewController*>(shownGrid()), nullptr);
    // One mixtape is enough here, since the test does not fix how many the popular list holds.
    ASSERT_TRUE(waitFor([&] { return gridFilled(1); }));
    {
        const auto shot = render("walk-3-popular.png");
        EXPECT_TRUE(testsupport::isNear(shot->pixelAt(40, 2 * 40), pixelOf(barColour), 24));
    }

    dragShownBarOpen();
    const auto& search = *delegate->searchController();
    driver->tap(search.searchBar()->searchField()->convertPointToView({60, 14}, nullptr));
    advance(LMSidebarAnimationDuration + 0.05);
    driver->typeText("ledger");
    // The search starts only after a pause in typing, measured on the manual clock. Without this
    // step no query would be sent and the wait below would run out.
    advance(LMSidebarSearchViewController::kDefaultSearchDelay);
    const auto& results = search.searchDisplayController()->searchResultsTableView();
    ASSERT_TRUE(waitFor([&] {
        if (search.entries().empty()) {
            return false;
        }
        // The results need a layout pass before their cells can be looked at, and a row counts as
        // ready only once its cover has arrived.
        results->layoutIfNeeded();
        const auto cells = results->visibleCells();
        return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
            return cell->imageView()->image() != nullptr;
        });
    }));
    {
        const auto shot = render("walk-4-search-ledger.png");
        // The first result row: its cover where its image view is.
        const auto cell = results->visibleCells().front();
        const ui::Rect cover = cell->imageView()->convertRectToView(cell->imageView()->bounds(), nullptr);
        const auto& image = *cell->imageView()->image();
        // The centre of the cover on screen is compared with the centre of its source image. The
        // tolerance is wide because drawing at the row's size can blend neighbouring pixels.
        EXPECT_TRUE(testsupport::isNear(
            shot->pixelAt(static_cast<int>(cover.midX() * 2), static_cast<int>(cover.midY() * 2)),
            image.pixelAt(image.pixelWidth() / 2, image.pixelHeight() / 2), 48));
        EXPECT_EQ(cell->textLabel()->text(),
                  std::any_cast<std::shared_ptr<ORVMixtape>>(search.entries().front())->title().value_or(""));
    }

    driver->tap(results->convertPointToView(results->rectForRowAtIndexPath({0, 0}).center(), nullptr));
    advance(LMSidebarAnimationDuration + 0.05);
    auto* pickedStack = dynamic_cast<ui::NavigationController*>(reveal().contentViewController().get());
    ASSERT_NE(pickedStack, nullptr);
    auto mixtapeScreen =
        std::dynamic_pointer_cast<ORVMixtapeViewController>(pickedStack->topViewController());
    ASSERT_NE(mixtapeScreen, nullptr);
    // The order of the conditions matters: the mixtape is tested for null before its tracks are
    // read.
    ASSERT_TRUE(waitFor([&] {
        return !mixtapeScreen->tableView()->isLoading() && mixtapeScreen->mixtape() &&
               !mixtapeScreen->mixtape()->tracks().empty();
    }));
    // The header's cover, faded in.
    ASSERT_TRUE(
        waitFor([&] { return mixtapeScreen->mixtapeInfoView()->albumImageView()->image() != nullptr; }));
    // The cover fades in on the manual clock, which waitFor does not move by itself. Rendering
    // without this step would catch the cover before the fade is over.
    advance(ORVMixtapeViewController::kCoverFadeDuration + 0.05);
    {
        const auto shot = render("walk-5-mixtape.png");
        EXPECT_TRUE(testsupport::isNear(shot->pixelAt(40, 2 * 40), pixelOf(barColour), 24));
    }

    // The first track plays in the shared player, pushed onto this stack.
    const auto& table = mixtapeScreen->tableView();
    table->layoutIfNeeded();
    driver->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), nullptr));
    // The player is shared by the whole process and does not belong to this shell, which is why
    // its track has to be taken away before the release checks at the end.
    const auto& player = ORVPlayerViewController::sharedPlayer();
    EXPECT_EQ(pickedStack->topViewController(), player);
    EXPECT_EQ(player->track(), mixtapeScreen->mixtape()->tracks()[0]);
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    // Starting playback needs both kinds of progress: the loop brings the track's data, and each
    // evaluation of the condition moves the manual clock on by 0.05 for the audio output.
    ASSERT_TRUE(waitFor([&] {
        advance(0.05);
        return player->isPlaying();
    }));
    {
        const auto shot = render("walk-6-now-playing.png");
        EXPECT_TRUE(testsupport::isNear(shot->pixelAt(40, 2 * 40), pixelOf(barColour), 24));
    }

    // The menu's Library row: the library tabs on the Library tab, then the Downloads tab.
    dragShownBarOpen();
    tapMenuRow(0, 0);
    // From here the shown controller is the tab controller and not a navigation stack, so
    // dragShownBarOpen() and shownGrid() no longer apply.
    auto* tabs = dynamic_cast<ui::TabBarController*>(reveal().contentViewController().get());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    {
        const auto shot = render("walk-7-library.png");
        EXPECT_TRUE(testsupport::isNear(shot->pixelAt(40, 2 * 40), pixelOf(barColour), 24));
    }
    const int downloadsTab = 1;
    driver->tap(tabs->tabBar()->convertPointToView(tabs->tabBar()->rectForItemAtIndex(downloadsTab).center(),
                                                   nullptr));
    EXPECT_EQ(tabs->selectedIndex(), downloadsTab);
    {
        const auto shot = render("walk-8-downloads.png");
        // The tab bar across the bottom, its selected item in the tab bar's tint.
        const ui::Rect slot =
            tabs->tabBar()->convertRectToView(tabs->tabBar()->rectForItemAtIndex(downloadsTab), nullptr);
        // Pixel (2, 1134), in the bottom left corner, serves as the bar's background colour. The
        // search for anything that differs from it is limited to the selected tab's slot,
        // converted to pixels and extended to the bottom edge at 1136.
        const auto ink = testsupport::inkBounds(
            *shot, shot->pixelAt(2, 1134), 60,
            testsupport::PixelBox{static_cast<int>(slot.minX() * 2), static_cast<int>(slot.minY() * 2),
                                  static_cast<int>(slot.maxX() * 2), 1136});
        ASSERT_TRUE(ink.has_value()) << "the selected item";
        // A single pixel near the tint is enough, because the smoothed edges of the icon and its
        // title blend into the background. Both loops stop at the first match.
        bool tinted = false;
        for (int y = ink->y0; y < ink->y1 && !tinted; ++y) {
            for (int x = ink->x0; x < ink->x1 && !tinted; ++x) {
                tinted = testsupport::isNear(shot->pixelAt(x, y), pixelOf(barColour), 40);
            }
        }
        EXPECT_TRUE(tinted) << "the selected item in (54, 14, 68)";
    }

    // Stopped, the player lets its track go; letting the delegate go frees the whole shell.
    player->setTrack(nullptr);
    player->beginPlayingCurrentTrack();
    settle(100ms);
    // Weak pointers are taken while the delegate can still be asked for its parts. They do not
    // keep anything alive, so they expire only when the last real owner is gone.
    std::weak_ptr<LMRevealViewController> weakReveal = delegate->revealController();
    std::weak_ptr<LMMenuViewController> weakMenu = delegate->menuController();
    std::weak_ptr<LMSidebarSearchViewController> weakSearch = delegate->searchController();
    std::weak_ptr<ui::Window> weakWindow = delegate->window();
    std::weak_ptr<ORVMixtapeViewController> weakMixtapeScreen = mixtapeScreen;
    // This local pointer is a real owner and would keep the screen alive. The raw pointers are
    // cleared because their objects may go with the shell; the reference named search must not be
    // used after the release either.
    mixtapeScreen.reset();
    pickedStack = nullptr;
    tabs = nullptr;
    driver.reset();
    // The launch gave the application the delegate too, so it is reset before the fixture's own
    // pointer is dropped.
    app.resetToDefaults();
    delegate.reset();
    // Work still queued on the main loop may hold parts of the shell, so it gets time to finish
    // before the weak pointers are checked.
    settle(100ms);
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_TRUE(weakReveal.expired());
    EXPECT_TRUE(weakMenu.expired());
    EXPECT_TRUE(weakSearch.expired());
    // The factory is a static setting that outlives the fixture, so it is taken out again for the
    // tests that follow.
    media::AudioOutput::setFactory(nullptr);
}

} // namespace
