// The mixtape screen's track row: its colours as made and as selection and highlight change them,
// its layout from the fitted duration, the duration's fade while editing (on the manual clock),
// and the rows of a real table, touched, edited and rendered.

#include "screens/ORVTrackCell.h"

#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/Image.h"
#include "ui/TableView.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::isNear;
using ui::Color;
using ui::IndexPath;
using ui::Rect;

// The title starts at 50 and turns to 90 once the cell has been pushed and released. Keeping the
// two values apart lets a test tell an untouched cell from one that went back to normal.
const Color kAsCreated = Color::rgb(50, 50, 50);
const Color kGray = Color::rgb(90, 90, 90);
const Color kWhite = Color::whiteColor();
// The title's first shadow is half transparent, while after a push and release it is full white.
// This is the second mark of an untouched cell.
const Color kHalfWhite = Color::rgb(255, 255, 255, 0.5);
const Color kPushedShadow = Color::rgb(0, 0, 0, 0.3);

// The identifier has to be the one that Tracks dequeues by, or the table would find no cell to use
// again.
std::shared_ptr<ORVTrackCell> makeCell() {
    return ORVTrackCell::create(ui::TableViewCellStyle::defaultStyle, "ORVTrackCellIdentifier");
}

// The look of both labels and the content view, to compare in one go.
struct Look {
    // The three functions below and lookOf fill these by position. All five are colours, so a
    // changed order would still compile and compare the wrong parts.
    Color title, titleShadow, duration, durationShadow, content;
};
// Reads the model values from the live views, so it can be called right after a state change
// without moving the clock. The cell's own background is left out; tests that care about it check
// it separately.
Look lookOf(const ORVTrackCell& cell) {
    return {cell.titleLabel()->textColor(), cell.titleLabel()->shadowColor(),
            cell.durationLabel()->textColor(), cell.durationLabel()->shadowColor(),
            cell.contentView()->backgroundColor()};
}
// Each part has its own EXPECT, so one failure doesn't hide the others, and `when` names the step,
// since several steps call this from the same loop or test.
void expectLook(const ORVTrackCell& cell, const Look& want, const std::string& when) {
    const Look got = lookOf(cell);
    EXPECT_EQ(got.title, want.title) << when;
    EXPECT_EQ(got.titleShadow, want.titleShadow) << when;
    EXPECT_EQ(got.duration, want.duration) << when;
    EXPECT_EQ(got.durationShadow, want.durationShadow) << when;
    EXPECT_EQ(got.content, want.content) << when;
}
// Made when a test asks, not at start-up: the patterns load their images by the screen's scale.
Look newLook() { return {kAsCreated, kHalfWhite, kGray, kWhite, ORVTrackCell::normalPattern()}; }
// Both labels get the same text and shadow while pushed, so title and duration differ only in the
// other two looks.
Look pushedLook() { return {kWhite, kPushedShadow, kWhite, kPushedShadow, ORVTrackCell::pushedPattern()}; }
// Differs from newLook in the title alone: text 90 instead of 50, and a shadow of full instead of
// half white. The duration and the pattern are the same in both.
Look offLook() { return {kGray, kWhite, kGray, kWhite, ORVTrackCell::normalPattern()}; }

class ORVTrackCellTest : public testsupport::UITestFixture {};

