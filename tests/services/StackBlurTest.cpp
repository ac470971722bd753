/*
 * Checks services::stackBlur against a slow reference and against properties a blur must keep. A
 * test builds premultiplied words, wraps them in a cairo-backed image, blurs that, then reads the
 * result back as words or through pixelAt. The reference works in real numbers, so comparisons
 * with it allow a difference of one level per channel, while uniform images and radii below one
 * must match exactly. Random inputs come from fixed seeds and share no state between tests.
 */
#include "services/StackBlur.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Premultiplied pixels as cairo keeps them: one ARGB32 word each, row after row.
using Pixels = std::vector<std::uint32_t>;

// Packs without masking or premultiplying: each argument must be at most 255, and the colours must
// already be at most the alpha.
std::uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

std::shared_ptr<ui::Image> imageOf(const Pixels& pixels, int w, int h, double scale = 1.0) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo requires a flush before its pixel memory is touched directly, and mark_dirty after a
    // write, so that it drops anything cached.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        // Rows are copied singly because cairo chooses the stride, which may exceed the w * 4
        // bytes of the tightly packed vector.
        std::memcpy(data + y * stride, pixels.data() + y * w, static_cast<std::size_t>(w) * 4);
    }
    cairo_surface_mark_dirty(surface);
    return ui::Image::fromSurface(surface, scale);
}

// The inverse of imageOf: the stride padding is dropped, so results compare word by word with the
// input vector.
Pixels pixelsOf(const ui::Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    const int stride = cairo_image_surface_get_stride(image.surface());
    Pixels out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.data() + y * w, data + y * stride, static_cast<std::size_t>(w) * 4);
    }
    return out;
}

// Counts from the low byte: 0 is blue, 1 green, 2 red and 3 alpha.
unsigned channel(std::uint32_t pixel, int c) { return (pixel >> (8 * c)) & 0xff; }

// The triangle filter applied directly in two dimensions, in real numbers: every pixel the
// weighted sum of the (2r + 1)² around it, the weights (r + 1 - |dx|)(r + 1 - |dy|), the border
// pixels standing in beyond the edges.
std::vector<double> directTriangle(const Pixels& in, int w, int h, int r, int c) {
    std::vector<double> out(in.size());
    // The weights along one axis add up to (r + 1)², so both axes give (r + 1)⁴. For r = 1 they
    // are 1, 2, 1, sum 4, and the divisor is 16.
    const double norm = std::pow(r + 1, 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    // Clamping repeats the border pixel, so the weights always add up to the full
                    // divisor; with w = 1 every dx reads column 0.
                    const int sx = std::clamp(x + dx, 0, w - 1), sy = std::clamp(y + dy, 0, h - 1);
                    sum += (r + 1 - std::abs(dx)) * (r + 1 - std::abs(dy)) * channel(in[sy * w + sx], c);
                }
            }
            // Left unrounded, so that the tolerance in the tests covers all of the blur's own
            // rounding.
            out[y * w + x] = sum / norm;
        }
    }
    return out;
}

TEST(StackBlurTest, KeepsTheSizeAndScaleAndGivesANewImage) {
    const auto image = imageOf(Pixels(6 * 4, argb(255, 10, 20, 30)), 6, 4, 2.0);
    const auto blurred = services::stackBlur(*image, 4);
    ASSERT_TRUE(blurred);
    EXPECT_NE(blurred.get(), image.get());
    EXPECT_EQ(blurred->pixelWidth(), 6);
    EXPECT_EQ(blurred->pixelHeight(), 4);
    EXPECT_EQ(blurred->scale(), 2.0);
}

TEST(StackBlurTest, ARadiusBelowOneGivesTheSamePixels) {
    std::mt19937 random(7);
    Pixels pixels(9 * 5);
    for (auto& p : pixels) {
        const unsigned a = random() % 256;
        // Modulo a + 1 keeps each colour within 0 to a, as premultiplied data requires. The
        // compiler may evaluate the three draws in any order, so the seed alone doesn't fix which
        // colour gets which value; compare with the vector, not with literals.
        p = argb(a, random() % (a + 1), random() % (a + 1), random() % (a + 1));
    }
    const auto image = imageOf(pixels, 9, 5);
    for (int radius : {0, -1, -100}) {
        const auto same = services::stackBlur(*image, radius);
        ASSERT_TRUE(same);
        EXPECT_EQ(pixelsOf(*same), pixels) << radius;
    }
}

