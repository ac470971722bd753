/*
 * Checks a table view in a 320 by 568 window, on a clock the tests move by hand: cell reuse,
 * scrolling, selection, editing, headers and the section index. Tests fill in the shared Rows
 * object first, then load() hands it to the table as data source and delegate and reloads. Touches
 * go through the driver to the table, which calls back into Rows, and the tests compare what Rows
 * recorded with the table's offsets, frames and cells. Some also render the window and read
 * pixels, two to a point.
 */
#include "ui/TableView.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui::IndexPath;
using ui::Point;
using ui::Rect;
using ui::TableView;
using ui::TableViewCell;

// A data source and delegate over sections of numbered rows ("Row s.r"); it counts the cells it
// had to make and writes what the table told it.
struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    // One entry per section, so the default is a single section of 20 rows, not 20 sections.
    std::vector<int> rows{20};
    // May be shorter than the list of sections; those past its end have no title.
    std::vector<std::optional<std::string>> titles;
    std::vector<std::string> index;
    std::map<int, double> heights;       // by row, in every section
    std::map<int, double> headerHeights; // answered by the delegate
    ui::TableViewCellStyle style = ui::TableViewCellStyle::subtitle;
    bool editable = false;
    std::vector<IndexPath> selected;
    std::vector<IndexPath> committed;
    std::vector<std::pair<std::string, int>> indexAsked;
    // Counts only cells built because none could be reused, whereas asked below counts every
    // request for a cell.
    int made = 0;
    int asked = 0;
    bool deleteOnCommit = true;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(rows.size()); }
    int numberOfRowsInSection(TableView&, int section) override {
        return rows[static_cast<std::size_t>(section)];
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        ++asked;
        // Gives null when no cell with this identifier is waiting, and only then is a new one
        // built. That makes the counter a measure of how well the table reuses cells.
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            ++made;
            cell = std::make_shared<TableViewCell>(style, "Cell");
        }
        // Set on every request, because a reused cell still carries the text of the row it showed
        // before.
        cell->textLabel()->setText(text(p));
        // Cells of the default style have no detail label, so this pointer can be null.
        if (cell->detailTextLabel()) {
            cell->detailTextLabel()->setText("Detail " + std::to_string(p.row));
        }
        return cell;
    }
    // The text comes from the row's current position, not from stored content, so after a deletion
    // a row that is asked for again gets a new number.
    static std::string text(const IndexPath& p) {
        return "Row " + std::to_string(p.section) + "." + std::to_string(p.row);
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int section) override {
        return static_cast<std::size_t>(section) < titles.size() ? titles[static_cast<std::size_t>(section)]
                                                                 : std::nullopt;
    }
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return index; }
    // Titles and sections are matched one to one by position, so a test needs as many index titles
    // as sections.
    int sectionForSectionIndexTitle(TableView&, const std::string& title, int i) override {
        indexAsked.emplace_back(title, i);
        return i;
    }
    // The first row of each section stays fixed even when editing is on, so a test has both kinds
    // of row side by side.
    bool canEditRowAtIndexPath(TableView&, const IndexPath& p) override { return editable && p.row != 0; }
    void commitEditingStyle(TableView& table, ui::TableViewCellEditingStyle style,
                            const IndexPath& p) override {
        EXPECT_EQ(style, ui::TableViewCellEditingStyle::deleteStyle);
        committed.push_back(p);
        if (deleteOnCommit) {
            // The count must drop before the table is told: it compares its rows with the data
            // source's count and reloads instead of animating when they disagree.
            --rows[static_cast<std::size_t>(p.section)];
            table.deleteRowsAtIndexPaths({p}, ui::TableViewRowAnimation::fade);
        }
    }
    double heightForRowAtIndexPath(TableView& table, const IndexPath& p) override {
        auto it = heights.find(p.row);
        // Rows without an entry fall back to the delegate's own default, which the tests see as
        // 44.
        return it != heights.end() ? it->second : TableViewDelegate::heightForRowAtIndexPath(table, p);
    }
    double heightForHeaderInSection(TableView& table, int section) override {
        auto it = headerHeights.find(section);
        return it != headerHeights.end() ? it->second
                                         : TableViewDelegate::heightForHeaderInSection(table, section);
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& p) override { selected.push_back(p); }
};

