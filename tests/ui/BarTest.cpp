// Bar button items (titles, styles, system items, weak targets) and the toolbar (layout of items
// and spaces, its size, its drawing).

#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/TextLayout.h"
#include "ui/Toolbar.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

using ui::BarButtonItem;
using ui::BarButtonItemStyle;
using ui::BarButtonSystemItem;
using ui::Rect;

class BarTest : public testsupport::UITestFixture {};

// The items get an empty target and an empty action because they are only examined, never sent.
// Both kinds of space report the bordered style, so isSpace() is what tells them from buttons.
TEST_F(BarTest, SystemItemsHaveTheirTitlesAndStyles) {
    struct Case {
        BarButtonSystemItem item;
        const char* title;
        BarButtonItemStyle style;
        bool space;
    } cases[] = {
        {BarButtonSystemItem::done, "Done", BarButtonItemStyle::done, false},
        {BarButtonSystemItem::edit, "Edit", BarButtonItemStyle::bordered, false},
        {BarButtonSystemItem::action, "", BarButtonItemStyle::bordered, false},
        {BarButtonSystemItem::flexibleSpace, "", BarButtonItemStyle::bordered, true},
        {BarButtonSystemItem::fixedSpace, "", BarButtonItemStyle::bordered, true},
    };
    for (const auto& c : cases) {
        auto item = BarButtonItem::withSystemItem(c.item, {}, {});
        EXPECT_EQ(item->title(), c.title) << int(c.item);
        EXPECT_EQ(item->style(), c.style) << int(c.item);
        EXPECT_EQ(item->isSpace(), c.space) << int(c.item);
        EXPECT_EQ(item->systemItem(), c.item);
    }
    // The font is chosen from the item's style, so the button for a done item has a bold title and
    // that of a bordered one a regular title.
    const ui::BarButton done(BarButtonItem::withSystemItem(BarButtonSystemItem::done, {}, {}));
    const ui::BarButton edit(BarButtonItem::withSystemItem(BarButtonSystemItem::edit, {}, {}));
    EXPECT_EQ(done.titleFont().weight(), ui::FontWeight::bold) << "done is bold";
    EXPECT_EQ(edit.titleFont().weight(), ui::FontWeight::regular);
}

TEST_F(BarTest, AnItemSendsItselfAsSenderWhileItsTargetLivesAndItIsEnabled) {
    // The integer's value is never used: the shared pointer stands for an owner whose lifetime the
    // item follows.
    auto target = std::make_shared<int>(0);
    std::vector<const BarButtonItem*> senders;
    auto item = BarButtonItem::withTitle("Select All", BarButtonItemStyle::bordered, target,
                                         [&](BarButtonItem& sender) { senders.push_back(&sender); });
    item->sendAction();
    item->setEnabled(false);
    item->sendAction();
    item->setEnabled(true);
    // This drops the last reference to the target. Of the three sends so far only the first gets
    // through: the second meets a disabled item, the third a dead target.
    target.reset();
    item->sendAction();
    EXPECT_EQ(senders, std::vector<const BarButtonItem*>{item.get()}) << "disabled, then the target gone";

    // An empty target at creation differs from a target that has died: the first means there is
    // nothing to wait for, so the action runs.
    auto untargeted = BarButtonItem::withTitle("Go", BarButtonItemStyle::plain, {},
                                               [&](BarButtonItem& sender) { senders.push_back(&sender); });
    untargeted->sendAction();
    EXPECT_EQ(senders.size(), 2u) << "an item without a target always sends";
}