// Checks the state straight after creation, before any layout, table or touch has had a chance to
// change it.
TEST_F(ORVTrackCellTest, ANewCellShowsItsFirstColoursOnTheNormalPattern) {
    auto cell = makeCell();
    EXPECT_EQ(cell->reuseIdentifier(), "ORVTrackCellIdentifier");
    EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::none);
    expectLook(*cell, newLook(), "as created");
    EXPECT_EQ(cell->backgroundColor(), ORVTrackCell::normalPattern());

    // pattern() is read just below, so a plain colour has to stop the test here.
    ASSERT_TRUE(ORVTrackCell::normalPattern().isPattern());
    ASSERT_TRUE(ORVTrackCell::pushedPattern().isPattern());
    EXPECT_EQ(ORVTrackCell::normalPattern().pattern(), ui::Image::imageNamed("track-cell-background.png"));
    EXPECT_EQ(ORVTrackCell::pushedPattern().pattern(),
              ui::Image::imageNamed("track-cell-background-pushed.png"));
    EXPECT_EQ(makeCell()->contentView()->backgroundColor().pattern(), ORVTrackCell::normalPattern().pattern())
        << "one pattern for every cell";

    for (const auto& label : {cell->titleLabel(), cell->durationLabel()}) {
        EXPECT_EQ(label->font().fontName(), "HelveticaNeue-Bold");
        EXPECT_EQ(label->font().pointSize(), 13);
        EXPECT_EQ(label->shadowOffset(), (ui::Size{0, -1}));
        EXPECT_EQ(label->backgroundColor(), Color::clearColor());
        // superview() gives a raw pointer, hence the get() on the content view's shared one.
        EXPECT_EQ(label->superview(), cell->contentView().get());
    }
    const auto& subviews = cell->contentView()->subviews();
    // size() is unsigned: with fewer than two subviews, size() - 2 would wrap round to a huge
    // index, so this has to stop the test first.
    ASSERT_GE(subviews.size(), 2u);
    // Counted from the end, so views placed earlier in the content view don't matter. The title
    // must come just before the duration, which is drawn on top.
    EXPECT_EQ(subviews[subviews.size() - 2], cell->titleLabel());
    EXPECT_EQ(subviews.back(), cell->durationLabel());
    EXPECT_EQ(cell->titleLabel()->autoresizingMask(), ui::AutoresizingMask::flexibleWidth);
    EXPECT_EQ(cell->durationLabel()->text(), "88:88");
    EXPECT_GT(cell->durationLabel()->frame().width(), 0) << "sized to its first text";
}

// Two setters, each with and without animation, must give the same looks. The expectations follow
// each call with no clock step between, so the animated variants have to change the model colours
// at once too.
TEST_F(ORVTrackCellTest, HighlightAndSelectionShowThePushedLookThenTheGrayOne) {
    const struct {
        const char* name;
        std::function<void(ORVTrackCell&, bool)> set;
    } cases[] = {
        {"highlight", [](ORVTrackCell& c, bool on) { c.setHighlighted(on, false); }},
        {"highlight animated", [](ORVTrackCell& c, bool on) { c.setHighlighted(on, true); }},
        {"selection", [](ORVTrackCell& c, bool on) { c.setSelected(on, false); }},
        {"selection animated", [](ORVTrackCell& c, bool on) { c.setSelected(on, true); }},
    };
    // A fresh cell for each case makes every one start from the first colours; a shared cell would
    // enter the second case already in the gray look.
    for (const auto& c : cases) {
        auto cell = makeCell();
        c.set(*cell, true);
        expectLook(*cell, pushedLook(), std::string(c.name) + " on");
        EXPECT_EQ(cell->backgroundColor(), ORVTrackCell::normalPattern()) << "only the content view changes";
        c.set(*cell, false);
        // Turning the state off does not bring back the first colours: the title goes to 90, not
        // to its original 50.
        expectLook(*cell, offLook(), std::string(c.name) + " off");
    }
}

// The duration takes the width of its text and the title gets what is left, with margins of 5
// points at both sides and 5 between the labels.
TEST_F(ORVTrackCellTest, EachLayoutFitsTheDurationAndGivesTheTitleTheRest) {
    auto cell = makeCell();
    cell->setFrame({0, 0, 320, 40});
    cell->titleLabel()->setText("1. Copper Skies");
    // setNeedsLayout comes before layoutIfNeeded because the latter does nothing when no layout is
    // pending. The pair holds copies of the frames, so the first result is still valid after the
    // second layout.
    const auto layoutWith = [&](const char* duration) {
        cell->durationLabel()->setText(duration);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        return std::pair{cell->titleLabel()->frame(), cell->durationLabel()->frame()};
    };
    const auto [shortTitle, shortDuration] = layoutWith("3:07");
    const double d = shortDuration.width();
    // The fitted width is used as it is, without rounding, which is why the comparisons below can
    // be exact.
    EXPECT_EQ(d, cell->durationLabel()->sizeThatFits({}).width);
    // With d = 30 the duration starts at 320 - 30 - 5 = 285 and ends at 315. The title is 320 - 30
    // - 15 = 275 wide from x = 5, so it ends at 280, 5 points before the duration.
    EXPECT_EQ(shortDuration, (Rect{320 - d - 5, 0, d, 40}));
    EXPECT_EQ(shortTitle, (Rect{5, 0, 320 - d - 15, 40}));

    // A longer text moves the duration's left edge and shortens the title, while the right edge
    // stays at 320 - 5 = 315.
    const auto [longTitle, longDuration] = layoutWith("12:07");
    EXPECT_GT(longDuration.width(), shortDuration.width());
    EXPECT_LT(longTitle.width(), shortTitle.width());
    EXPECT_EQ(longTitle.maxX() + 5, longDuration.x()) << "the same gap";
    EXPECT_EQ(longDuration.maxX(), 315);

    // A background set from outside lasts only until the next layout, so the red must be gone
    // after it.
    cell->setBackgroundColor(Color::redColor());
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->backgroundColor(), ORVTrackCell::normalPattern()) << "set again at each layout";
}