// Holds a table that fills the window and a driver for touches on it. The table has no data source
// until a test calls load() or sets one itself.
class TableViewTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
        table = std::make_shared<TableView>(Rect{0, 0, 320, 568});
        window->addSubview(table);
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // Can be called again after the counts change or after rows points to another object; the
    // table then works from the new answers.
    void load() {
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->reloadData();
    }
    double y() const { return table->contentOffset().y; }
    // Every shown cell shows its own row, at its place.
    void expectCellsShowTheirRows() {
        for (const auto& p : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(p);
            // A failed assertion here leaves only this helper; the calling test goes on.
            ASSERT_TRUE(cell);
            // Catches a reused cell that was moved to a new place without being filled again.
            EXPECT_EQ(cell->textLabel()->text(), Rows::text(p));
            EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(p));
            EXPECT_EQ(cell->superview(), table.get());
        }
    }
    std::shared_ptr<ui::Image> render() {
        // Applies pending layout first, so the picture shows the state the test has just set.
        window->layoutIfNeeded();
        return window->snapshotImage(2.0);
    }
    void save(const ui::Image& image, const std::string& name) {
        // Without an output folder nothing is written; the picture is only for looking at, and no
        // check depends on it.
        if (auto dir = testsupport::renderOutputFolder()) {
            image.writePNG(*dir / name);
        }
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TableView> table;
    // Tests that need other answers put a derived object here before they call load().
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(TableViewTest, TenThousandRowsScrolledEndToEndUseOnlyTheCellsThatFitPlusTwo) {
    rows->rows = {10000};
    load();
    // 568 / 44 is about 12.9, so 13 rows cover the view when the first is aligned with the top. In
    // between, a cut row at each end can make it 14: at offset 37, rows 0 to 13 are all partly in
    // view.
    const int fit = static_cast<int>(std::ceil(568.0 / 44));
    EXPECT_EQ(table->contentSize(), ui::Size(320, 440000));
    EXPECT_EQ(table->visibleCells().size(), static_cast<std::size_t>(fit));
    // Steps of 37 are smaller than a row, so no row is skipped, and the view's edge falls at a
    // different place within a row from step to step.
    for (double offset = 0; offset <= 440000 - 568; offset += 37) {
        table->setContentOffset({0, offset});
        ASSERT_LE(table->visibleCells().size(), static_cast<std::size_t>(fit + 1));
        // The full check runs on every hundredth step only, as 3700 is 100 * 37.
        if (static_cast<int>(offset) % 3700 == 0) {
            expectCellsShowTheirRows();
        }
    }
    // The loop stops at 439412, the last multiple of 37 in range, so the true end at 439432 is set
    // separately.
    table->setContentOffset(table->maximumContentOffset());
    expectCellsShowTheirRows();
    EXPECT_EQ(table->indexPathsForVisibleRows().back(), (IndexPath{0, 9999}));
    // And back by touch, with flicks.
    for (int i = 0; i < 5; ++i) {
        // The finger moves down, so the content goes back towards the first rows, and the pause
        // lets part of the throw run.
        driver->drag({160, 100}, {160, 500}, 0.0625, 8);
        advance(0.5);
        expectCellsShowTheirRows();
    }
    // The bound covers the whole trip in both directions: 15 cells for ten thousand rows.
    EXPECT_LE(rows->made, fit + 2);
    auto cells = table->visibleCells();
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end(), [this](const auto& a, const auto& b) {
        return *table->indexPathForCell(*a) < *table->indexPathForCell(*b);
    })) << "visible cells come in the rows' order";
}

TEST_F(TableViewTest, AFlickPastTheEndSettlesAtTheLastRowAndAPullPastTheTopSpringsBack) {
    rows->rows = {200};
    load();
    // The largest offset is 8800 - 568 = 8232, and this starts 300 short of it. The drag covers
    // 250, so the throw has to run the last 50 and be stopped at the end.
    table->setContentOffset({0, 200 * 44 - 568 - 300});
    driver->drag({160, 500}, {160, 250}, 0.125, 8);
    advance(3);
    EXPECT_EQ(y(), 200 * 44 - 568);
    expectCellsShowTheirRows();

    table->setContentOffset({0, 0});
    driver->touchDown({160, 100});
    driver->moveTo({160, 300}, 0.25, 8);
    // Past the edge the content follows at half the finger's travel: a pull of 200 points moves it
    // by 100.
    EXPECT_EQ(y(), -100);
    driver->lift();
    advance(2);
    EXPECT_EQ(y(), 0);
    EXPECT_TRUE(rows->selected.empty());
}

