/*
 * Each test builds a small tree of views, renders it with snapshotImage and compares single pixels
 * with colours worked out by hand. The samples are given in pixels, so a point coordinate is
 * multiplied by the snapshot's scale: point 20 at scale 2 is pixel 40. Most roots have no
 * background, which leaves undrawn places transparent and lets alpha show what was painted. A
 * snapshot is a finished picture, so a test that changes a layer takes a new one before it looks
 * again.
 */
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/GradientLayer.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/View.h"

#include <gtest/gtest.h>

namespace {

using Pixel = ui::Image::Pixel;
using ui::Color;
using ui::Rect;
using ui::View;

class DrawingTest : public testsupport::UITestFixture {};

// The four channels are compared separately. EXPECT_NEAR works on doubles, so a small negative
// difference does not wrap. The default tolerance of 2 leaves room for rounding, as when half of
// 255 comes out as 127 or 128.
void expectNear(const Pixel& p, Pixel expected, int tolerance = 2, const char* what = "") {
    EXPECT_NEAR(p.red, expected.red, tolerance) << what;
    EXPECT_NEAR(p.green, expected.green, tolerance) << what;
    EXPECT_NEAR(p.blue, expected.blue, tolerance) << what;
    EXPECT_NEAR(p.alpha, expected.alpha, tolerance) << what;
}

constexpr Pixel kWhite{255, 255, 255, 255};
// The colour channels are compared too, so a transparent pixel must also read back with red, green
// and blue at 0.
constexpr Pixel kClear{0, 0, 0, 0};

TEST_F(DrawingTest, BackgroundsAlphaAndOrderOfSubviews) {
    auto root = std::make_shared<View>(Rect{0, 0, 40, 40});
    root->setBackgroundColor(Color::whiteColor());
    auto below = std::make_shared<View>(Rect{0, 0, 20, 20});
    below->setBackgroundColor(Color::blueColor());
    auto above = std::make_shared<View>(Rect{10, 10, 20, 20});
    above->setBackgroundColor(Color::redColor());
    // Half of 255 is 127.5. Red over blue therefore gives about (128, 0, 128), and red over white
    // keeps red at 255 while green and blue drop to 128.
    above->setAlpha(0.5);
    auto hidden = std::make_shared<View>(Rect{0, 0, 40, 40});
    hidden->setBackgroundColor(Color::greenColor());
    // This view is added last and covers the whole root, so if it were drawn every sample below
    // would be green.
    hidden->setHidden(true);
    root->addSubview(below);
    root->addSubview(above);
    root->addSubview(hidden);

    const auto image = root->snapshotImage(1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 40);
    // The samples walk down the diagonal: (5, 5) lies in the blue view alone, (15, 15) where both
    // overlap, (25, 25) in the red view alone and (35, 35) on the bare root.
    expectNear(image->pixelAt(5, 5), {0, 0, 255, 255});
    expectNear(image->pixelAt(15, 15), {128, 0, 128, 255}, 2, "half red over blue");
    expectNear(image->pixelAt(25, 25), {255, 128, 128, 255}, 2, "half red over white");
    expectNear(image->pixelAt(35, 35), kWhite);
}

TEST_F(DrawingTest, ClippingCornersAndBorders) {
    auto root = std::make_shared<View>(Rect{0, 0, 40, 40});
    auto card = std::make_shared<View>(Rect{0, 0, 20, 20});
    card->setBackgroundColor(Color::whiteColor());
    card->layer().setCornerRadius(8);
    card->layer().setBorderWidth(2);
    card->layer().setBorderColor(Color::blackColor());
    // In the root this view spans 10 to 40 both ways, while the card ends at 20. The root stays
    // without a background so that clipped places read as transparent.
    auto overflow = std::make_shared<View>(Rect{10, 10, 30, 30});
    overflow->setBackgroundColor(Color::redColor());
    card->addSubview(overflow);
    root->addSubview(card);

    auto unclipped = root->snapshotImage(1.0);
    expectNear(unclipped->pixelAt(30, 30), {255, 0, 0, 255}, 2, "subviews draw outside their superview");
    // The pixel's centre (0.5, 0.5) is about 10.6 from the corner's centre (8, 8), more than the
    // radius of 8.
    expectNear(unclipped->pixelAt(0, 0), kClear, 2, "the rounded corner is not filled");
    expectNear(unclipped->pixelAt(10, 0), {0, 0, 0, 255}, 2, "the border lies inside the edge");
    // The border takes x from 0 to 2 and the red subview starts at 10, so only the card's own
    // background is left here.
    expectNear(unclipped->pixelAt(5, 10), kWhite);

    card->setClipsToBounds(true);
    EXPECT_TRUE(card->layer().masksToBounds());
    auto clipped = root->snapshotImage(1.0);
    expectNear(clipped->pixelAt(30, 30), kClear);
    expectNear(clipped->pixelAt(15, 15), {255, 0, 0, 255});
    expectNear(clipped->pixelAt(19, 19), kClear, 2, "clipped to the rounded corner");
    // The red subview covers this pixel as well. Black shows that the border, x from 18 to 20, is
    // painted after the subviews.
    expectNear(clipped->pixelAt(19, 10), {0, 0, 0, 255}, 2, "the border lies above the subviews");
}

TEST_F(DrawingTest, ShadowDarkensOutsideTheShapeAndFadesWithDistance) {
    auto root = std::make_shared<View>(Rect{0, 0, 60, 60});
    auto card = std::make_shared<View>(Rect{20, 20, 20, 20});
    card->setBackgroundColor(Color::whiteColor());
    card->layer().setShadowOpacity(1.0);
    card->layer().setShadowRadius(2.5);
    // With no offset the shadow spreads evenly, so the left side alone is enough to measure. The
    // radius of 2.5 points is 5 pixels at scale 2.
    card->layer().setShadowOffset({0, 0});
    root->addSubview(card);

    const auto image = root->snapshotImage(2.0);
    const int edge = 40; // the card's left edge in pixels at scale 2
    // Row 60 runs through the middle of the card, which covers pixels 40 to 80, so the corners of
    // the shadow have no part in these values.
    expectNear(image->pixelAt(edge + 2, 60), kWhite);
    const int near = image->pixelAt(edge - 1, 60).alpha;
    const int middle = image->pixelAt(edge - 5, 60).alpha;
    const int far = image->pixelAt(edge - 12, 60).alpha;
    // A blurred edge has about half its strength at the shape's outline, near 127. The wide range
    // leaves the exact blur open.
    EXPECT_GT(near, 80);
    EXPECT_LT(near, 200);
    EXPECT_GT(near, middle);
    EXPECT_GT(middle, far);
    EXPECT_LT(far, 20);
    EXPECT_EQ(image->pixelAt(2, 2).alpha, 0);
    EXPECT_EQ(image->pixelAt(edge - 1, 60).red, 0) << "the shadow is black";

    card->layer().setMasksToBounds(true);
    EXPECT_EQ(root->snapshotImage(2.0)->pixelAt(edge - 1, 60).alpha, 0) << "a clipping layer casts no shadow";
}

TEST_F(DrawingTest, GradientSublayerPatternBackgroundAndOwnContent) {
    auto root = std::make_shared<View>(Rect{0, 0, 30, 30});
    auto gradient = std::make_shared<ui::GradientLayer>();
    gradient->setFrame({0, 0, 10, 30});
    gradient->setColors({Color::redColor(), Color::blueColor()});
    // The gradient is a bare layer without a view, placed directly in the root view's layer. Its
    // 30 points are 60 pixel rows at scale 2, red in the first, blue in the last and an even mix
    // around row 30.
    root->layer().addSublayer(gradient);

    // A 2 x 2-pixel tile at scale 2 (1 x 1 point): black top-left, clear elsewhere.
    ui::BitmapContext tile({1, 1}, 2.0);
    tile.context().fillRect({0, 0, 0.5, 0.5}, Color::blackColor());
    auto tiled = std::make_shared<View>(Rect{10, 0, 10, 10});
    tiled->setBackgroundColor(Color::patternImage(tile.image()));
    root->addSubview(tiled);

    class Cross : public View {
      public:
        using View::View;
        // The square is placed relative to the rectangle passed in, so the test can tell whether
        // that rectangle starts at the bounds' origin.
        void drawRect(ui::GraphicsContext& ctx, const Rect& rect) override {
            ctx.fillRect({rect.x(), rect.y(), 2, 2}, Color::greenColor());
        }
    };
    auto own = std::make_shared<Cross>(Rect{20, 20, 10, 10});
    // The bounds start at (4, 4), not at zero. The square at 4 to 6 in bounds coordinates must
    // land at 0 to 2 points inside the view, pixels 40 to 44. With the origin ignored it would
    // land at 48 to 52.
    own->setBounds({4, 4, 10, 10});
    root->addSubview(own);

    const auto image = root->snapshotImage(2.0);
    expectNear(image->pixelAt(5, 0), {254, 0, 1, 255}, 6);
    expectNear(image->pixelAt(5, 59), {1, 0, 254, 255}, 6);
    expectNear(image->pixelAt(5, 30), {128, 0, 128, 255}, 6);
    expectNear(image->pixelAt(20, 30), kClear, 2, "the sublayer has its own frame");
    // The pattern repeats every point (2 pixels at scale 2), its black pixel at the even ones.
    EXPECT_EQ(image->pixelAt(20, 0).alpha, 255);
    EXPECT_EQ(image->pixelAt(21, 0).alpha, 0);
    EXPECT_EQ(image->pixelAt(22, 2).alpha, 255);
    EXPECT_EQ(image->pixelAt(23, 3).alpha, 0);
    // drawRect draws in bounds coordinates: the bounds' origin is at the view's top-left corner.
    expectNear(image->pixelAt(41, 41), {0, 255, 0, 255});
    expectNear(image->pixelAt(46, 46), kClear);
}

TEST_F(DrawingTest, SnapshotsFollowTheScale) {
    // The frame's origin of (50, 50) must not shift the drawing, since the snapshot covers the
    // view alone: 10 x 5 points at scale 3 are 30 x 15 pixels, the last being (29, 14).
    auto view = std::make_shared<View>(Rect{50, 50, 10, 5});
    view->setBackgroundColor(Color::redColor());
    const auto image = view->snapshotImage(3.0);
    EXPECT_EQ(image->pixelWidth(), 30);
    EXPECT_EQ(image->pixelHeight(), 15);
    EXPECT_EQ(image->scale(), 3.0);
    expectNear(image->pixelAt(29, 14), {255, 0, 0, 255}, 2, "the view draws at its own top-left corner");
    EXPECT_EQ(view->snapshotImage()->scale(), 2.0) << "the main screen's scale by default";
}

} // namespace
