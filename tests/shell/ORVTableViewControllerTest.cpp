// The screen bases: the table under the top margin, the table's loading and empty covers and
// their layout, the bar snapshot, the forwarded layout pass, a table screen on a navigation
// stack (its frame, its back button) and the rendered screen in its three states.

#include "shell/ORVTableViewController.h"

#include "shell/ORVNowPlayingBarHooks.h"
#include "shell/ORVTableView.h"
#include "shell/ORVViewController.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::Rect;
using Separator = ui::TableViewCellSeparatorStyle;

// The smallest table screen: numbered subtitle rows in a view of the given size.
class RowsScreen : public ORVTableViewController {
  public:
    // The default height is what a 568-point window leaves below a bar that ends at y 64. The
    // navigation tests pass 548 instead, so that the stack has to resize the view.
    explicit RowsScreen(ui::TableViewStyle style, ui::Size viewSize = {320, 504})
        : ORVTableViewController(style), viewSize_(viewSize) {}

    // Only the bare view is made here; the base class puts the table into it once it has loaded.
    void loadView() override { setView(std::make_shared<ui::View>(Rect{{0, 0}, viewSize_})); }
    int numberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "Row");
        }
        // The texts are set on new and reused cells alike, since a reused cell still carries those
        // of its former row. Row 12 reads "Track 13" and "Mixtape 2", as 12 / 10 + 1 is 2.
        cell->textLabel()->setText("Track " + std::to_string(p.row + 1));
        cell->detailTextLabel()->setText("Mixtape " + std::to_string(p.row / 10 + 1));
        return cell;
    }

    // Zero until a test sets it. A table that is already showing has to be reloaded before a new
    // count takes effect.
    int rows = 0;

  private:
    ui::Size viewSize_;
};

// A navigation controller that counts the layout passes its screens hand it.
class CountingNavigationController : public ui::NavigationController {
  public:
    using ui::NavigationController::NavigationController;
    // Counts without calling the base class, so the number rises by one for each forwarded pass
    // and nothing else happens.
    void viewDidLayoutSubviews() override { ++forwarded; }
    int forwarded = 0;
};

// Adds nothing to the other screen base, so what the tests see in it is the base's own behaviour.
class GridScreen : public ORVViewController {};

class TableScreenTest : public testsupport::UITestFixture {
  protected:
    std::shared_ptr<RowsScreen> makeScreen() {
        return ORVTableViewController::create<RowsScreen>(ui::TableViewStyle::plain);
    }
    // Loads the view and gives the table its frame as an appearance does.
    std::shared_ptr<RowsScreen> shownScreen() {
        // The order matters: view() loads the view and adds the table, and viewWillAppear then
        // sizes the table from that view and the stored margin.
        auto screen = makeScreen();
        screen->view();
        screen->viewWillAppear(false);
        return screen;
    }
    std::shared_ptr<ui::Window> makeWindow() {
        auto window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
        return window;
    }
};

TEST_F(TableScreenTest, CreateMakesTheScreenItsTablesDataSourceAndDelegate) {
    auto screen = makeScreen();
    ASSERT_TRUE(screen->tableView());
    // The screen is seen here through its data source base, and in the next line through its
    // delegate base, to match the pointer types the table hands out.
    EXPECT_EQ(screen->tableView()->dataSource().get(), static_cast<ui::TableViewDataSource*>(screen.get()));
    EXPECT_EQ(screen->tableView()->delegate().get(), static_cast<ui::TableViewDelegate*>(screen.get()));
    EXPECT_EQ(screen->tableView()->frame(), Rect(0, 0, 0, 0));
    EXPECT_EQ(screen->topMargin(), 0);
    EXPECT_FALSE(screen->nowPlayingBarImageView());
    // The screen owns the table, so a strong pointer back from the table would form a cycle and
    // keep both alive after the reset.
    std::weak_ptr<RowsScreen> weak = screen;
    screen.reset();
    EXPECT_TRUE(weak.expired()) << "the table holds its screen weakly";
}

