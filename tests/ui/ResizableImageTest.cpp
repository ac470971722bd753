/*
 * Draws a small framed picture with cap insets at several sizes and compares the result with the
 * source pixel by pixel. framedImage paints the source, resizableImageWithCapInsets adds the caps,
 * drawn renders it into a new bitmap, and expectSamePixels or pixelAt reads the outcome. Drawing
 * is in points and reading in pixels, so at scale 2 coordinates double in between. The last test
 * sends the same image through an image view and a button instead of drawn.
 */
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace {

using Pixel = ui::Image::Pixel;
using ui::Rect;

class ResizableImageTest : public testsupport::UITestFixture {};

constexpr Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255};
constexpr Pixel kGrey{128, 128, 128, 255}, kWhite{255, 255, 255, 255};

// A 30 x 20-point image at scale 2 with 8-point caps on the left and right and 6-point caps above
// and below: each corner its own colour with a white dot 2 pixels in from its outer corner, grey
// edges and a white middle.
std::shared_ptr<ui::Image> framedImage() {
    // 30 x 20 points at scale 2 give 60 x 40 pixels, the size the comparisons below rely on.
    ui::BitmapContext bitmap({30, 20}, 2.0);
    cairo_t* cr = bitmap.context().cairo();
    auto fill = [cr](double x, double y, double w, double h, Pixel p) {
        // Cairo takes colour parts from 0 to 1, hence the division by 255.
        cairo_set_source_rgba(cr, p.red / 255.0, p.green / 255.0, p.blue / 255.0, p.alpha / 255.0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    };
    // Painted from back to front: the grey covers everything, so it must come first, and the
    // middle and corners then go over it.
    fill(0, 0, 30, 20, kGrey);
    // The middle is what the caps leave: 30 - 8 - 8 = 14 wide and 20 - 6 - 6 = 8 high.
    fill(8, 6, 14, 8, kWhite);
    fill(0, 0, 8, 6, kRed);
    fill(22, 0, 8, 6, kGreen);
    fill(0, 14, 8, 6, kBlue);
    fill(22, 14, 8, 6, kYellow);
    // Half a point is one pixel here: 1.0 is pixel 2, and 28.5 is pixel 57, two in from the last
    // one, 59. The dots reveal a corner that was mirrored, shifted or scaled, which a flat colour
    // would hide.
    for (const auto& [x, y] : {std::pair{1.0, 1.0}, {28.5, 1.0}, {1.0, 18.5}, {28.5, 18.5}}) {
        fill(x, y, 0.5, 0.5, kWhite);
    }
    return bitmap.image();
}

// The order is top, left, bottom, right.
const ui::EdgeInsets kCaps{6, 8, 6, 8};

std::shared_ptr<ui::Image> drawn(const ui::Image& image, ui::Size size, double scale = 2.0) {
    ui::BitmapContext bitmap(size, scale);
    bitmap.context().drawImage(image, {{0, 0}, size});
    return bitmap.image();
}

// Compares two w x h blocks, given in pixels, that may lie at different places in their images.
// Mismatches are counted and checked once, so a wrong block gives one named failure instead of one
// for each pixel.
void expectSamePixels(const ui::Image& a, int ax, int ay, const ui::Image& b, int bx, int by, int w, int h,
                      const char* what) {
    int differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            differing += a.pixelAt(ax + x, ay + y) == b.pixelAt(bx + x, by + y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0) << what;
}

TEST_F(ResizableImageTest, SharesThePixelsAndKeepsTheInsetsWithinTheImage) {
    const auto image = framedImage();
    const auto resizable = image->resizableImageWithCapInsets(kCaps);
    EXPECT_FALSE(image->isResizable());
    EXPECT_TRUE(resizable->isResizable());
    EXPECT_EQ(resizable->capInsets(), kCaps);
    // The same surface, not a copy: the resizable image differs from its source in its insets.
    EXPECT_EQ(resizable->surface(), image->surface());
    EXPECT_EQ(resizable->size(), image->size());
    EXPECT_EQ(resizable->scale(), 2.0);

    // Trace: top -3 is raised to 0; left 25 fits in the width of 30 and leaves 5 for the right;
    // bottom 50 is cut to the height of 20. Opposite insets thus never add up to more than the
    // image.
    const auto clamped = image->resizableImageWithCapInsets({-3, 25, 50, 25});
    EXPECT_EQ(clamped->capInsets(), (ui::EdgeInsets{0, 25, 20, 5}));
    // Insets of zero leave no caps to protect, so the result counts as an ordinary image.
    EXPECT_FALSE(image->resizableImageWithCapInsets({})->isResizable());
}

TEST_F(ResizableImageTest, AtItsOwnSizeItDrawsUnchanged) {
    const auto image = framedImage();
    const auto plain = drawn(*image, image->size());
    const auto nine = drawn(*image->resizableImageWithCapInsets(kCaps), image->size());
    expectSamePixels(*plain, 0, 0, *nine, 0, 0, 60, 40, "the whole image");
    expectSamePixels(*image, 0, 0, *nine, 0, 0, 60, 40, "the source pixels");
}

TEST_F(ResizableImageTest, CornersKeepTheirSizeWhileEdgesAndMiddleStretch) {
    const auto image = framedImage();
    const auto out = drawn(*image->resizableImageWithCapInsets(kCaps), {100, 50});
    ASSERT_EQ(out->pixelWidth(), 200);
    ASSERT_EQ(out->pixelHeight(), 100);
    // The corners, dots and all, pixel for pixel at the four corners of the larger picture.
    expectSamePixels(*image, 0, 0, *out, 0, 0, 16, 12, "top left");
    // The caps are 16 x 12 pixels, so the right one starts at 60 - 16 = 44 in the source and 200 -
    // 16 = 184 in the output. Likewise the bottom one starts at 40 - 12 = 28 and 100 - 12 = 88.
    expectSamePixels(*image, 44, 0, *out, 184, 0, 16, 12, "top right");
    expectSamePixels(*image, 0, 28, *out, 0, 88, 16, 12, "bottom left");
    expectSamePixels(*image, 44, 28, *out, 184, 88, 16, 12, "bottom right");
    // Edges stretched along their length only, the middle both ways, nothing of a corner in them.
    EXPECT_EQ(out->pixelAt(100, 0), kGrey);
    // Samples sit on both sides of the seams: rows 11 and 12, rows 87 and 88, columns 15 and 16. A
    // seam one pixel off, or blended by smoothing, would break the exact match.
    EXPECT_EQ(out->pixelAt(100, 11), kGrey);
    EXPECT_EQ(out->pixelAt(100, 12), kWhite);
    EXPECT_EQ(out->pixelAt(16, 50), kWhite);
    EXPECT_EQ(out->pixelAt(15, 50), kGrey);
    EXPECT_EQ(out->pixelAt(199, 50), kGrey);
    EXPECT_EQ(out->pixelAt(100, 87), kWhite);
    EXPECT_EQ(out->pixelAt(100, 88), kGrey);
    EXPECT_EQ(out->pixelAt(16, 11), kGrey);
    EXPECT_EQ(out->pixelAt(183, 88), kGrey);
}

TEST_F(ResizableImageTest, ARectangleSmallerThanTheCapsShrinksThemInProportion) {
    const auto image = framedImage();
    // The caps need 16 x 12 points and get 8 x 6, so they shrink by half and leave no middle.
    // Scale 1 makes pixels equal to points.
    const auto out = drawn(*image->resizableImageWithCapInsets(kCaps), {8, 6}, 1.0);
    // Each corner takes a quarter: 4 x 3 points of red, green, blue and yellow.
    const struct {
        int x, y;
        Pixel colour;
    } quarters[] = {{1, 1, kRed}, {6, 1, kGreen}, {1, 4, kBlue}, {6, 4, kYellow}};
    for (const auto& q : quarters) {
        const Pixel p = out->pixelAt(q.x, q.y);
        // Shrinking can blend in the dot and neighbouring colours, so exact values are not
        // expected. The corner colours differ by 255 in at least one channel, which a tolerance of
        // 40 still tells apart.
        EXPECT_NEAR(p.red, q.colour.red, 40) << q.x << "," << q.y;
        EXPECT_NEAR(p.green, q.colour.green, 40) << q.x << "," << q.y;
        EXPECT_NEAR(p.blue, q.colour.blue, 40) << q.x << "," << q.y;
    }
}

TEST_F(ResizableImageTest, ImageViewsAndButtonBackgroundsDrawInNineParts) {
    const auto image = framedImage();
    const auto resizable = image->resizableImageWithCapInsets(kCaps);
    // Same size and scale as the stretched drawing above, so the same corner positions apply.
    auto imageView = std::make_shared<ui::ImageView>(Rect{0, 0, 100, 50});
    imageView->setImage(resizable);
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setFrame({0, 0, 100, 50});
    button->setBackgroundImage(resizable, ui::ControlState::normal);
    for (const auto& shot : {imageView->snapshotImage(2.0), button->snapshotImage(2.0)}) {
        ASSERT_TRUE(shot);
        // Stretching the image as a whole would widen this corner from 16 to about 53 pixels, so
        // an exact match shows that the caps were used.
        expectSamePixels(*image, 0, 0, *shot, 0, 0, 16, 12, "top left");
        expectSamePixels(*image, 44, 28, *shot, 184, 88, 16, 12, "bottom right");
        EXPECT_EQ(shot->pixelAt(100, 50), kWhite);
    }
}

} // namespace