TEST_F(TableViewTest, ATapHighlightsAndSelectsOnceADragOrAStoppingTouchSelectsNothing) {
    load();
    // Row 2 covers y 88 to 132, and the touch lands at 108. The highlight is expected at once,
    // without advancing the clock.
    driver->touchDown({160, 44 * 2 + 20});
    auto cell = table->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_EQ(cell->selectedBackgroundView()->superview(), cell.get()) << "the highlight look";
    driver->lift();
    EXPECT_EQ(rows->selected, (std::vector<IndexPath>{{0, 2}}));
    // Lifting the finger swaps one state for the other: highlighted while touched, selected
    // afterwards.
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));

    table->deselectRowAtIndexPath({0, 2}, true);
    // The selected state ends at once; only the background view lingers to fade out, and it leaves
    // the cell when the fade is over.
    EXPECT_FALSE(cell->isSelected());
    advance(0.15);
    EXPECT_NEAR(cell->selectedBackgroundView()->presentationAlpha(), 0.5, 0.1) << "the deselection fades";
    advance(0.2);
    EXPECT_EQ(cell->selectedBackgroundView()->superview(), nullptr);

    driver->drag({160, 300}, {160, 200}, 0.1, 5);
    advance(1);
    EXPECT_EQ(rows->selected.size(), 1u) << "a drag selects nothing";
    for (const auto& c : table->visibleCells()) {
        EXPECT_FALSE(c->isHighlighted());
    }

    // A longer table gives the next flick room to keep moving. The record of selections stays,
    // since the Rows object is the same one.
    rows->rows = {300};
    load();
    driver->drag({160, 500}, {160, 100}, 0.0625, 8);
    advance(0.1);
    // If the content had already come to rest, the next tap would be an ordinary one and would
    // select a row, so this has to hold first.
    ASSERT_TRUE(table->isDecelerating());
    driver->tap({160, 300});
    EXPECT_EQ(rows->selected.size(), 1u) << "a touch that stops the content selects nothing";
    driver->tap({160, 300});
    EXPECT_EQ(rows->selected.size(), 2u) << "the next tap does";
}

TEST_F(TableViewTest, CellsAreReusedPerIdentifierAndReloadsAskAgain) {
    struct TwoKinds : Rows {
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
            ++asked;
            // Even and odd rows use different identifiers, and a cell handed out for one kind must
            // never turn up for the other.
            const std::string id = p.row % 2 == 0 ? "" : "Odd";
            auto cell = table.dequeueReusableCellWithIdentifier(id);
            if (!cell) {
                cell = std::make_shared<TableViewCell>(ui::TableViewCellStyle::defaultStyle, id);
            }
            EXPECT_EQ(cell->reuseIdentifier(), id);
            cell->textLabel()->setText(text(p));
            return cell;
        }
    };
    rows = std::make_shared<TwoKinds>();
    rows->rows = {100};
    load();
    // The last offset is 1950, where rows 44 to 57 are in view, so rows 45 and 46 used below are
    // both shown.
    for (double offset = 0; offset < 2000; offset += 50) {
        table->setContentOffset({0, offset});
    }
    expectCellsShowTheirRows();

    const int before = rows->asked;
    const auto kept = table->cellForRowAtIndexPath({0, 46});
    // Row 9999 does not exist among the 100 rows; it is passed over without a request or an error.
    table->reloadRowsAtIndexPaths({{0, 45}, {0, 9999}}, ui::TableViewRowAnimation::none);
    EXPECT_EQ(rows->asked, before + 1) << "only the shown row is asked for again";
    // The neighbour keeps the very same cell object, so a reload of single rows leaves the others
    // untouched.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 46}), kept);
    table->reloadData();
    EXPECT_EQ(rows->asked, before + 1 + static_cast<int>(table->visibleCells().size()));
    expectCellsShowTheirRows();
}

