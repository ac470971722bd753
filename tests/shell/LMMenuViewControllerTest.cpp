// The side menu in a real reveal container and window, with the three lists the launch gives it
// (placeholder screens stand for the section stacks): the start row and content, the views, the
// headers and cells with their looks, taps, selection by code, the highlight that deselectRows
// clears, rotation, and the container and menu freed once let go.

#include "shell/LMMenuViewController.h"
#include "shell/LMMenuCell.h"
#include "shell/LMRevealViewController.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Font.h"
#include "ui/GradientLayer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/SearchBar.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::isNear;
using ui::Color;
using ui::IndexPath;
using ui::Rect;
using ui::View;
using Pixel = ui::Image::Pixel;

// A screen standing for a section's stack: its pushed screens are views laid over its own.
class Stack : public ui::ViewController {
  public:
    // The colour is only stored here; it reaches the view when loadView runs, so a stack can be
    // made long before its view is wanted.
    explicit Stack(Color color) : color_(color) {}
    void loadView() override {
        auto view = std::make_shared<View>(Rect{0, 0, 320, 568});
        view->setBackgroundColor(color_);
        setView(view);
    }
    // The new view takes the bounds of the stack's own view and so covers it whole. It is also
    // kept in pushed, which lets a test ask later whether it still has its superview after the
    // stack was taken off screen and shown again.
    void push(Color color) {
        auto screen = std::make_shared<View>(view()->bounds());
        screen->setBackgroundColor(color);
        view()->addSubview(screen);
        pushed.push_back(screen);
    }
    std::vector<std::shared_ptr<View>> pushed;

  private:
    Color color_;
};

// Both keys are put in the map even without an image: the image key then holds a null pointer, so
// the menu has to cope with a null value and not only with a missing key.
LMMenuCellInfo entry(const std::string& text, std::shared_ptr<ui::Image> image = nullptr) {
    return {{std::string(LMMenuCellTextKey), text}, {std::string(LMMenuCellImageKey), std::move(image)}};
}

// The size of 20 by 20 is smaller than the 50 by 43 frame the long menu expects for the image
// view, so that frame has to come from the cell's layout and not from the image.
std::shared_ptr<ui::Image> icon() {
    ui::BitmapContext bitmap({20, 20}, 2.0);
    cairo_t* cr = bitmap.context().cairo();
    cairo_set_source_rgb(cr, 1, 0.5, 0);
    cairo_paint(cr);
    return bitmap.image();
}

// Window coordinates of the rows and headers while the menu's table is not scrolled: the table
// begins under the 44-point search bar; section 0 has no header.
constexpr double kTableTop = 44;
// For {1, 1} this gives 44 + 44 + 21 + 44 + 22 = 175, and for {2, 0} it gives 44 + 197 + 21 + 0 +
// 22 = 284. It fits the launch's lists only: other row counts shift the sections, and a section
// above 2 would read past the array.
double rowMidY(const IndexPath& p) {
    // Section 0 is a single row of 44; section 1 is a header of 21 and three rows of 44, so
    // section 2 begins at 197 within the table.
    static const double sectionTops[] = {0, 44, 44 + 21 + 3 * 44};
    return kTableTop + sectionTops[p.section] + (p.section > 0 ? 21 : 0) + p.row * 44 + 22;
}

// A test may call makeMenu, set menu itself or do neither before show, which fills in the launch's
// menu when there is none. Anything that needs laid out cells or touches has to come after show,
// since the window and the touch driver exist only from then on.
class MenuTest : public testsupport::UITestFixture {
  protected:
    // Only the container is made here, after the base fixture is set up. The menu waits, because
    // its lists are given at creation and some tests need their own.
    void SetUp() override {
        UITestFixture::SetUp();
        reveal = LMRevealViewController::create();
        // This colour shows wherever the menu draws nothing, as the table's background is clear;
        // the rendered test looks for it below the last row.
        reveal->view()->setBackgroundColor(Color::rgb(50, 57, 74));
    }

    // The menu with the launch's three lists.
    void makeMenu(std::shared_ptr<View> bar = std::make_shared<View>(Rect{0, 0, 320, 44})) {
        searchBar = std::move(bar);
        // The three lists run in parallel: the header title by section, then the controllers and
        // the cell entries by section and row. "New Releases" stands in both titled sections, so a
        // lookup by text alone would be ambiguous and the tests compare index paths.
        menu = LMMenuViewController::create(
            reveal, searchBar, {std::nullopt, "MIXTAPES", "SINGLES"},
            {{library}, {newReleases, popular, upcoming}, {singles}},
            {{entry("Library")},
             {entry("New Releases"), entry("Popular Right Now"), entry("Upcoming")},
             {entry("New Releases")}});
    }

