/*
 * Covers the collection view with its flow layout, and the refresh control in both a collection
 * view and a table. SetUp() builds a two-column grid in a window; Items serves as its data source
 * and delegate, counting the cells and footers it is asked for. Tests change the layout or scroll
 * the grid, or send touches through the driver, then compare frames, visible cells and counters.
 * The refresh tests build on the same grid and pull it down with a touch that stays on until the
 * test lifts it.
 */
#include "ui/CollectionView.h"
#include "support/UITestFixture.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/RefreshControl.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui::IndexPath;
using ui::Point;
using ui::Rect;

// A grid cell that counts its reuses and shows which item it holds.
class TileCell : public ui::CollectionViewCell {
  public:
    // -1 marks a cell that has never been filled. Items uses that to tell new cells from reused
    // ones.
    int item = -1;
    int reused = 0;
    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        ++reused;
    }
};

class Footer : public ui::CollectionReusableView {};

// The counters show how often the grid turned to its data source: made counts fresh cells only,
// while footersAsked counts every request for a footer.
struct Items : ui::CollectionViewDataSource, ui::CollectionViewDelegate {
    int count = 25;
    int made = 0;
    int footersAsked = 0;
    std::vector<IndexPath> selected;
    std::vector<std::shared_ptr<TileCell>> seen;

    int numberOfItemsInSection(ui::CollectionView&, int) override { return count; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const IndexPath& p) override {
        // The cast holds because SetUp() registers TileCell under this identifier. An identifier
        // nobody registered would yield null.
        auto cell =
            std::static_pointer_cast<TileCell>(view.dequeueReusableCellWithReuseIdentifier("AnWhat", p));
        // Must come before the assignment below, which ends the cell's time as new. A cell from
        // the pool still has its earlier item number and is not counted.
        if (cell->item < 0) {
            ++made;
        }
        cell->item = p.item();
        return cell;
    }
    std::shared_ptr<ui::CollectionReusableView>
    viewForSupplementaryElementOfKind(ui::CollectionView& view, const std::string& kind,
                                      const IndexPath& p) override {
        ++footersAsked;
        return view.dequeueReusableSupplementaryViewOfKind(kind, "AnFooter", p);
    }
    void didSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& p) override { selected.push_back(p); }
};

class CollectionViewTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        layout = std::make_shared<ui::CollectionViewFlowLayout>();
        // Between the side insets there are 320 - 24 = 296 points. Two tiles and the default 10
        // between them take 290, so each row holds two.
        layout->setItemSize({140, 186});
        layout->setSectionInset({20, 12, 20, 12});
        layout->setMinimumLineSpacing(25);
        layout->setFooterReferenceSize({320, 40});
        grid = std::make_shared<ui::CollectionView>(Rect{0, 0, 320, 568}, layout);
        grid->registerClass<TileCell>("AnWhat");
        grid->registerClassForSupplementaryViewOfKind<Footer>(ui::CollectionElementKindSectionFooter,
                                                              "AnFooter");
        grid->setDataSource(items);
        grid->setDelegate(items);
        window->addSubview(grid);
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // Asks the layout rather than the grid, so it also finds items far off the screen. The section
    // is not compared, which is enough for a single section, and an unknown item gives an empty
    // rectangle.
    Rect frameOf(int item) const {
        for (const auto& a : layout->layoutAttributesForElementsInRect({0, 0, 320, 1e6})) {
            if (a.category == ui::CollectionElementCategory::cell && a.indexPath.item() == item) {
                return a.frame;
            }
        }
        return {};
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::CollectionViewFlowLayout> layout;
    std::shared_ptr<ui::CollectionView> grid;
    std::shared_ptr<Items> items = std::make_shared<Items>();
    // Declared after the window it refers to, so it is destroyed before it.
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(CollectionViewTest, TheFlowLayoutSpreadsFullRowsAndKeepsTheSpacingOfALastOne) {
    EXPECT_EQ(layout->minimumInteritemSpacing(), 10) << "the default";
    // Only the origin differs here, so plain scrolling is enough for the layout to ask for
    // invalidation.
    EXPECT_TRUE(layout->shouldInvalidateLayoutForBoundsChange({0, 5, 320, 568}));
    grid->reloadData();
    struct Case {
        int item;
        Rect frame;
    };
    // A full row spreads its leftover: 296 - 280 = 16 points go between the tiles, putting the
    // second at 12 + 140 + 16 = 168. Rows are 186 + 25 = 211 apart, so item 2 starts at 20 + 211 =
    // 231. Item 24 is alone in the thirteenth row and stays at the left inset.
    for (const Case& c :
         {Case{0, {12, 20, 140, 186}}, Case{1, {168, 20, 140, 186}}, Case{2, {12, 231, 140, 186}},
          Case{23, {168, 20 + 11 * 211, 140, 186}}, Case{24, {12, 20 + 12 * 211, 140, 186}}}) {
        EXPECT_EQ(frameOf(c.item), c.frame) << "item " << c.item;
    }
    // Thirteen rows of 186, twelve gaps of 25, insets of 20 at top and bottom and the footer's 40
    // make 2418 + 300 + 40 + 40 = 2798.
    EXPECT_EQ(grid->contentSize(), ui::Size(320, 2798));
    // The last tile ends at 2738, so this rectangle meets it as well as the footer. The footer is
    // expected at the back of the list.
    auto footer = layout->layoutAttributesForElementsInRect({0, 2700, 320, 200});
    ASSERT_FALSE(footer.empty());
    EXPECT_EQ(footer.back().kind, ui::CollectionElementKindSectionFooter);
    EXPECT_EQ(footer.back().frame, Rect(0, 2758, 320, 40));

    layout->setFooterReferenceSize({0, 0});
    // Scrolls to the end of the content as it will be without a footer, where one would be in view
    // if it still existed.
    grid->setContentOffset({0, 2758 - 568});
    const int asked = items->footersAsked;
    grid->layoutIfNeeded();
    EXPECT_EQ(grid->contentSize(), ui::Size(320, 2758));
    EXPECT_EQ(items->footersAsked, asked) << "no footer at zero size, the data source not asked";

    // Three tiles of 100 with two gaps of 20 would need 340 of the 296 points, so two fit. The 96
    // left over go between them: 12 + 100 + 96 = 208.
    layout->setMinimumInteritemSpacing(20);
    layout->setItemSize({100, 100});
    items->count = 4;
    grid->setContentOffset({0, 0});
    grid->reloadData();
    EXPECT_EQ(frameOf(0), Rect(12, 20, 100, 100)) << "two per row at 20 apart";
    EXPECT_EQ(frameOf(1), Rect(208, 20, 100, 100));
}

TEST_F(CollectionViewTest, ViewsExistOnlyForVisibleItemsAndComeBackFromThePool) {
    items->count = 1000;
    grid->reloadData();
    auto visible = grid->indexPathsForVisibleItems();
    EXPECT_EQ(visible.size(), 6u) << "three rows of two meet 568 points";
    // Steps of 20 are smaller than a row, so no row is jumped over. The loop stops short of the
    // very end, which is visited separately for the footer.
    for (double y = 0; y < 211 * 500 - 568; y += 20) {
        grid->setContentOffset({0, y});
        for (const auto& cell : grid->visibleCells()) {
            const auto p = grid->indexPathForCell(*cell);
            ASSERT_TRUE(p);
            EXPECT_EQ(static_cast<TileCell&>(*cell).item, p->item());
            ASSERT_TRUE(cell->frame().intersects(grid->bounds()));
        }
    }
    // From the bottom of one row to the top of the third after it are 3 * 211 - 186 = 447 points,
    // so the 568 visible ones can meet four rows. For five it would take 658. Four rows of two
    // make the 8.
    EXPECT_LE(items->made, 8) << "four rows at most, the rest reused";
    EXPECT_GT(std::static_pointer_cast<TileCell>(grid->visibleCells().front())->reused, 0);
    EXPECT_EQ(grid->visibleCells().front()->reuseIdentifier(), "AnWhat");
    grid->setContentOffset(grid->maximumContentOffset());
    EXPECT_TRUE(grid->supplementaryViewOfKind(ui::CollectionElementKindSectionFooter, {0, 0}))
        << "the footer shows at the end";
    EXPECT_EQ(grid->dequeueReusableCellWithReuseIdentifier("Unknown", {0, 0}), nullptr);
}

TEST_F(CollectionViewTest, AReloadFromInsideTheDataSourceLeavesOneViewPerItem) {
    // Asks for a reload in the middle of the reload that is fetching its first cell, then supplies
    // that cell as usual.
    struct Reloader : Items {
        bool reload = true;
        std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                       const IndexPath& p) override {
            // The flag is cleared before reloadData() runs. If it were cleared afterwards, the
            // nested reload would come back here and start another without end.
            if (std::exchange(reload, false)) {
                view.reloadData();
            }
            return Items::cellForItemAtIndexPath(view, p);
        }
    };
    auto reloader = std::make_shared<Reloader>();
    grid->setDataSource(reloader);
    grid->reloadData();
    // Counts the subviews themselves, because a cell left behind by the interrupted reload would
    // still be in the view tree without showing up in visibleCells().
    const auto cells = std::count_if(grid->subviews().begin(), grid->subviews().end(), [](const auto& v) {
        return dynamic_cast<TileCell*>(v.get()) != nullptr;
    });
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(grid->visibleCells().size(), 6u);
}