TEST_F(TableViewTest, AReloadFromInsideTheDataSourceLeavesOneCellPerRow) {
    struct Reloader : Rows {
        bool reload = true;
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, const IndexPath& p) override {
            // Only the first request reloads, otherwise each reload would ask again and start
            // another without end. The inner reload runs while the outer one is still waiting for
            // its cell.
            if (std::exchange(reload, false)) {
                table.reloadData();
            }
            return Rows::cellForRowAtIndexPath(table, p);
        }
    };
    rows = std::make_shared<Reloader>();
    load();
    expectCellsShowTheirRows();
    // Counts the cells among the subviews instead of trusting the table's own list, since a cell
    // left over from the interrupted pass would be missing from that list.
    const auto cells = std::count_if(table->subviews().begin(), table->subviews().end(), [](const auto& v) {
        return dynamic_cast<TableViewCell*>(v.get()) != nullptr;
    });
    EXPECT_EQ(static_cast<std::size_t>(cells), table->visibleCells().size());
}

TEST_F(TableViewTest, HeightsSectionsAndRowsBeneathTheOtherSubviews) {
    // Answers only what a data source must, and no delegate is set yet, so the table's own
    // defaults show.
    struct Bare : ui::TableViewDataSource {
        int numberOfRowsInSection(TableView&, int) override { return 3; }
        std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
            return std::make_shared<TableViewCell>(ui::TableViewCellStyle::defaultStyle, "");
        }
    };
    auto bare = std::make_shared<Bare>();
    table->setDataSource(bare);
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 1) << "one section when unanswered";
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), Rect(0, 88, 320, 44)) << "44 when unanswered";

    rows->rows = {3, 2};
    rows->heights = {{1, 64}};
    load();
    // Row 1 is 64 high, so row 2 starts at 44 + 64 = 108 and the section ends at 152. With no
    // titles there is no header, and section 1 starts right there.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), Rect(0, 108, 320, 44));
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 1}), Rect(0, 152 + 44, 320, 64));
    // Row 2 covers y 108 to 152, so 110 falls into it and not into the taller row above.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 110}), (IndexPath{0, 2}));

    auto cover = std::make_shared<ui::View>(Rect{0, 40, 320, 528});
    table->addSubview(cover);
    rows->rows = {100};
    table->reloadData();
    // Scrolling brings in rows after the cover was added. Simply adding them on top would put them
    // over it.
    table->setContentOffset({0, 1000});
    EXPECT_EQ(table->subviews().back(), cover) << "new rows lie beneath the cover";

    EXPECT_TRUE(table->scrollsToTop());
    table->setScrollsToTop(false);
    EXPECT_FALSE(table->scrollsToTop());
}

TEST_F(TableViewTest, CellStylesLayOutTheirLabelsAndAccessory) {
    auto plain = std::make_shared<TableViewCell>(ui::TableViewCellStyle::defaultStyle, "a");
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
    plain->setFrame({0, 0, 320, 44});
    ui::BitmapContext bitmap({20, 20}, 2.0);
    bitmap.context().fillRect({0, 0, 20, 20}, ui::Color::redColor());
    plain->imageView()->setImage(bitmap.image());
    plain->textLabel()->setText("Title");
    // These cells stand alone, outside a table, so each change needs a layout pass before its
    // frames can be read.
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->contentView()->frame(), Rect(0, 0, 320, 44));
    // The image is centred in the row, (44 - 20) / 2 = 12. The text follows with the same gap of
    // 15 on both sides of the image: 15 + 20 + 15 = 50.
    EXPECT_EQ(plain->imageView()->frame(), Rect(15, 12, 20, 20));
    EXPECT_EQ(plain->textLabel()->frame().x(), 50);
    plain->setAccessoryType(ui::TableViewCellAccessoryType::disclosureIndicator);
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->contentView()->frame().width(), 320 - TableViewCell::kAccessoryWidth);

    auto subtitle = std::make_shared<TableViewCell>(ui::TableViewCellStyle::subtitle, "b");
    subtitle->setFrame({0, 0, 320, 44});
    subtitle->textLabel()->setText("Title");
    subtitle->detailTextLabel()->setText("Detail");
    subtitle->layoutIfNeeded();
    const Rect text = subtitle->textLabel()->frame(), detail = subtitle->detailTextLabel()->frame();
    EXPECT_EQ(text.x(), 15);
    EXPECT_EQ(detail.y(), text.maxY()) << "the detail right under the text";
    // The middle of the two labels taken together must be the middle of the 44-point row, 22.
    EXPECT_NEAR(text.y() + (detail.maxY() - text.y()) / 2, 22, 1) << "the pair centred";
    EXPECT_LT(subtitle->detailTextLabel()->font().pointSize(), subtitle->textLabel()->font().pointSize());

    subtitle->setHighlighted(true);
    EXPECT_TRUE(subtitle->textLabel()->isHighlighted());
    // The highlight is switched off first, so the last check sees the effect of the selection
    // alone.
    subtitle->setHighlighted(false);
    subtitle->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    subtitle->setSelected(true);
    EXPECT_EQ(subtitle->selectedBackgroundView()->superview(), nullptr)
        << "selection style none shows nothing";
}