    // The container in a window; the launch's menu unless the test has made one.
    void show() {
        // A menu made earlier is kept, so tests can check its state before the window exists and
        // then go on with the same object.
        if (!menu) {
            makeMenu();
        }
        window = std::make_shared<ui::Window>();
        window->setRootViewController(reveal);
        window->makeKeyAndVisible();
        // Layout is forced here so that the table has its frame and its visible cells before a
        // test reads them or taps a row.
        window->layoutIfNeeded();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }

    ui::TableView& table() const { return *menu->menuTableView(); }
    std::shared_ptr<ui::TableViewCell> cell(const IndexPath& p) const {
        return table().cellForRowAtIndexPath(p);
    }
    // Rows whose cell shows the highlight.
    std::vector<IndexPath> highlightedRows() const {
        // A row counts only if its cell is marked selected and its selected background is really
        // in the cell, so a flag without the matching look does not pass. Just the visible rows
        // are searched: a selected row that is scrolled away is not reported.
        std::vector<IndexPath> rows;
        for (const auto& p : table().indexPathsForVisibleRows()) {
            auto c = cell(p);
            if (c->isSelected() && c->selectedBackgroundView()->superview() == c.get()) {
                rows.push_back(p);
            }
        }
        return rows;
    }
    // The x of 100 lies well inside the menu's 260 points. The y comes from rowMidY, so this suits
    // only the launch's lists with the table unscrolled.
    void tapRow(const IndexPath& p) { driver->tap({100, rowMidY(p)}); }

    // The stacks differ in colour and belong to the fixture, so a test can compare the shown
    // controller by identity. The one for the start row is white, which the rendered test expects
    // to the right of the open menu.
    std::shared_ptr<Stack> library = std::make_shared<Stack>(Color::rgb(240, 240, 240));
    std::shared_ptr<Stack> newReleases = std::make_shared<Stack>(Color::whiteColor());
    std::shared_ptr<Stack> popular = std::make_shared<Stack>(Color::rgb(250, 240, 200));
    std::shared_ptr<Stack> upcoming = std::make_shared<Stack>(Color::rgb(200, 240, 250));
    std::shared_ptr<Stack> singles = std::make_shared<Stack>(Color::rgb(240, 200, 250));
    std::shared_ptr<View> searchBar;
    std::shared_ptr<LMRevealViewController> reveal;
    std::shared_ptr<LMMenuViewController> menu;
    std::shared_ptr<ui::Window> window;
    // Declared after the window it is built on, so it is destroyed first when the fixture goes.
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(MenuTest, CreationInstallsTheMenuAndShowsNewReleasesOfMixtapesSelectedBeforeAnyTap) {
    makeMenu();
    // At once, before the container is in a window.
    EXPECT_EQ(reveal->sidebarViewController(), menu);
    // The start row is {1, 0}, the first row of the second section, and its controller becomes the
    // content during creation without a selection by the test.
    EXPECT_EQ(reveal->contentViewController(), newReleases);
    // The two children are the menu and the shown stack; the other stacks are not added to the
    // container until they are selected.
    EXPECT_EQ(reveal->childViewControllers().size(), 2u);
    EXPECT_EQ(newReleases->view()->superview(), reveal->contentContainerView().get());
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{1, 0}));
    EXPECT_EQ(menu->edgesForExtendedLayout(), ui::RectEdge::none);
    EXPECT_FALSE(reveal->isSidebarShowing());

    // The menu made above is kept, so what follows checks that its early selection carries over to
    // the table once there are cells to highlight.
    show();
    EXPECT_EQ(table().numberOfSections(), 3);
    EXPECT_EQ(table().numberOfRowsInSection(0), 1);
    EXPECT_EQ(table().numberOfRowsInSection(1), 3);
    EXPECT_EQ(table().numberOfRowsInSection(2), 1);
    EXPECT_EQ(table().indexPathForSelectedRow(), (IndexPath{1, 0}));
    EXPECT_EQ(highlightedRows(), std::vector<IndexPath>{(IndexPath{1, 0})})
        << "the New Releases of MIXTAPES, not that of SINGLES";
    EXPECT_EQ(cell({1, 0})->textLabel()->text(), "New Releases");
    EXPECT_EQ(cell({0, 0})->textLabel()->text(), "Library");
    EXPECT_EQ(cell({1, 1})->textLabel()->text(), "Popular Right Now");
    EXPECT_EQ(cell({2, 0})->textLabel()->text(), "New Releases");
    EXPECT_EQ(reveal->contentViewController(), newReleases);

    // This is a static setting and not one of a single menu, so it is changed only after the
    // checks of the first menu are done.
    core::Platform::setFoundationVersionNumber(993.9);
    auto early = LMRevealViewController::create();
    // A null search bar is allowed, and {1, 0} again decides the content: here it is the upcoming
    // stack, because the second section of these lists holds nothing else.
    auto earlyMenu =
        LMMenuViewController::create(early, nullptr, {std::nullopt, "MIXTAPES"}, {{library}, {upcoming}},
                                     {{entry("Library")}, {entry("Upcoming")}});
    EXPECT_EQ(earlyMenu->edgesForExtendedLayout(), ui::RectEdge::all) << "before iOS 7 nothing is set";
    EXPECT_EQ(early->contentViewController(), upcoming);
}