// Follows one cell into editing and back. The frames and the model alpha change at once; only the
// alpha on the screen takes time, and it moves only when the test advances the clock.
TEST_F(ORVTrackCellTest, EditingMovesTheTitleAndFadesTheDurationOverAFifthOfASecond) {
    auto cell = makeCell();
    cell->setFrame({0, 0, 320, 40});
    cell->durationLabel()->setText("3:07");
    cell->layoutIfNeeded();
    const auto& duration = cell->durationLabel();

    // Not animated: the fade runs all the same.
    cell->setEditing(true, false);
    // No layout is asked for here, so setEditing has to place the title itself. Its left margin
    // goes from 5 to 10.
    EXPECT_EQ(cell->titleLabel()->frame().x(), 10);
    EXPECT_EQ(duration->alpha(), 0) << "the model value at once";
    // The presentation value still shows the old state, as the clock hasn't moved since the fade
    // began.
    EXPECT_EQ(duration->presentationAlpha(), 1);
    // Half of the 0.2 seconds, so the fade should stand near 0.5; the small tolerance is for the
    // curve and rounding.
    advance(0.1);
    EXPECT_NEAR(duration->presentationAlpha(), 0.5, 0.02);
    advance(0.1);
    EXPECT_EQ(duration->presentationAlpha(), 0);
    // The finished fade has to be taken off the label, not just stand at its last value.
    EXPECT_FALSE(duration->isAnimating());
    const double d = duration->frame().width();
    // Read now instead of assuming 320, because editing may narrow the content view.
    const double content = cell->contentView()->frame().width();
    // The same width rule as without editing, so the title's right edge moves with its left one:
    // from content - d - 10 to content - d - 5, the 5 extra points coming out of the gap.
    EXPECT_EQ(cell->titleLabel()->frame().width(), content - d - 15);

    // Leaving is animated where entering was not, and takes the same fifth of a second in the
    // other direction.
    cell->setEditing(false, true);
    EXPECT_EQ(cell->titleLabel()->frame().x(), 5);
    advance(0.1);
    EXPECT_NEAR(duration->presentationAlpha(), 0.5, 0.02);
    advance(0.1);
    EXPECT_EQ(duration->presentationAlpha(), 1);
}

// Reuse has two outcomes: an untouched cell keeps its first colours, while a pushed one gets the
// gray look and loses its selection.
TEST_F(ORVTrackCellTest, ACellReusedWhilePushedShowsTheNormalLook) {
    auto cell = makeCell();
    // Nothing was highlighted or selected yet, so preparing for reuse must not repaint the labels;
    // otherwise the title would already turn from 50 to 90.
    cell->prepareForReuse();
    expectLook(*cell, newLook(), "a cell that never changed keeps its first colours");
    cell->setSelected(true, false);
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    // Once pushed, a cell keeps the title of 90 in its next row as well.
    expectLook(*cell, offLook(), "reused after selection");
}