TEST_F(TableScreenTest, TheViewBeginsBelowTheBarAndHoldsTheTableAtItsBounds) {
    auto screen = makeScreen();
    screen->view();
    EXPECT_EQ(screen->tableView()->superview(), screen->view().get());
    EXPECT_EQ(screen->tableView()->frame(), Rect(0, 0, 320, 504));
    EXPECT_EQ(screen->edgesForExtendedLayout(), ui::RectEdge::none);
}

TEST_F(TableScreenTest, TheTopMarginMovesTheTableFromWhereTheLastMarginLeftIt) {
    struct Case {
        std::vector<double> margins;
        Rect table;
    };
    // Each call shifts the table by the difference from the margin before. Thus {40, 40} ends at y
    // 40, not 80, with a height of 504 - 40 = 464, and a final 0 brings back the full 504.
    const Case cases[] = {
        {{40}, {0, 40, 320, 464}},  {{40, 40}, {0, 40, 320, 464}},    {{40, 40, 0}, {0, 0, 320, 504}},
        {{0, 0}, {0, 0, 320, 504}}, {{40, 0, 40}, {0, 40, 320, 464}},
    };
    for (const auto& c : cases) {
        auto screen = shownScreen();
        for (double m : c.margins) {
            screen->setTopMargin(m);
        }
        EXPECT_EQ(screen->tableView()->frame(), c.table) << c.margins.size() << " calls";
        EXPECT_EQ(screen->topMargin(), c.margins.back());
        screen->viewWillAppear(false);
        EXPECT_EQ(screen->tableView()->frame(), c.table) << "an appearance keeps the stored margin";
    }
}

TEST_F(TableScreenTest, AMarginBeforeTheViewLoadsShiftsTheZeroTableAndTheShownScreenIsRight) {
    auto screen = makeScreen();
    screen->setTopMargin(40);
    // The shift is applied even to a table without a size: the top goes from 0 to 40 and the
    // height from 0 to -40. The appearance below replaces this frame with one worked out from the
    // view, 504 - 40 = 464 points high.
    EXPECT_EQ(screen->tableView()->frame(), Rect(0, 40, 0, -40));
    auto window = makeWindow();
    window->addSubview(screen->view()); // loads the view, then appears
    EXPECT_TRUE(screen->hasAppeared());
    EXPECT_EQ(screen->tableView()->frame(), Rect(0, 40, 320, 464));
}