TEST_F(MenuTest, ListsWithoutAStartRowShowNoContentAndRowsBeyondTheControllersSelectNothing) {
    // The second section has no rows, so the start row {1, 0} does not exist. The lists are also
    // uneven: one controller section against two entry sections, and one controller against two
    // rows in the first, so both levels of the lookup need a bounds check.
    menu = LMMenuViewController::create(reveal, nullptr, {std::nullopt, "EMPTY"}, {{library}},
                                        {{entry("Library"), entry("No screen")}, {}});
    EXPECT_EQ(reveal->sidebarViewController(), menu);
    EXPECT_EQ(reveal->contentViewController(), nullptr);
    show();
    EXPECT_EQ(table().numberOfRowsInSection(1), 0);
    reveal->toggleSidebar(true, 0);
    tapRow({0, 0});
    // One turn of the run loop is enough for the library to become the content; the time of the
    // closing animation is not waited for.
    runLoopTurn();
    EXPECT_EQ(reveal->contentViewController(), library);
    reveal->toggleSidebar(true, 0);
    // The y is 44 + 44 + 22 = 110, the middle of the second row of section 0, which has an entry
    // but no controller.
    driver->tap({100, kTableTop + 44 + 22});
    advance(LMSidebarAnimationDuration);
    // The selection follows the tap even though no screen belongs to the row, so selectedIndexPath
    // need not name the row of the shown content.
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{0, 1}));
    EXPECT_EQ(reveal->contentViewController(), library) << "a row without a controller changes nothing shown";
}

TEST_F(MenuTest, TheViewHoldsTheSearchBarAndTheDarkTableAndIsTheSidebarsWidthOnceItAppears) {
    show();
    const auto& view = menu->view();
    EXPECT_EQ(view->frame(), Rect(0, 0, 260, 568));
    EXPECT_EQ(view->autoresizingMask(), ui::AutoresizingMask::flexibleHeight);
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], searchBar);
    // The bar keeps its 320 points although the menu's view is 260 wide: it is not narrowed along
    // with the view.
    EXPECT_EQ(searchBar->frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(view->subviews()[1], menu->menuTableView());
    // The table takes what the bar leaves: it starts at 44 and is 568 - 44 = 524 high.
    EXPECT_EQ(table().frame(), Rect(0, 44, 260, 524));
    EXPECT_EQ(table().style(), ui::TableViewStyle::plain);
    EXPECT_EQ(table().autoresizingMask(), ui::AutoresizingMask::flexibleHeight);
    EXPECT_TRUE(table().backgroundColor().isClear());
    EXPECT_EQ(table().separatorStyle(), ui::TableViewCellSeparatorStyle::none);
    EXPECT_FALSE(table().scrollsToTop());
    EXPECT_EQ(table().dataSource(), menu);
    EXPECT_EQ(table().delegate(), menu);
    EXPECT_EQ(table().rowHeight(), 44);
}

// A bar whose natural size is the real bar's.
class FittingBar : public View {
  public:
    using View::View;
    // The proposed size is ignored, so the bar ends at 320 by 44 whatever width the menu offers
    // it.
    ui::Size sizeThatFits(ui::Size) const override { return {320, 44}; }
};