// The rows as the mixtape screen fills them: "%d. %@" and the formatted duration.
struct Tracks : ui::TableViewDataSource, ui::TableViewDelegate {
    // Five rows of 40 points fill the 200 points of the table exactly, so all of them are on the
    // screen without scrolling. The texts are already formatted and go into the labels unchanged.
    std::vector<std::pair<std::string, std::string>> tracks{{"1. Copper Skies", "3:07"},
                                                            {"2. Night Market", "12:07"},
                                                            {"3. Slow Tide", "4:41"},
                                                            {"4. Glass Harbour", "2:58"},
                                                            {"5. Paper Lanterns", "5:12"}};
    // Off by default. The editing test sets it before the table starts editing, so that the rows
    // get their delete controls.
    bool editable = false;
    int made = 0;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView&, int) override { return static_cast<int>(tracks.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const IndexPath& p) override {
        // The cast gives null both when no cell is waiting and when one of another type is, and
        // either way a new cell is made below.
        auto cell = std::dynamic_pointer_cast<ORVTrackCell>(
            table.dequeueReusableCellWithIdentifier("ORVTrackCellIdentifier"));
        if (!cell) {
            ++made;
            cell = makeCell();
        }
        // Both texts are set for new and reused cells alike, or a reused cell would show its
        // former row.
        cell->titleLabel()->setText(tracks[static_cast<std::size_t>(p.row)].first);
        cell->durationLabel()->setText(tracks[static_cast<std::size_t>(p.row)].second);
        return cell;
    }
    double heightForRowAtIndexPath(ui::TableView&, const IndexPath&) override { return 40; }
    bool canEditRowAtIndexPath(ui::TableView&, const IndexPath&) override { return editable; }
    // Left empty: the tests look at rows in editing mode but delete none.
    void commitEditingStyle(ui::TableView&, ui::TableViewCellEditingStyle, const IndexPath&) override {}
};

class ORVTrackCellTableTest : public testsupport::UITestFixture {
  protected:
    // The order matters: the window must exist before the driver that takes it, and the data
    // source and delegate must be set before reloadData. The final layout creates the cells, so
    // tests can ask for them at once.
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        table = std::make_shared<ui::TableView>(Rect{0, 0, 320, 200});
        table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
        window->addSubview(table);
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
        table->setDataSource(tracks);
        table->setDelegate(tracks);
        table->reloadData();
        window->layoutIfNeeded();
    }
    // Null when the table has no cell for the row or the cell is of another type. The single
    // section is 0.
    std::shared_ptr<ORVTrackCell> cellAt(int row) {
        return std::dynamic_pointer_cast<ORVTrackCell>(table->cellForRowAtIndexPath({0, row}));
    }
    // The rows at scale 2, kept under the name when ORV_RENDER_DIR is set.
    std::shared_ptr<ui::Image> render(const std::string& name) {
        // A pending layout would otherwise be missing from the picture.
        window->layoutIfNeeded();
        // At scale 2 the table of 320 by 200 points becomes 640 by 400 pixels, so tests double
        // their points before reading pixels.
        auto image = table->snapshotImage(2.0);
        // The PNG is an extra for looking at; the checks read the image in memory and don't depend
        // on it.
        if (auto dir = testsupport::renderOutputFolder()) {
            image->writePNG(*dir / name);
        }
        return image;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<Tracks> tracks = std::make_shared<Tracks>();
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(ORVTrackCellTableTest, ATouchedRowIsPushedUntilTheScreenDeselectsIt) {
    auto cell = cellAt(1);
    ASSERT_TRUE(cell);
    expectLook(*cell, newLook(), "before the touch");
    // The table lies at the window's origin, so y = 60 falls in row 1, which covers 40 to 80. The
    // pushed look is expected with the finger still down and the clock unmoved.
    driver->touchDown({160, 60});
    expectLook(*cell, pushedLook(), "touched");
    driver->lift();
    EXPECT_TRUE(cell->isSelected());
    expectLook(*cell, pushedLook(), "selected");
    // Deselection is animated, yet the gray look must be there at once.
    table->deselectRowAtIndexPath({0, 1}, true);
    expectLook(*cell, offLook(), "deselected");
    // The neighbour still has the first colours, which a cell doesn't get back once it has been
    // pushed; so the touch left it alone.
    expectLook(*cellAt(0), newLook(), "an untouched row");
}

TEST_F(ORVTrackCellTableTest, RenderedRowsNormalAndHighlighted) {
    // Row 2 covers y from 80 to 120 and is the pushed row in the picture; rows 0 and 1 stay
    // normal.
    cellAt(2)->setHighlighted(true, false);
    const auto image = render("track-cells.png");
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 400);
    // Takes points and reads the pixel at twice the position.
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
    const auto normal = ui::Image::imageNamed("track-cell-background.png");
    const auto pushed = ui::Image::imageNamed("track-cell-background-pushed.png");
    // Away from the text each row shows its pattern's own pixels, tiled from the row's top.
    for (double y : {2.0, 20.0, 37.0}) {
        // For y = 20 this compares pixel (400, 120) of the picture, in row 1, with pixel (400, 40)
        // of the image: the pattern starts again at each row's top. Row 2 is compared in the same
        // way with the pushed image.
        EXPECT_TRUE(isNear(at(200, 40 + y), normal->pixelAt(400, int(y * 2)), 2)) << y;
        EXPECT_TRUE(isNear(at(200, 80 + y), pushed->pixelAt(400, int(y * 2)), 2)) << y;
    }
    // The title's ink: dark on the normal rows, white on the pushed one; the duration at the right.
    const auto darkTitle =
        testsupport::inkBounds(*image, at(200, 60), 60, testsupport::PixelBox{0, 80, 300, 160});
    ASSERT_TRUE(darkTitle);
    // The searched box is row 1, pixels 80 to 160 down, and x = 10 is 5 points doubled. The
    // background colour is taken from the same row, away from the text.
    EXPECT_NEAR(darkTitle->x0, 10, 4) << "5 points from the left";
    const auto whiteTitle =
        testsupport::inkBounds(*image, at(200, 100), 60, testsupport::PixelBox{0, 160, 300, 240});
    ASSERT_TRUE(whiteTitle);
    // Smoothed letter edges blend with the background, so one pixel proves little. The brightest
    // on a line through the middle of the text shows the real text colour.
    int brightest = 0;
    for (int x = whiteTitle->x0; x < whiteTitle->x1; ++x) {
        brightest = std::max<int>(brightest, image->pixelAt(x, int(whiteTitle->midY())).green);
    }
    EXPECT_GT(brightest, 240) << "white text on the pushed row";
    const auto duration =
        testsupport::inkBounds(*image, at(200, 20), 60, testsupport::PixelBox{500, 0, 640, 80});
    ASSERT_TRUE(duration);
    // The right edge is (320 - 5) * 2 = 630, looked for in row 0 where only the duration can be.
    EXPECT_NEAR(duration->x1, 630, 4) << "5 points from the right";
}