TEST_F(CollectionViewTest, ATouchHighlightsATapSelectsAndADragTakesTheHighlightOff) {
    grid->reloadData();
    auto cell = grid->cellForItemAtIndexPath({0, 1});
    // Item 1 covers x from 168 to 308 and y from 20 to 206, so this point is inside it; the later
    // touch at 60 is on item 0.
    driver->touchDown({200, 100});
    EXPECT_TRUE(cell->isHighlighted());
    driver->lift();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(items->selected, (std::vector<IndexPath>{{0, 1}}));

    driver->touchDown({60, 100});
    auto first = grid->cellForItemAtIndexPath({0, 0});
    EXPECT_TRUE(first->isHighlighted());
    // Moving 60 points up turns the touch into a scroll, so lifting afterwards must not select the
    // item: the selection list keeps its single entry.
    driver->moveTo({60, 40}, 0.1, 5);
    EXPECT_FALSE(first->isHighlighted()) << "scrolling takes the highlight off";
    driver->lift();
    advance(1);
    EXPECT_EQ(items->selected.size(), 1u);
    EXPECT_TRUE(grid->scrollsToTop());
}

class RefreshControlTest : public CollectionViewTest {
  protected:
    void SetUp() override {
        CollectionViewTest::SetUp();
        grid->reloadData();
        refresh = std::make_shared<ui::RefreshControl>();
        refresh->setTintColor(ui::Color::rgb(58, 2, 91));
        refresh->addAction([this](ui::Control&) { ++changes; }, ui::ControlEvents::valueChanged);
        grid->addSubview(refresh);
        // Comes after addSubview(), since the control takes its width from the view it sits in.
        refresh->sizeToFit();
    }
    double y() const { return grid->contentOffset().y; }
    // Leaves the finger down, so a test can look at the stretched content before calling lift().
    void pull(double distance) {
        driver->touchDown({160, 100});
        driver->moveTo({160, 100 + distance}, 0.25, 10);
    }
    std::shared_ptr<ui::RefreshControl> refresh;
    int changes = 0;
};

TEST_F(RefreshControlTest, APullPastAHundredPointsStartsRefreshingOnceAndTheContentRestsBelowIt) {
    EXPECT_EQ(refresh->frame(), Rect(0, -60, 320, 60)) << "the grid's width, above the content";
    // Beyond its top edge the content follows at half the finger's distance: 180 shows 90, below
    // the hundred needed, while 240 shows 120.
    pull(180); // shows 90 points: not enough
    driver->lift();
    EXPECT_EQ(changes, 0);
    advance(2);
    EXPECT_EQ(y(), 0);

    pull(240); // 120 points
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(refresh->isRefreshing());
    EXPECT_NEAR(y(), -120, 0.001) << "the content stays under the finger";
    // Carries the same pull further, to 260 points, and back again. The control is refreshing
    // already, so neither move may send another change.
    driver->moveTo({160, 360}, 0.1, 4);
    driver->moveTo({160, 100 + 240}, 0.1, 4);
    EXPECT_EQ(changes, 1) << "once per pull";
    driver->lift();
    advance(2);
    EXPECT_EQ(y(), -60) << "rests below the control";

    refresh->endRefreshing();
    EXPECT_FALSE(refresh->isRefreshing());
    EXPECT_EQ(y(), -60) << "slides back on the clock, not at once";
    // A tenth of a second in, the content must be somewhere between -60 and 0, which shows that
    // the return is animated.
    advance(0.1);
    EXPECT_GT(y(), -60);
    EXPECT_LT(y(), 0);
    advance(2);
    EXPECT_EQ(y(), 0);

    refresh->beginRefreshing();
    EXPECT_TRUE(refresh->isRefreshing());
    EXPECT_EQ(changes, 1) << "beginRefreshing sends nothing";
    refresh->endRefreshing();
}

TEST_F(RefreshControlTest, InATableTheControlWorksTheSame) {
    struct OneRow : ui::TableViewDataSource {
        int numberOfRowsInSection(ui::TableView&, int) override { return 1; }
        std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const IndexPath&) override {
            return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "");
        }
    };
    // Takes the grid away so that touches reach the table. The control came from the grid too, and
    // adding it to the table below moves it there.
    grid->removeFromSuperview();
    auto source = std::make_shared<OneRow>();
    auto table = std::make_shared<ui::TableView>(Rect{0, 0, 320, 568});
    table->setDataSource(source);
    window->addSubview(table);
    table->reloadData();
    table->addSubview(refresh);
    refresh->sizeToFit();
    EXPECT_EQ(refresh->frame(), Rect(0, -60, 320, 60));
    pull(240);
    EXPECT_EQ(changes, 1);
    driver->lift();
    advance(2);
    // Reads the table directly, as the y() helper looks at the grid.
    EXPECT_EQ(table->contentOffset().y, -60);
}

} // namespace