TEST_F(MenuTest, TheSearchBarIsFittedToItsNaturalSizeWhenTheMenuAppears) {
    // The starting frame differs from the natural size in both directions; with a frame of 320 by
    // 44 the test could not tell fitting from leaving the bar alone.
    auto bar = std::make_shared<FittingBar>(Rect{0, 0, 100, 30});
    makeMenu(bar);
    EXPECT_EQ(bar->frame(), Rect(0, 0, 100, 30)) << "added at its own frame";
    EXPECT_EQ(bar->superview(), menu->view().get());
    show();
    EXPECT_EQ(bar->frame(), Rect(0, 0, 320, 44));
    EXPECT_EQ(menu->view()->frame(), Rect(0, 0, 260, 568));
}

TEST_F(MenuTest, SectionsWithoutHeaderHaveNoHeaderAndTheOthersTheGradientStrip) {
    show();
    EXPECT_EQ(menu->heightForHeaderInSection(table(), 0), 0);
    EXPECT_EQ(menu->viewForHeaderInSection(table(), 0), nullptr);
    EXPECT_EQ(table().headerViewForSection(0), nullptr);
    EXPECT_EQ(table().rectForRowAtIndexPath({0, 0}), Rect(0, 0, 260, 44)) << "no header space above Library";
    // Library's row takes 44 and the MIXTAPES header 21, so the first row of section 1 begins at
    // 65.
    EXPECT_EQ(table().rectForRowAtIndexPath({1, 0}), Rect(0, 65, 260, 44));
    // The sum is 218: 44 for Library, 21 for the first header, 132 for its three rows and 21 for
    // the second header.
    EXPECT_EQ(table().rectForRowAtIndexPath({2, 0}), Rect(0, 44 + 21 + 3 * 44 + 21, 260, 44));

    for (int section : {1, 2}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(menu->heightForHeaderInSection(table(), section), 21);
        auto header = table().headerViewForSection(section);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->frame(), table().rectForHeaderInSection(section));
        ASSERT_FALSE(header->layer().sublayers().empty());
        // As the first sublayer the gradient lies behind the title and the thin strips; placed
        // later it would cover them.
        auto gradient = std::dynamic_pointer_cast<ui::GradientLayer>(header->layer().sublayers()[0]);
        ASSERT_TRUE(gradient) << "the gradient is the layer's first sublayer";
        EXPECT_EQ(gradient->frame(), Rect(0, 0, 568, 21)) << "as wide as the screen is high";
        EXPECT_EQ(gradient->colors(), (std::vector<Color>{Color::rgb(67, 74, 94), Color::rgb(57, 64, 82)}));

        ASSERT_EQ(header->subviews().size(), 3u);
        auto title = std::dynamic_pointer_cast<ui::Label>(header->subviews()[0]);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), section == 1 ? "MIXTAPES" : "SINGLES");
        // The title is inset by 12 at each side and by 5 above and below: 568 - 24 = 544 wide and
        // 21 - 10 = 11 high.
        EXPECT_EQ(title->frame(), Rect(12, 5, 544, 11));
        EXPECT_EQ(title->font(), *ui::Font::fontWithName("Helvetica-Bold", 0.8 * ui::Font::systemFontSize()));
        EXPECT_EQ(title->shadowOffset(), ui::Size(0, 1));
        EXPECT_EQ(title->shadowColor(), Color::blackColor().withAlpha(0.25));
        EXPECT_EQ(title->textColor(), Color::rgb(125, 129, 146));
        EXPECT_TRUE(title->backgroundColor().isClear());
        EXPECT_EQ(header->subviews()[1]->frame(), Rect(0, 0, 568, 1));
        EXPECT_EQ(header->subviews()[1]->backgroundColor(), Color::rgb(78, 86, 103));
        EXPECT_EQ(header->subviews()[2]->frame(), Rect(0, 21, 568, 1));
        EXPECT_EQ(header->subviews()[2]->backgroundColor(), Color::rgb(36, 42, 5));
    }
}