TEST_F(TableScreenTest, CoveringCallsPutTheCoverUpAndUncoveringCallsTakeItAllAway) {
    auto screen = shownScreen();
    auto& table = *screen->tableView();
    screen->rows = 30;
    // Rows must be laid out before the cover goes up, or the check that it lies in front of them
    // would prove nothing.
    table.reloadData();
    table.layoutIfNeeded();

    table.setHasContent(false);
    const auto cover = table.coverView();
    EXPECT_EQ(cover->superview(), &table);
    EXPECT_EQ(table.subviews().back(), cover) << "in front of the rows";
    EXPECT_EQ(cover->frame(), table.frame());
    EXPECT_EQ(cover->backgroundColor(), ui::Color::whiteColor());
    EXPECT_FALSE(table.isScrollEnabled());
    EXPECT_EQ(table.separatorStyle(), Separator::none);
    EXPECT_EQ(cover->subviews(),
              (std::vector<std::shared_ptr<ui::View>>{table.detailImageView(), table.detailLabel()}));

    table.setHasContent(false); // a second appearance of an empty screen
    // Every covering call stores the separator style it finds and then hides the separators. The
    // first stored singleLine, the second found none and stored that over it, so uncovering
    // restores none.
    EXPECT_EQ(table.originalSeparatorStyle(), Separator::none);
    table.setHasContent(true);
    EXPECT_EQ(cover->superview(), nullptr);
    EXPECT_TRUE(table.isScrollEnabled());
    EXPECT_EQ(table.separatorStyle(), Separator::none) << "two covering calls leave the separators hidden";

    // The calls above left the style at none, so it is set again to give the next sequence a
    // visible style to start from.
    table.setSeparatorStyle(Separator::singleLine);
    table.setIsLoading(true);
    table.setHasContent(false);
    EXPECT_EQ(cover->subviews(), (std::vector<std::shared_ptr<ui::View>>{
                                     table.loadingLabel(), table.detailImageView(), table.detailLabel()}))
        << "\"Loading...\" stays behind the empty state";
    EXPECT_TRUE(table.isLoading());
    EXPECT_FALSE(table.hasContent());
    table.setIsLoading(false);
    EXPECT_EQ(cover->superview(), nullptr) << "the empty state goes with the cover";
    EXPECT_EQ(table.loadingLabel()->superview(), nullptr);
    EXPECT_TRUE(table.isScrollEnabled());
    // Loading stored singleLine and hid the lines, then the empty state stored none. One
    // uncovering call removes the whole cover but can restore only the style stored last.
    EXPECT_EQ(table.separatorStyle(), Separator::none) << "the style the second covering call found";

    table.setSeparatorStyle(Separator::singleLine);
    table.setIsLoading(true);
    table.setHasContent(true);
    EXPECT_EQ(cover->superview(), nullptr) << "content takes \"Loading...\" away too";
    // With a single covering call the stored style is still the table's own, so here the
    // separators do come back.
    EXPECT_EQ(table.separatorStyle(), Separator::singleLine);

    table.reloadData();
    table.setIsLoading(true);
    // Scrolling by 200 points brings in rows that were not there when the cover went up; they must
    // not be added in front of it.
    table.setContentOffset({0, 200});
    table.layoutIfNeeded();
    EXPECT_EQ(table.subviews().back(), cover) << "rows that come in stay behind the cover";
}

TEST_F(TableScreenTest, TheCoverAndItsViewsAreMadeAsTheScreensExpect) {
    // A table made directly, without a screen, shows the values from the constructor before any
    // layout pass. The widths of 0 are filled in by layout.
    ORVTableView table({0, 0, 320, 504}, ui::TableViewStyle::plain);
    EXPECT_EQ(table.originalSeparatorStyle(), Separator::singleLine);
    EXPECT_EQ(table.loadingLabel()->text(), "Loading...");
    EXPECT_EQ(table.loadingLabel()->frame(), Rect(0, 0, 0, 20));
    EXPECT_EQ(table.detailLabel()->text(), "");
    EXPECT_EQ(table.detailLabel()->frame(), Rect(50, 0, 0, 20));
    EXPECT_EQ(table.detailImageView()->frame(), Rect(0, 0, 200, 200));
    for (const auto& label : {table.loadingLabel(), table.detailLabel()}) {
        EXPECT_EQ(label->textAlignment(), ui::TextAlignment::center);
        EXPECT_EQ(label->font(), ui::Font::boldSystemFontOfSize(14));
        EXPECT_EQ(label->textColor(), ui::Color::white(0.6));
        EXPECT_EQ(label->numberOfLines(), 0);
    }
}

TEST_F(TableScreenTest, LayoutPlacesTheCoversViewsInA320By504Table) {
    auto screen = shownScreen();
    auto& table = *screen->tableView();
    table.setIsLoading(true);
    table.setHasContent(false);
    table.layoutIfNeeded();
    EXPECT_EQ(table.coverView()->frame(), Rect(0, 0, 320, 504));
    // Centred across at (320 - 200) / 2 = 60, and 20 points above the middle: (504 - 200) / 2 - 20
    // = 132. The detail label follows 25 points below the image, at 132 + 200 + 25 = 357, with 50
    // points free on either side.
    EXPECT_EQ(table.detailImageView()->frame(), Rect(60, 132, 200, 200));
    EXPECT_EQ(table.detailLabel()->frame(), Rect(50, 357, 220, 20));
    // Layout makes this label 50 points high and centres it: (504 - 50) / 2 = 227.
    EXPECT_EQ(table.loadingLabel()->frame(), Rect(50, 227, 220, 50));

    table.setContentInset({20, 0, 0, 0});
    table.layoutIfNeeded();
    // The inset of 20 comes off the height first: (504 - 20 - 50) / 2 = 217.
    EXPECT_EQ(table.loadingLabel()->frame(), Rect(50, 217, 220, 50)) << "centred in what the inset leaves";
}