TEST_F(TableViewTest, RenderedSubtitleRowsWithSeparatorsContinuedBelowTheLastRow) {
    rows->rows = {10};
    load();
    table->cellForRowAtIndexPath({0, 3})->setAccessoryType(
        ui::TableViewCellAccessoryType::disclosureIndicator);
    // Selected without animation, so the background is at full strength in the picture taken right
    // after.
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, ui::TableViewScrollPosition::none);
    auto image = render();
    save(*image, "table-subtitle.png");
    const auto separator = ui::Image::Pixel{200, 199, 204, 255};
    // Scale 2: the line of a 44-point row is its last pixel row, from x 15 on.
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(100, 44 * 2 - 1), separator, 8));
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(10, 44 * 2 - 1), {255, 255, 255, 255}, 2)) << "inset 15";
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(100, 44 * 2 + 10), {217, 217, 217, 255}, 2)) << "selected";
    // The ten rows end at 440 points, while this line closes a twelfth row height at 528, where
    // there is no row.
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(100, (44 * 12) * 2 - 1), separator, 8))
        << "lines go on below the last row";
    // The box ends at pixel row 86, just before the separator in row 87, so that line is not taken
    // for text.
    auto text =
        testsupport::inkBounds(*image, {255, 255, 255, 255}, 60, testsupport::PixelBox{0, 0, 600, 86});
    ASSERT_TRUE(text);
    EXPECT_GE(text->x0, 30) << "text from x 15";
    EXPECT_LE(text->x0, 34);
    EXPECT_TRUE(testsupport::inkBounds(*image, {255, 255, 255, 255}, 30,
                                       testsupport::PixelBox{600, 44 * 6, 640, 44 * 8}))
        << "the disclosure chevron";

    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
    // Both kinds of line must go, those between rows and those drawn below the last one.
    image = render();
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(100, 44 * 2 - 1), {255, 255, 255, 255}, 2));
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(100, (44 * 12) * 2 - 1), {255, 255, 255, 255}, 2));
}