TEST_F(MenuTest, CellsHaveTheMenusLookAndRules) {
    show();
    auto shown = std::dynamic_pointer_cast<LMMenuCell>(cell({1, 1}));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->reuseIdentifier(), "LMMenuCell");
    EXPECT_EQ(shown->style(), ui::TableViewCellStyle::defaultStyle);
    EXPECT_TRUE(shown->clipsToBounds());
    EXPECT_EQ(shown->backgroundColor(), Color::rgb(54, 61, 77));
    EXPECT_EQ(shown->selectedBackgroundView()->backgroundColor(), Color::rgb(38, 44, 58));
    EXPECT_EQ(shown->imageView()->contentMode(), ui::ContentMode::center);
    const auto& label = *shown->textLabel();
    EXPECT_EQ(label.font(), *ui::Font::fontWithName("Helvetica", 1.2 * ui::Font::systemFontSize()));
    EXPECT_EQ(label.shadowOffset(), ui::Size(0, 1));
    EXPECT_EQ(label.shadowColor(), Color::blackColor().withAlpha(0.25));
    EXPECT_EQ(label.textColor(), Color::rgb(196, 204, 218));

    // Whatever in the content view is neither the text label nor the image view is taken as a
    // rule. The comparison below thus fails on an extra, missing or reordered view as well as on a
    // wrong colour.
    std::vector<std::pair<Rect, Color>> rules;
    for (const auto& sub : shown->contentView()->subviews()) {
        if (sub != shown->textLabel() && sub != shown->imageView()) {
            rules.emplace_back(sub->frame(), sub->backgroundColor());
        }
    }
    // Two rules lie at the top of the 44-point cell and one on its last point, from 43 to 44. They
    // are 568 wide, more than the 260-point cell, which is why the cell has to clip to its bounds.
    EXPECT_EQ(rules, (std::vector<std::pair<Rect, Color>>{{{0, 0, 568, 1}, Color::rgb(54, 61, 76)},
                                                          {{0, 1, 568, 1}, Color::rgb(54, 61, 77)},
                                                          {{0, 43, 568, 1}, Color::rgb(40, 47, 61)}}));
}

TEST_F(MenuTest, ATapOnTheShownRowOnlyClosesTheSidebar) {
    show();
    // A pushed screen gives the shown stack some state, so that a tap which rebuilt or reset the
    // stack would be noticed.
    newReleases->push(Color::rgb(10, 200, 10));
    reveal->toggleSidebar(true, 0);
    // This is a copy taken before the tap, so the later comparison is with the old list and not
    // with the container's current one.
    const auto childrenBefore = reveal->childViewControllers();

    tapRow({1, 0});
    // The flag changes as soon as the tap is handled, while the content still has to slide back;
    // its x is therefore checked only after the animation's time has passed.
    EXPECT_FALSE(reveal->isSidebarShowing());
    advance(LMSidebarAnimationDuration);
    EXPECT_EQ(reveal->contentContainerView()->frame().x(), 0);
    EXPECT_EQ(reveal->contentViewController(), newReleases);
    EXPECT_EQ(reveal->childViewControllers(), childrenBefore) << "no transition";
    EXPECT_TRUE(reveal->view()->isUserInteractionEnabled());
    ASSERT_EQ(newReleases->pushed.size(), 1u);
    EXPECT_EQ(newReleases->pushed[0]->superview(), newReleases->view().get()) << "the pushed screen stays";
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{1, 0}));
    EXPECT_EQ(highlightedRows(), std::vector<IndexPath>{(IndexPath{1, 0})});
}

TEST_F(MenuTest, TappingPopularRightNowShowsItsStackAndDeselectRowsLeavesTheSelectedIndexPath) {
    show();
    newReleases->push(Color::rgb(10, 200, 10));
    reveal->toggleSidebar(true, 0);

    tapRow({1, 1});
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{1, 1}));
    EXPECT_FALSE(reveal->isSidebarShowing()) << "closing over the animation's duration";
    EXPECT_EQ(highlightedRows(), std::vector<IndexPath>{(IndexPath{1, 1})})
        << "the highlight stays on the row";
    advance(LMSidebarAnimationDuration);
    EXPECT_EQ(reveal->contentViewController(), popular);
    EXPECT_EQ(popular->view()->superview(), reveal->contentContainerView().get());
    // The stack shown before leaves the view hierarchy, but the menu's lists and the fixture still
    // own it, which is how it can return with its pushed screen.
    EXPECT_EQ(newReleases->view()->superview(), nullptr);
    EXPECT_EQ(reveal->contentContainerView()->frame().x(), 0);

    // Two records of the selection part here: the table's own is cleared together with the
    // highlight, while the menu's selectedIndexPath and the shown content stay.
    menu->deselectRows();
    EXPECT_TRUE(highlightedRows().empty());
    EXPECT_FALSE(table().indexPathForSelectedRow());
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{1, 1})) << "still names Popular Right Now";
    EXPECT_EQ(reveal->contentViewController(), popular);

    // Back to New Releases: its stack kept its pushed screen while another was shown.
    reveal->toggleSidebar(true, 0);
    tapRow({1, 0});
    advance(LMSidebarAnimationDuration);
    EXPECT_EQ(reveal->contentViewController(), newReleases);
    ASSERT_EQ(newReleases->pushed.size(), 1u);
    EXPECT_EQ(newReleases->pushed[0]->superview(), newReleases->view().get());
    EXPECT_EQ(highlightedRows(), std::vector<IndexPath>{(IndexPath{1, 0})});
}