TEST_F(BarTest, AToolbarLaysItsItemsOutLeftToRightWithFlexibleSpacesSharingTheRest) {
    auto superview = std::make_shared<ui::View>(Rect{0, 0, 320, 400});
    auto toolbar = std::make_shared<ui::Toolbar>();
    superview->addSubview(toolbar);
    // The toolbar has to be in its superview before this call, since it takes its width from
    // there.
    toolbar->sizeToFit();
    EXPECT_EQ(toolbar->frame(), Rect(0, 0, 320, 44)) << "the superview's width, 44 high";

    auto none = BarButtonItem::withTitle("Select None", BarButtonItemStyle::bordered, {}, {});
    auto all = BarButtonItem::withTitle("Select All", BarButtonItemStyle::bordered, {}, {});
    auto flexible = BarButtonItem::space(BarButtonSystemItem::flexibleSpace);
    toolbar->setItems({none, flexible, all});
    toolbar->layoutIfNeeded();
    // A button's frame reaches kPadding beyond its title on either side. The margin is measured to
    // the title, so the first frame starts at edge - pad and the last one ends at 320 - edge +
    // pad.
    const double pad = ui::BarButton::kPadding, edge = ui::Toolbar::kEdgeMargin;
    const Rect left = toolbar->buttonForItem(none.get())->frame();
    const Rect right = toolbar->buttonForItem(all.get())->frame();
    EXPECT_EQ(left.x(), edge - pad) << "at the left end";
    EXPECT_EQ(right.maxX(), 320 - edge + pad) << "at the right end";
    // Spaces take up room in the layout but get no button.
    EXPECT_EQ(toolbar->buttonForItem(flexible.get()), nullptr);

    auto fixed = BarButtonItem::space(BarButtonSystemItem::fixedSpace);
    fixed->setWidth(30);
    auto second = BarButtonItem::space(BarButtonSystemItem::flexibleSpace);
    // The order is flexible, title, fixed, title, flexible, so both ends hold a flexible space and
    // the fixed one lies between the titles.
    toolbar->setItems({second, none, fixed, all, flexible});
    toolbar->layoutIfNeeded();
    const Rect a = toolbar->buttonForItem(none.get())->frame();
    const Rect b = toolbar->buttonForItem(all.get())->frame();
    // Between the two titles lie an item spacing, the 30 points of the fixed space and another
    // item spacing. The frames reach into that gap by one padding each, hence the 2 * pad taken
    // off.
    EXPECT_NEAR(b.x() - a.maxX(), 2 * ui::Toolbar::kItemSpacing + 30 - 2 * pad, 1e-9) << "the fixed space";
    const double spacing = ui::Toolbar::kItemSpacing;
    // Adding pad to the frame's start gives the start of the title. Taking off the edge margin and
    // the spacing between space and title leaves the width of the first flexible space; the line
    // after mirrors this from the right.
    const double leftShare = a.x() + pad - edge - spacing;
    const double rightShare = 320 - edge - (b.maxX() - pad) - spacing;
    // Makes sure the spaces really have width, since two collapsed ones would also be equal.
    EXPECT_GT(leftShare, 20);
    EXPECT_NEAR(leftShare, rightShare, 1e-9) << "the two flexible spaces share alike";

    superview->setFrame({0, 0, 200, 400});
    toolbar->sizeToFit();
    EXPECT_EQ(toolbar->frame().width(), 200);
}

TEST_F(BarTest, AToolbarButtonSendsItsItemsActionOnATap) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    // The bar spans 524 to 568, so the taps at 546 hit its middle in height.
    auto toolbar = std::make_shared<ui::Toolbar>(Rect{0, 524, 320, 44});
    window->addSubview(toolbar);
    int taps = 0;
    auto item = BarButtonItem::withTitle("Select All", BarButtonItemStyle::bordered, {},
                                         [&](BarButtonItem&) { ++taps; });
    toolbar->setItems({BarButtonItem::space(BarButtonSystemItem::flexibleSpace), item});
    window->layoutIfNeeded();
    ui::TouchDriver touches(*window, clock);
    // The flexible space pushes the item to the right end, where this tap finds it. The next tap
    // lands on the space at the left and must send nothing, so the count stays at one.
    touches.tap({300, 546});
    touches.tap({20, 546});
    EXPECT_EQ(taps, 1);
    // Only the item is changed. Its button has to pick the new title up with the next layout,
    // without setItems() being called again.
    item->setTitle("Everything");
    window->layoutIfNeeded();
    EXPECT_EQ(toolbar->buttonForItem(item.get())->title(), "Everything") << "a changed item shows at once";
}