TEST_F(TableViewTest, EditingShowsTheDeleteControlOfEditableRowsAndItsButtonCommits) {
    rows->rows = {20};
    rows->editable = true;
    load();
    table->setEditing(true, true);
    advance(0.15);
    auto editable = table->cellForRowAtIndexPath({0, 1});
    auto fixed = table->cellForRowAtIndexPath({0, 0});
    EXPECT_TRUE(editable->isEditing());
    // Every shown cell enters the editing state, even the fixed one; only the indent tells them
    // apart.
    EXPECT_TRUE(fixed->isEditing());
    EXPECT_GT(editable->contentView()->presentationFrame().x(), 0);
    EXPECT_LT(editable->contentView()->presentationFrame().x(), TableViewCell::kEditingIndent) << "animated";
    advance(0.2);
    EXPECT_EQ(editable->contentView()->frame().x(), TableViewCell::kEditingIndent);
    EXPECT_EQ(fixed->contentView()->frame().x(), 0) << "a row that cannot be edited is not indented";
    // Sends the first rows off the screen and back, so they return in recycled cells. An indent
    // left from a cell's former row would show here.
    table->setContentOffset({0, 600});
    table->setContentOffset({0, 0});
    auto reused = table->cellForRowAtIndexPath({0, 0});
    EXPECT_NE(reused, fixed) << "row 0 comes back in a cell of an editable row";
    EXPECT_EQ(reused->contentView()->frame().x(), 0) << "and shows it as not editable";
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->contentView()->frame().x(),
              TableViewCell::kEditingIndent);
    // The old pointer may now serve a different row, so it is fetched again before the taps below.
    editable = table->cellForRowAtIndexPath({0, 1});

    auto image = render();
    save(*image, "table-editing.png");
    // At two pixels per point this is x 12 and y 66, half way down row 1, which covers 44 to 88.
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(2 * 12, 2 * (44 + 22)), {255, 59, 48, 255}, 6))
        << "the round red control";
    EXPECT_FALSE(testsupport::isNear(image->pixelAt(2 * 12, 2 * 22), {255, 59, 48, 255}, 60))
        << "none on row 0";

    // The first tap only brings up the confirmation. Nothing is committed until the button at the
    // right is tapped.
    driver->tap({19, 44 + 22});
    EXPECT_TRUE(editable->showingDeleteConfirmation());
    EXPECT_TRUE(rows->selected.empty()) << "no selection while editing";
    image = render();
    save(*image, "table-editing-delete.png");
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(2 * 300, 2 * (44 + 5)), {255, 59, 48, 255}, 6));

    driver->tap({300, 44 + 22});
    EXPECT_EQ(rows->committed, (std::vector<IndexPath>{{0, 1}}));
    auto below = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(below);
    // The old row 2 now sits at index 1 but keeps its text, because its cell was moved and not
    // asked for again; a fresh request would say "Row 0.1".
    EXPECT_EQ(below->textLabel()->text(), "Row 0.2") << "the row below takes the place";
    advance(0.15);
    // The row travels from 88 to 44, so half way through it is at 66.
    EXPECT_NEAR(below->presentationFrame().y(), 66, 2) << "moving up on the run loop's clock";
    EXPECT_NEAR(editable->presentationAlpha(), 0.5, 0.1) << "the deleted row fades";
    advance(0.2);
    EXPECT_EQ(below->presentationFrame().y(), 44);
    EXPECT_EQ(editable->superview(), nullptr) << "the deleted row's cell waits for reuse";
    EXPECT_EQ(table->contentSize().height, 19 * 44);

    // A data source that did not drop the row gets a reload, not a table out of step with it.
    rows->deleteOnCommit = false;
    // A reload drops the selection, so this one is made only to have something whose loss gives
    // the reload away.
    table->selectRowAtIndexPath(IndexPath{0, 5}, false, ui::TableViewScrollPosition::none);
    table->deleteRowsAtIndexPaths({{0, 3}}, ui::TableViewRowAnimation::fade);
    EXPECT_EQ(table->numberOfRowsInSection(0), 19);
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "reloaded";
    // After the first deletion the moved cells still carried their old numbers. They match their
    // positions again only because the reload asked for each of them.
    expectCellsShowTheirRows();

    table->setEditing(false, false);
    EXPECT_FALSE(below->isEditing());
    EXPECT_EQ(below->contentView()->frame().x(), 0);
}

TEST_F(TableViewTest, ASwipeToTheLeftShowsDeleteOnlyOnEditableRows) {
    rows->rows = {20};
    rows->editable = true;
    load();
    // The finger goes 100 points left but only 2 down, so the movement counts as a swipe on row 2
    // and not as scrolling.
    driver->drag({250, 44 * 2 + 20}, {150, 44 * 2 + 22}, 0.1, 5);
    auto cell = table->cellForRowAtIndexPath({0, 2});
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    EXPECT_EQ(y(), 0) << "the swipe does not scroll";
    EXPECT_TRUE(rows->selected.empty());
    // The tap lands on row 6, which would normally be selected; while a confirmation is open the
    // tap is used up by closing it.
    driver->tap({100, 300});
    EXPECT_FALSE(cell->showingDeleteConfirmation()) << "a tap elsewhere closes it";
    EXPECT_TRUE(rows->selected.empty()) << "and selects nothing";

    driver->drag({250, 22}, {150, 22}, 0.1, 5);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->showingDeleteConfirmation()) << "not editable";
    rows->editable = false;
    // The answer changed without a reload, so the table has to ask whether the row can be edited
    // when the swipe happens.
    driver->drag({250, 44 * 2 + 20}, {150, 44 * 2 + 22}, 0.1, 5);
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    EXPECT_TRUE(rows->committed.empty());
}