TEST(StackBlurTest, AUniformImageStaysUniformToItsEdges) {
    const std::uint32_t colour = argb(220, 200, 100, 50);
    const auto image = imageOf(Pixels(37 * 23, colour), 37, 23);
    // Radius 30 spans 61 pixels, more than either side of the image, so even the middle pixel
    // depends on the border rule.
    for (int radius : {1, 4, 30}) {
        const Pixels out = pixelsOf(*services::stackBlur(*image, radius));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint32_t p) { return p == colour; }))
            << radius;
    }
}

TEST(StackBlurTest, OneWhitePixelSpreadsToTheTrianglesWeights) {
    // The spread covers 6 to 14 on both axes, well inside 0 to 20, so edge handling plays no part
    // here.
    const int size = 21, centre = 10, r = 4;
    Pixels pixels(size * size, argb(255, 0, 0, 0));
    pixels[centre * size + centre] = argb(255, 255, 255, 255);
    const Pixels out = pixelsOf(*services::stackBlur(*imageOf(pixels, size, size), r));

    EXPECT_EQ(channel(out[centre * size + centre], 2), 10u); // 255 / 25, the centre's weight 25 of 625
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int dx = std::abs(x - centre), dy = std::abs(y - centre);
            // Two pixels right and one down of the centre, the weight is 3 * 4 = 12, giving 255 *
            // 12 / 625 = 4.896.
            const double expected = dx > r || dy > r ? 0.0 : 255.0 * (r + 1 - dx) * (r + 1 - dy) / 625.0;
            const std::uint32_t p = out[y * size + x];
            // The background is opaque black, so alpha is 255 everywhere and must come through
            // exactly.
            EXPECT_EQ(channel(p, 3), 255u);
            for (int c = 0; c < 3; ++c) {
                EXPECT_LE(std::abs(static_cast<double>(channel(p, c)) - expected), 1.0) << x << "," << y;
            }
        }
    }
}

TEST(StackBlurTest, RandomImagesOfOddSizesEqualTheDirectTriangleWithinOne) {
    struct Size {
        int w, h;
    };
    // Single pixels, rows and columns are included, and radius 20 makes the window wider than
    // every image here.
    const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 13}, {31, 17}};
    std::mt19937 random(42);
    for (const auto& size : sizes) {
        Pixels pixels(static_cast<std::size_t>(size.w) * size.h);
        for (auto& p : pixels) {
            const unsigned a = random() % 256;
            p = argb(a, random() % (a + 1), random() % (a + 1), random() % (a + 1));
        }
        const auto image = imageOf(pixels, size.w, size.h);
        for (int r : {1, 2, 4, 7, 20}) {
            const Pixels out = pixelsOf(*services::stackBlur(*image, r));
            for (int c = 0; c < 4; ++c) {
                const auto expected = directTriangle(pixels, size.w, size.h, r, c);
                double worst = 0;
                for (std::size_t i = 0; i < out.size(); ++i) {
                    worst = std::max(worst, std::abs(channel(out[i], c) - expected[i]));
                }
                EXPECT_LE(worst, 1.0) << size.w << "x" << size.h << " radius " << r << " channel " << c;
            }
            // Premultiplied pixels stay valid: no colour above its alpha.
            for (std::uint32_t p : out) {
                // The tolerance above wouldn't catch this: a colour one too high beside an exact
                // alpha passes there yet is invalid premultiplied data.
                ASSERT_LE(std::max({channel(p, 0), channel(p, 1), channel(p, 2)}), channel(p, 3));
            }
        }
    }
}

TEST(StackBlurTest, ARedSquareOnTransparencyStaysRedWhereverItReaches) {
    const int size = 40;
    Pixels pixels(size * size, 0);
    for (int y = 12; y < 28; ++y) {
        for (int x = 12; x < 28; ++x) {
            pixels[y * size + x] = argb(255, 255, 0, 0);
        }
    }
    const auto blurred = services::stackBlur(*imageOf(pixels, size, size), 4);
    int tinted = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const auto p = blurred->pixelAt(x, y);
            // A fully transparent pixel has no colour to check.
            if (p.alpha == 0) {
                continue;
            }
            ++tinted;
            // Red equals alpha in every premultiplied source word, so both blur alike. Expecting
            // 255 even at the faint rim relies on pixelAt giving colours with the alpha divided
            // out.
            EXPECT_EQ(p.red, 255) << x << "," << y;
            EXPECT_EQ(p.green, 0) << x << "," << y;
            EXPECT_EQ(p.blue, 0) << x << "," << y;
        }
    }
    // The blur carries the square up to 4 pixels outwards (the far corners round to nothing).
    EXPECT_GT(tinted, 20 * 20);
    // The square is 16 pixels wide, so 4 more on each side make 24.
    EXPECT_LE(tinted, 24 * 24);
}

} // namespace