TEST_F(TableScreenTest, UnderAMarginOf40TheCoverBegins40PointsDownInsideTheTable) {
    auto screen = shownScreen();
    screen->setTopMargin(40);
    auto& table = *screen->tableView();
    table.setHasContent(false);
    table.layoutIfNeeded();
    // The cover takes the table's frame as it stands, but that frame is in the coordinates of the
    // screen's view. Inside the table its y of 40 therefore becomes an offset from the table's own
    // top.
    EXPECT_EQ(table.coverView()->frame(), Rect(0, 40, 320, 464));
    // Placed by the cover's height of 464, not by its offset: (464 - 200) / 2 - 20 = 112.
    EXPECT_EQ(table.detailImageView()->frame(), Rect(60, 112, 200, 200));
}

TEST_F(TableScreenTest, OnlyTheTableBaseAnswersTheSnapshotHooks) {
    auto table = makeScreen();
    GridScreen grid;
    ui::ViewController plain;
    // The lookups return null for a controller that lacks the hooks. The table base has both
    // kinds, the other base only the margin hooks, and a plain controller neither, so callers have
    // to test the result.
    EXPECT_NE(nowPlayingBarHooks(*table), nullptr);
    EXPECT_NE(nowPlayingBarSnapshotHooks(*table), nullptr);
    EXPECT_NE(nowPlayingBarHooks(grid), nullptr);
    EXPECT_EQ(nowPlayingBarSnapshotHooks(grid), nullptr);
    EXPECT_EQ(nowPlayingBarHooks(plain), nullptr);
    grid.view();
    grid.setTopMargin(40); // answered with nothing
}

TEST_F(TableScreenTest, TheSnapshotStandsAtTheTopLeftInFrontUntilItIsPopped) {
    auto screen = shownScreen();
    screen->popNowPlayingBarImage(); // nothing shown: nothing happens
    // The one subview is the table.
    EXPECT_EQ(screen->view()->subviews().size(), 1u);

    // 320 x 40 points at scale 2 make 640 x 80 pixels; the frame checked below is in points.
    ui::BitmapContext bar({320, 40}, 2.0);
    auto image = bar.image();
    screen->pushNowPlayingBarImage(image);
    const auto shown = screen->nowPlayingBarImageView();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->frame(), Rect(0, 0, 320, 40));
    EXPECT_EQ(shown->image(), image);
    EXPECT_EQ(screen->view()->subviews().back(), shown);

    // A view added on top gives the second push something to overtake; without it the snapshot
    // would be in front anyway.
    screen->view()->addSubview(std::make_shared<ui::View>());
    ui::BitmapContext other({100, 10}, 2.0);
    screen->pushNowPlayingBarImage(other.image());
    EXPECT_EQ(screen->nowPlayingBarImageView(), shown) << "a second push reuses the view";
    // The second image is 100 x 10 points, yet the view keeps the frame it got from the first
    // push.
    EXPECT_EQ(shown->frame(), Rect(0, 0, 320, 40));
    EXPECT_EQ(screen->view()->subviews().back(), shown) << "and brings it to the front";

    screen->popNowPlayingBarImage();
    EXPECT_FALSE(screen->nowPlayingBarImageView());
    EXPECT_EQ(shown->superview(), nullptr);
    screen->pushNowPlayingBarImage(image);
    // The test still holds the old view, so a new one cannot be given the same address and the
    // comparison is reliable.
    EXPECT_NE(screen->nowPlayingBarImageView(), shown) << "a push after a pop makes a new view";
}