TEST_F(TableViewTest, TitledHeadersStayAtTheTopWhileTheirRowsPassUnder) {
    rows->rows = {10, 10, 10};
    rows->titles = {"A", std::nullopt, "C"};
    rows->headerHeights = {{1, 0}};
    load();
    EXPECT_EQ(table->rectForHeaderInSection(0), Rect(0, 0, 320, 22));
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0) << "no title, no header";
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).y(), 22);
    // The first header ends at 22, two sections of ten rows add 880, the second header adds
    // nothing, and the third adds 22, giving 924.
    EXPECT_EQ(table->rectForRowAtIndexPath({2, 0}).y(), 22 + 880 + 22);
    auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 22));

    table->setContentOffset({0, 200});
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 200) << "pinned to the top";
    EXPECT_LT(table->subviews().size(), 40u);
    const auto& subs = table->subviews();
    const auto headerAt = std::find(subs.begin(), subs.end(), table->headerViewForSection(0));
    for (const auto& cell : table->visibleCells()) {
        // Later subviews are drawn over earlier ones, so a cell must come before the header to
        // pass beneath it.
        EXPECT_LT(std::find(subs.begin(), subs.end(), cell), headerAt) << "rows pass under the header";
    }
    table->setContentOffset({0, 450});
    // Section 0 ends at 22 + 440 = 462. A 22-point header pinned at 450 would stick out below
    // that, so it is held back at 440.
    EXPECT_EQ(table->headerViewForSection(0)->frame().y(), 22 + 440 - 22) << "pushed up by its section's end";
    // This is past the largest resting offset, 1364 - 568 = 796. The offset is taken as given, and
    // the header of the last section follows it.
    table->setContentOffset({0, 1000});
    EXPECT_EQ(table->headerViewForSection(0), nullptr);
    EXPECT_EQ(table->headerViewForSection(2)->frame().y(), 1000);

    struct ViewHeaders : Rows {
        std::shared_ptr<ui::View> viewForHeaderInSection(TableView&, int section) override {
            auto v = std::make_shared<ui::View>();
            // The tag proves that the view in the table is the one made for that section.
            v->setTag(100 + section);
            return v;
        }
    };
    auto viewHeaders = std::make_shared<ViewHeaders>();
    viewHeaders->rows = {3, 3};
    viewHeaders->headerHeights = {{0, 0}, {1, 30}};
    // load() passes on whatever this member points to, so the new object must be in place before
    // the call.
    rows = viewHeaders;
    table->setContentOffset({0, 0});
    load();
    // The delegate offers a view for this section too, but the height of 0 wins.
    EXPECT_EQ(table->headerViewForSection(0), nullptr) << "height 0: no header";
    ASSERT_TRUE(table->headerViewForSection(1));
    EXPECT_EQ(table->headerViewForSection(1)->tag(), 101);
    // Section 0 has three rows and no header, so the second header starts at 3 * 44 = 132.
    EXPECT_EQ(table->headerViewForSection(1)->frame(), Rect(0, 132, 320, 30));
}