TEST_F(MenuTest, DeselectRowsWithoutATapClearsTheStartRowsHighlight) {
    show();
    // The start row was highlighted by creation and not by a touch, so clearing must not depend on
    // a row having been tapped before.
    menu->deselectRows();
    EXPECT_TRUE(highlightedRows().empty());
    EXPECT_EQ(menu->selectedIndexPath(), (IndexPath{1, 0}));
    EXPECT_EQ(reveal->contentViewController(), newReleases);
}

TEST_F(MenuTest, SelectingByCodeShowsTheRowsControllerAndLeavesTheSidebarAsItIs) {
    show();
    for (bool open : {true, false}) {
        SCOPED_TRACE(open);
        reveal->toggleSidebar(open, 0);
        // Each pass picks a row that is not the shown one: first from New Releases to singles with
        // the sidebar open, then from singles to the library with it closed. Picking the shown row
        // would prove no change of content.
        const IndexPath target = open ? IndexPath{2, 0} : IndexPath{0, 0};
        menu->selectRowAtIndexPath(target, false, ui::TableViewScrollPosition::none);
        EXPECT_EQ(menu->selectedIndexPath(), target);
        EXPECT_EQ(highlightedRows(), std::vector<IndexPath>{target});
        runLoopTurn(); // the zero-time transition completes
        EXPECT_EQ(reveal->contentViewController(), open ? singles : library);
        EXPECT_EQ(reveal->isSidebarShowing(), open);
        // With the sidebar open the content is moved right by the menu's width of 260; selecting
        // by code must not slide it back as a tap does.
        EXPECT_EQ(reveal->contentContainerView()->frame().x(), open ? 260 : 0);
    }
}

// A menu of many rows, every third with an icon, to see rows scroll, cells come back for other
// rows and the text move beside an icon.
class LongMenuTest : public MenuTest {
  protected:
    // The base creates the container first, since the menu needs it. The menu is set before show,
    // which would otherwise build the launch's three lists.
    void SetUp() override {
        MenuTest::SetUp();
        std::vector<LMMenuCellInfo> entries;
        std::vector<std::shared_ptr<ui::ViewController>> controllers;
        for (int i = 0; i < 40; ++i) {
            entries.push_back(i % 3 == 0 ? entry("Row " + std::to_string(i), icon())
                                         : entry("Row " + std::to_string(i)));
            controllers.push_back(std::make_shared<Stack>(Color::whiteColor()));
        }
        // Kept so that a test can check by identity which row's controller is shown.
        rowControllers = controllers;
        menu = LMMenuViewController::create(reveal, std::make_shared<View>(Rect{0, 0, 320, 44}),
                                            {std::nullopt, "MANY"}, {{library}, controllers},
                                            {{entry("Library")}, entries});
        show();
    }
    // Text and icon are both derived from the row number, so a reused cell that kept anything from
    // its earlier row fails. With an icon the text runs from 50 to 250, without one from 10 to
    // 210; the height of 43 ends where the cell's bottom rule begins.
    void expectRowsLaidOutByTheirIcons() {
        for (const auto& p : table().indexPathsForVisibleRows()) {
            if (p.section != 1) {
                continue;
            }
            SCOPED_TRACE(p.row);
            auto c = cell(p);
            // The frames of the image view and label are set by the cell's layout, so it has to
            // run before they are read.
            c->layoutIfNeeded();
            EXPECT_EQ(c->textLabel()->text(), "Row " + std::to_string(p.row));
            if (p.row % 3 == 0) {
                EXPECT_TRUE(c->imageView()->image());
                EXPECT_EQ(c->imageView()->frame(), Rect(0, 0, 50, 43));
                EXPECT_EQ(c->textLabel()->frame(), Rect(50, 0, 200, 43));
            } else {
                EXPECT_FALSE(c->imageView()->image()) << "a reused cell shows no earlier icon";
                EXPECT_EQ(c->textLabel()->frame(), Rect(10, 0, 200, 43));
            }
        }
    }
    std::vector<std::shared_ptr<ui::ViewController>> rowControllers;
};