TEST_F(ORVTrackCellTableTest, RenderedRowsWhileEditing) {
    tracks->editable = true;
    table->setEditing(true, true);
    // Longer than the 0.2 seconds of the fade, so the duration has gone completely before the
    // picture is taken.
    advance(0.4);
    auto cell = cellAt(0);
    EXPECT_EQ(cell->titleLabel()->frame().x(), 10);
    EXPECT_EQ(cell->durationLabel()->presentationAlpha(), 0);
    const auto image = render("track-cells-editing.png");
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
    // 8 + 11 + 6 = 25 points across and half of the row's height down, which is pixel (50, 40).
    const auto red = at(8 + 11 + 6, 20); // inside the delete control's disc, beside its bar
    EXPECT_GT(red.red, 220);
    EXPECT_LT(red.green, 90);
    // The content view is shifted by the editing indent, and within it the title starts at 10.
    const double titleLeft = ui::TableViewCell::kEditingIndent + 10;
    // The box begins 10 pixels left of the expected edge: enough room to notice a title too far
    // left, without counting the delete control as ink.
    const auto title = testsupport::inkBounds(*image, at(200, 20), 60,
                                              testsupport::PixelBox{int(titleLeft * 2) - 10, 0, 500, 80});
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->x0, titleLeft * 2, 4);
    // Row 0 normally has its duration's right edge near pixel 630, inside this box, so finding no
    // ink here means that the label isn't drawn.
    EXPECT_FALSE(testsupport::inkBounds(*image, at(200, 20), 60, testsupport::PixelBox{520, 0, 640, 80}))
        << "no duration while editing";
}

} // namespace