TEST_F(TableScreenTest, BothBasesForwardTheirLayoutPassesToTheNavigationController) {
    auto table = makeScreen();
    auto counting = std::make_shared<CountingNavigationController>(table);
    auto window = makeWindow();
    window->setRootViewController(counting);
    window->layoutIfNeeded();
    // How many passes the first showing takes is left open, so the count is noted here and only
    // the one further pass is checked exactly.
    const int afterShow = counting->forwarded;
    EXPECT_GE(afterShow, 1);
    table->view()->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(counting->forwarded, afterShow + 1);

    auto grid = std::make_shared<GridScreen>();
    auto gridStack = std::make_shared<CountingNavigationController>(grid);
    window->setRootViewController(gridStack);
    window->layoutIfNeeded();
    EXPECT_GE(gridStack->forwarded, 1);

    // A plain navigation controller hears the forwarded pass and does nothing with it.
    auto screen = makeScreen();
    auto plain = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(plain);
    window->layoutIfNeeded();
    const Rect bar = plain->navigationBar()->frame();
    const Rect shown = screen->view()->frame();
    // Called directly, outside any layout pass. The frames must not move and the stack must not be
    // marked for layout again, as a pass that asks for another would keep repeating.
    screen->viewDidLayoutSubviews();
    EXPECT_EQ(plain->navigationBar()->frame(), bar);
    EXPECT_EQ(screen->view()->frame(), shown);
    EXPECT_FALSE(plain->view()->needsLayout());
}

TEST_F(TableScreenTest, APushedTableScreenLiesBelowTheBarAndItsBackButtonPopsIt) {
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("Library");
    auto navigation = std::make_shared<ui::NavigationController>(root);
    auto window = makeWindow();
    window->setRootViewController(navigation);
    window->layoutIfNeeded();

    // The view starts 548 points high, so the 504 expected below can only come from the navigation
    // controller fitting it between y 64 and the window's end at 568.
    auto screen = ORVTableViewController::create<RowsScreen>(ui::TableViewStyle::plain, ui::Size{320, 548});
    screen->rows = 30;
    navigation->pushViewController(screen, true);
    // Goes a little past the end of the animated push, so that the frames checked are the final
    // ones.
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->view()->convertRectToView(screen->view()->bounds(), window.get()),
              Rect(0, 64, 320, 504));
    EXPECT_EQ(screen->tableView()->frame(), Rect(0, 0, 320, 504));
    // 504 / 44 is about 11.5, so the twelfth row shows in part and counts as visible.
    EXPECT_EQ(screen->tableView()->visibleCells().size(), 12u) << "504 points of 44-point rows";

    const auto& back = navigation->navigationBar()->backButton();
    ASSERT_TRUE(back);
    ui::TouchDriver driver(*window, clock);
    // The driver works in window coordinates, so the button's centre is converted from its own.
    driver.tap(back->convertPointToView(back->bounds().center(), window.get()));
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), root);
    // The test's own pointer keeps the popped screen alive, which is why its view can still be
    // asked for its window.
    EXPECT_EQ(screen->view()->window(), nullptr);
}