TEST_F(LongMenuTest, TextBeginsAtTenOrBesideTheIconAtFiftyAlsoInReusedCells) {
    expectRowsLaidOutByTheirIcons();
    // The offsets go down, back up and down again, so cells are reused in both directions. Row n
    // begins at 65 + 44n, which makes the topmost rows 3, 8, 0 and 12: rows with and without an
    // icon change places.
    for (double y : {200.0, 430.0, 97.0, 610.0}) {
        table().setContentOffset({0, y});
        // Moving the offset alone is not relied on to bring in the new rows; layout is forced
        // before they are read.
        window->layoutIfNeeded();
        expectRowsLaidOutByTheirIcons();
    }
}

TEST_F(LongMenuTest, SelectingByCodeScrollsToThePositionOrWithNoneIntoView) {
    // The table is higher than the launch's rows but not than these 41, so only here can the start
    // row be scrolled up: to 44 + 21 = 65.
    EXPECT_EQ(table().contentOffset().y, table().rectForRowAtIndexPath({1, 0}).minY())
        << "the start row is scrolled to the top";
    menu->selectRowAtIndexPath({1, 30}, false, ui::TableViewScrollPosition::none);
    const Rect row = table().rectForRowAtIndexPath({1, 30});
    // Row 30 spans 1385 to 1429, below the visible part, so the table moves just far enough to
    // show its lower edge: 1429 - 524 = 905.
    EXPECT_EQ(table().contentOffset().y, row.maxY() - table().bounds().height()) << "just into view";
    EXPECT_EQ(highlightedRows(), std::vector<IndexPath>{(IndexPath{1, 30})});
    menu->selectRowAtIndexPath({1, 10}, false, ui::TableViewScrollPosition::top);
    // The top position puts row 10 at the upper edge, an offset of 65 + 440 = 505.
    EXPECT_EQ(table().contentOffset().y, table().rectForRowAtIndexPath({1, 10}).minY());
    runLoopTurn();
    // Row 30 was selected in the same turn of the run loop, and still the later selection decides
    // the content.
    EXPECT_EQ(reveal->contentViewController(), rowControllers[10]);
}

TEST_F(MenuTest, RotatesToEveryOrientationButUpsideDownWhichOnlyThePadAllows) {
    makeMenu();
    using O = ui::InterfaceOrientation;
    // One menu is asked under both idioms, so the answer has to follow the current device and not
    // what held when the menu was made.
    for (auto idiom : {ui::UserInterfaceIdiom::phone, ui::UserInterfaceIdiom::pad}) {
        ui::Device::currentDevice().setUserInterfaceIdiom(idiom);
        for (auto o : {O::portrait, O::landscapeLeft, O::landscapeRight}) {
            EXPECT_TRUE(menu->shouldAutorotateToInterfaceOrientation(o));
        }
        EXPECT_EQ(menu->shouldAutorotateToInterfaceOrientation(O::portraitUpsideDown),
                  idiom == ui::UserInterfaceIdiom::pad);
    }
}

TEST_F(MenuTest, AContainerAndMenuLetGoAreFreed) {
    show();
    tapRow({1, 1}); // a transition and a closing animation leave work on the run loop
    // The weak pointers are taken while the objects are still owned; they alone can tell
    // afterwards whether the objects are gone.
    std::weak_ptr<LMRevealViewController> weakReveal = reveal;
    std::weak_ptr<LMMenuViewController> weakMenu = menu;
    std::weak_ptr<Stack> weakPopular = popular;
    window->setRootViewController(nullptr);
    window.reset();
    driver.reset();
    reveal.reset();
    menu.reset();
    // The fixture's own reference has to go too, or the stack would live on whatever the menu does
    // with its lists.
    popular.reset();
    // Time passes before the checks, so that work still waiting on the run loop can finish and
    // drop what it holds.
    advance(1);
    EXPECT_TRUE(weakReveal.expired()) << "the menu does not keep its container";
    EXPECT_TRUE(weakMenu.expired());
    EXPECT_TRUE(weakPopular.expired()) << "the menu's lists go with it";
}