TEST_F(TableViewTest, TheSectionIndexScrollsToTheTouchedTitlesSection) {
    rows->rows = {1, 10, 10, 10, 10};
    rows->titles = {std::nullopt, "A", "B", "C", "D"};
    rows->index = {"", "A", "B", "C", "D"};
    load();
    const auto& index = table->sectionIndexView();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->frame(), Rect(305, 0, 15, 568));
    // Five titles of 14 points centred in 568: they start at y 249.
    driver->tap({312, 249 + 3 * 14 + 7});
    ASSERT_EQ(rows->indexAsked.size(), 1u);
    EXPECT_EQ(rows->indexAsked[0], (std::pair<std::string, int>("C", 3)));
    EXPECT_EQ(y(), table->rectForSection(3).y());
    // The strip lies in the scrolled content, so its frame has to move with the offset to look
    // still on the screen.
    EXPECT_EQ(table->sectionIndexView()->frame().y(), y()) << "the strip stays at the edge";

    // Clears the earlier tap's entry, so the records below come from the drag alone.
    rows->indexAsked.clear();
    driver->touchDown({312, 249 + 7});
    driver->moveTo({312, 249 + 4 * 14 + 7}, 0.1, 4);
    driver->lift();
    ASSERT_FALSE(rows->indexAsked.empty());
    EXPECT_EQ(rows->indexAsked.back().second, 4) << "a drag over the titles follows them";
    // The last section is 22 + 440 = 462 points high, less than the view's 568, so it cannot be
    // brought up to the top edge.
    EXPECT_EQ(y(), table->maximumContentOffset().y) << "the last section, as far as the table goes";
    advance(1);
    EXPECT_EQ(y(), table->maximumContentOffset().y) << "the drag did not scroll the table itself";
    EXPECT_TRUE(rows->selected.empty());

    auto image = render();
    save(*image, "table-headers-index.png");
    auto ink =
        testsupport::inkBounds(*image, {255, 255, 255, 255}, 60, testsupport::PixelBox{610, 0, 640, 1136});
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->x0, 610);
    bool tinted = false; // the titles are drawn in the platform's blue
    // The exact shape of the letters is not known, and their edges blend with the background, so
    // the whole inked area is searched for one clearly blue pixel.
    for (int py = ink->y0; py < ink->y1 && !tinted; ++py) {
        for (int px = ink->x0; px < ink->x1 && !tinted; ++px) {
            const auto p = image->pixelAt(px, py);
            tinted = p.blue > 200 && p.red < 80;
        }
    }
    EXPECT_TRUE(tinted);
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(200, 2), {247, 247, 247, 255}, 2))
        << "the pinned header strip";
}

TEST_F(TableViewTest, SelectingByCodeCallsNoDelegateAndScrollsToThePosition) {
    rows->rows = {100};
    load();
    table->selectRowAtIndexPath(IndexPath{0, 50}, false, ui::TableViewScrollPosition::top);
    EXPECT_TRUE(rows->selected.empty());
    // The row's top edge is put at the top of the view, 50 * 44 = 2200, and without animation the
    // offset is final at once.
    EXPECT_EQ(y(), 50 * 44);
    auto cell = table->cellForRowAtIndexPath({0, 50});
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(cell->selectedBackgroundView()->superview(), cell.get());
    table->setContentOffset({0, 0});
    table->setContentOffset({0, 50 * 44});
    // Fetched again, since the row may have come back in another cell. The table must remember the
    // selection by index path, not in the cell.
    cell = table->cellForRowAtIndexPath({0, 50});
    EXPECT_TRUE(cell->isSelected()) << "the selection comes back with the row";
    auto mine = std::make_shared<ui::View>();
    cell->setSelectedBackgroundView(mine);
    // The cell is already selected, so a replacement background goes in at once and does not wait
    // for the next selection.
    EXPECT_EQ(mine->superview(), cell.get());
    table->deselectRowAtIndexPath({0, 50}, false);
    EXPECT_EQ(mine->superview(), nullptr);
    EXPECT_FALSE(table->indexPathForSelectedRow());

    table->selectRowAtIndexPath(IndexPath{0, 3}, false, ui::TableViewScrollPosition::none);
    // The same position value means different things in the two calls: selecting leaves the offset
    // alone, while scrolling to the row below still brings it into view.
    EXPECT_EQ(y(), 50 * 44) << "position none does not scroll";
    table->scrollToRowAtIndexPath({0, 3}, ui::TableViewScrollPosition::none, false);
    // Row 3 lies above the view, so the shortest way ends with its top edge at the top, 132.
    EXPECT_EQ(y(), 3 * 44) << "scrolled into view with the least movement";
}

TEST_F(TableViewTest, ASelectionMadeBeforeTheFirstLayoutPassOutlivesIt) {
    rows->rows = {100};
    // Sets both by hand instead of calling load(), because the reload in there would load the rows
    // early and hide the case tested here.
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->selectRowAtIndexPath(IndexPath{0, 20}, false, ui::TableViewScrollPosition::top);
    EXPECT_EQ(y(), 20 * 44) << "the rows are loaded before the table scrolls to one";
    // The first layout pass must not load the rows a second time, since a reload would drop the
    // selection just made.
    window->layoutIfNeeded();
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 20}));
    auto cell = table->cellForRowAtIndexPath({0, 20});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_TRUE(rows->selected.empty());
}

} // namespace