TEST_F(BarTest, RendersAToolbarWithItsItemsInTheTint) {
    auto view = std::make_shared<ui::View>(Rect{0, 0, 320, 44});
    view->setBackgroundColor(ui::Color::whiteColor());
    auto toolbar = std::make_shared<ui::Toolbar>();
    view->addSubview(toolbar);
    toolbar->sizeToFit();
    // A translucent bar would mix with what lies beneath it, and the pixel checks below need the
    // exact tint.
    toolbar->setTranslucent(false);
    const ui::Color purple = ui::Color::rgb(54, 14, 68);
    toolbar->setBarTintColor(purple);
    toolbar->setTintColor(ui::Color::whiteColor());
    toolbar->setItems({BarButtonItem::withTitle("Select None", BarButtonItemStyle::bordered, {}, {}),
                       BarButtonItem::space(BarButtonSystemItem::flexibleSpace),
                       BarButtonItem::withSystemItem(BarButtonSystemItem::done, {}, {})});
    // At scale 2 the 320 by 44 points become 640 by 88 pixels, and the positions below are in
    // pixels.
    const auto shot = view->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        shot->writePNG(*folder / "toolbar.png");
    }
    const ui::Image::Pixel bar{54, 14, 68, 255};
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 44), bar, 2)) << "opaque bar tint between the items";
    // Starting at row 4 keeps the hairline out of the measurement, and splitting the picture at
    // 320 gives each title its own box.
    const auto left = testsupport::inkBounds(*shot, bar, 60, testsupport::PixelBox{0, 4, 320, 88});
    const auto right = testsupport::inkBounds(*shot, bar, 60, testsupport::PixelBox{320, 4, 640, 88});
    ASSERT_TRUE(left && right);
    // Margins are in points, so they count double in pixels. The ink starts near the margin
    // itself, because the button's padding lies outside it.
    EXPECT_NEAR(left->x0, 2 * ui::Toolbar::kEdgeMargin, 2);
    EXPECT_NEAR(right->x1, 640 - 2 * ui::Toolbar::kEdgeMargin, 2);
    // Measured with the bold font, since that is what a done item uses; drawn glyphs do not fill
    // their advance width exactly, so some slack is allowed.
    const double doneWidth = ui::sizeWithFont("Done", ui::Font::boldSystemFontOfSize(17)).width;
    EXPECT_NEAR(right->x1 - right->x0, 2 * doneWidth, 6);
    // The expected colour is about 0.7 of the bar tint: 54, 14 and 68 become roughly 38, 10 and
    // 48.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 0), {38, 10, 48, 255}, 4)) << "the hairline on top";
}

TEST_F(BarTest, AnImageItemDrawsTheImagesShapeInTheTint) {
    // The black square covers points 2 to 8, leaving a clear border of 2 points around it. Since
    // the button draws it in red, only its shape can come from the image, not its colour.
    ui::BitmapContext bitmap({10, 10}, 2.0);
    bitmap.context().fillRect({2, 2, 6, 6}, ui::Color::blackColor());
    auto item = BarButtonItem::withImage(bitmap.image(), BarButtonItemStyle::bordered, {}, {});
    auto button = std::make_shared<ui::BarButton>(item);
    button->setTintColor(ui::Color::redColor());
    button->sizeToFit();
    EXPECT_EQ(button->frame().size, (ui::Size{10 + 2 * ui::BarButton::kPadding, 44}));
    const auto shot = button->snapshotImage(2.0);
    const int midX = shot->pixelWidth() / 2, midY = shot->pixelHeight() / 2;
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(midX, midY), {255, 0, 0, 255}, 2));
    // Eight pixels are 4 points from the centre: past the square, which reaches 3 points, but
    // still within the image, which reaches 5.
    EXPECT_EQ(shot->pixelAt(midX + 8, midY).alpha, 0) << "outside the image's shape";
    button->setHighlighted(true);
    EXPECT_LT(button->snapshotImage(2.0)->pixelAt(midX, midY).alpha, 128) << "faded while highlighted";
}

} // namespace