TEST_F(MenuTest, RenderedOpenContainerShowsTheMenuRowsTheSelectedRowAndTheHeaderGradient) {
    // The sidebar's search bar with the application's search bar images.
    auto bar = std::make_shared<ui::SearchBar>();
    auto barImage = ui::Image::imageNamed("searchBarBG.png");
    auto fieldImage = ui::Image::imageNamed("searchTextBG.png");
    auto searchIcon = ui::Image::imageNamed("searchBarIcon.png");
    // A missing image ends the test here, before fieldImage is dereferenced.
    ASSERT_TRUE(barImage && fieldImage && searchIcon);
    bar->setBackgroundImage(barImage);
    bar->setSearchFieldBackgroundImage(fieldImage->resizableImageWithCapInsets({16, 17, 16, 17}),
                                       ui::ControlState::normal);
    bar->setImage(searchIcon, ui::SearchBarIcon::search, ui::ControlState::normal);
    bar->setPlaceholder("Search");
    makeMenu(bar);
    show();
    reveal->toggleSidebar(true, 0);
    window->layoutIfNeeded();
    const auto image = window->snapshotImage(2.0);
    ASSERT_TRUE(image);
    // The picture is written only when an output folder is given; the checks below read the image
    // in memory either way.
    if (auto folder = testsupport::renderOutputFolder()) {
        ASSERT_TRUE(image->writePNG(*folder / "menu-open.png"));
    }
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);
    // Takes points and reads the pixel at twice the value, cutting off fractions: (5, 175) reads
    // pixel (10, 350).
    auto px = [&](double x, double y) {
        return image->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2));
    };
    const Pixel row{54, 61, 77, 255}, selected{38, 44, 58, 255};

    // Left of the text, in the middle of rows: the row colour, the selected row darker.
    EXPECT_EQ(px(5, rowMidY({0, 0})), row);
    EXPECT_EQ(px(5, rowMidY({1, 1})), row);
    EXPECT_EQ(px(5, rowMidY({2, 0})), row);
    // Samples at x 5 and 250 lie near both edges of the 260-point row and outside its text, so the
    // darker colour must fill the whole width.
    EXPECT_EQ(px(5, rowMidY({1, 0})), selected);
    EXPECT_EQ(px(250, rowMidY({1, 0})), selected);
    // The bottom rule of a row.
    EXPECT_EQ(px(5, rowMidY({1, 1}) + 21.5), (Pixel{40, 47, 61, 255}));
    // The MIXTAPES header: its top rule, then the gradient darkening downwards.
    const double headerTop = kTableTop + 44;
    EXPECT_EQ(px(5, headerTop + 0.5), (Pixel{78, 86, 103, 255}));
    // Both samples keep clear of the top rule. At 2 of 21 points the gradient has gone about a
    // tenth of its way, so red is near 66 rather than 67; at 20 it is almost at its end colour.
    const Pixel high = px(5, headerTop + 2), low = px(5, headerTop + 20);
    EXPECT_TRUE(isNear(high, {66, 73, 93, 255}, 2)) << int(high.red) << "," << int(high.green);
    EXPECT_TRUE(isNear(low, {57, 64, 82, 255}, 2)) << int(low.red) << "," << int(low.green);
    EXPECT_GT(high.blue, low.blue);
    // The header's title and the rows' texts are drawn in their colours.
    auto inkNear = [&](Pixel colour, testsupport::PixelBox box) {
        int count = 0;
        for (int y = box.y0; y < box.y1; ++y) {
            for (int x = box.x0; x < box.x1; ++x) {
                count += isNear(image->pixelAt(x, y), colour, 16) ? 1 : 0;
            }
        }
        return count;
    };
    // With the header at 88 points the box covers y from 92 to 106 and x from 12 to 100, around
    // the title, which starts at 12 and spans 93 to 104.
    EXPECT_GT(inkNear({125, 129, 146, 255}, {24, int(headerTop * 2) + 8, 200, int(headerTop * 2) + 36}), 20);
    const int textTop = int((rowMidY({1, 1}) - 12) * 2);
    EXPECT_GT(inkNear({196, 204, 218, 255}, {20, textTop, 400, textTop + 48}), 40);
    // Below the last row the container's colour; right of 260 the shown stack.
    EXPECT_EQ(px(100, 500), (Pixel{50, 57, 74, 255}));
    // At x 300 the content container, moved right by 260, shows the white New Releases stack.
    EXPECT_EQ(px(300, 300), (Pixel{255, 255, 255, 255}));
}

} // namespace