// The screen in a navigation stack at scale 2: rows, then loading, then empty.
TEST_F(TableScreenTest, RendersTheStackOverRowsThenLoadingThenEmpty) {
    auto root = std::make_shared<ui::ViewController>();
    root->setTitle("Mixtapes");
    auto navigation = std::make_shared<ui::NavigationController>(root);
    auto window = makeWindow();
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    auto screen = ORVTableViewController::create<RowsScreen>(ui::TableViewStyle::plain, ui::Size{320, 548});
    screen->rows = 30;
    screen->setTitle("Tracks");
    screen->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::action, {}, {}));
    // Pushed without animation, so a layout pass is enough before the picture is taken and the
    // clock need not move.
    navigation->pushViewController(screen, false);

    // Files are written only if an output folder is set; the checks below read the image in memory
    // and do not depend on them.
    const auto save = [](const ui::Image& image, const std::string& name) {
        if (auto folder = testsupport::renderOutputFolder()) {
            image.writePNG(*folder / name);
        }
    };
    const ui::Image::Pixel white{255, 255, 255, 255};
    const ui::Image::Pixel barGrey{247, 247, 247, 255};
    const ui::Image::Pixel separator{200, 199, 204, 255};
    window->layoutIfNeeded();
    auto shot = window->snapshotImage(2.0);
    // The window is 320 x 568 points, and at scale 2 every coordinate below is a pixel, twice its
    // point value.
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    save(*shot, "table-screen-rows.png");
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 50), barGrey, 6)) << "the bar";
    EXPECT_TRUE(testsupport::inkBounds(*shot, barGrey, 60, testsupport::PixelBox{0, 40, 200, 124}))
        << "the back button";
    EXPECT_TRUE(testsupport::inkBounds(*shot, barGrey, 60, testsupport::PixelBox{540, 40, 640, 124}))
        << "the right item";
    // The first row ends at y 64 + 44 = 108, pixel 216, so its separator is the last pixel line
    // before that, 215.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(300, (64 + 44) * 2 - 1), separator, 8))
        << "the first row's line";
    EXPECT_TRUE(testsupport::inkBounds(*shot, white, 60, testsupport::PixelBox{20, 130, 300, 200}))
        << "the first row's text";

    auto& table = *screen->tableView();
    table.setIsLoading(true);
    window->layoutIfNeeded();
    shot = window->snapshotImage(2.0);
    save(*shot, "table-screen-loading.png");
    // The pixel that held the first row's separator, now white because the cover lies over it.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(300, (64 + 44) * 2 - 1), white, 2)) << "the white cover";
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 50), barGrey, 6)) << "the bar above the cover";
    // "Loading..." in the middle of the 504-point table: rows 227 to 277 below y 64.
    const auto ink = testsupport::inkBounds(*shot, white, 40,
                                            testsupport::PixelBox{0, (64 + 227) * 2, 640, (64 + 277) * 2});
    ASSERT_TRUE(ink);
    EXPECT_NEAR(ink->midX(), 320, 6);
    // The label's white level of 0.6 is 0.6 x 255 = 153. Pixels at the edges of the letters blend
    // with the white behind them, so one pixel close to full grey on the middle line is enough.
    bool grey = false;
    for (int x = ink->x0; x < ink->x1 && !grey; ++x) {
        grey = testsupport::isNear(shot->pixelAt(x, static_cast<int>(ink->midY())), {153, 153, 153, 255}, 12);
    }
    EXPECT_TRUE(grey) << "grey ink";
    // From just under the bar, whose edge is at pixel 128, down to the label's top at (64 + 227) x
    // 2 = 582.
    EXPECT_FALSE(testsupport::inkBounds(*shot, white, 10, testsupport::PixelBox{0, 130, 640, (64 + 227) * 2}))
        << "nothing else on the cover";

    // Loading ends first; otherwise "Loading..." would stay on the cover behind the empty state
    // and add its ink to the areas checked below.
    table.setIsLoading(false);
    table.detailImageView()->setImage(ui::Image::imageNamed("nodownloads.png"));
    table.detailLabel()->setText("Nothing here yet.");
    table.setHasContent(false);
    window->layoutIfNeeded();
    shot = window->snapshotImage(2.0);
    save(*shot, "table-screen-empty.png");
    // The image view's rows in the window: y 132 to 332 in the table, 64 lower in the window,
    // doubled to pixels 392 to 792.
    const auto picture = testsupport::inkBounds(
        *shot, white, 24, testsupport::PixelBox{0, (64 + 132) * 2, 640, (64 + 332) * 2});
    ASSERT_TRUE(picture) << "the empty-state image";
    EXPECT_NEAR(picture->midX(), 320, 20);
    // The label starts 357 points down the table, so its 20 points fill pixel rows 842 to 882.
    EXPECT_TRUE(testsupport::inkBounds(*shot, white, 40,
                                       testsupport::PixelBox{0, (64 + 357) * 2, 640, (64 + 377) * 2}))
        << "the text under it";
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(300, (64 + 44) * 2 - 1), white, 2)) << "no separators";
}

} // namespace
