/*
 * The tests make PNG and JPEG bytes in memory, decode them through ui::Image and check size, scale
 * and sampled pixels. Helpers that call libjpeg and cairo directly supply input and reference
 * pictures independently of the image class. Damaged, truncated and oversized input must give a
 * null image. The last tests draw images at smaller sizes through a bitmap context, where the
 * result is compared with a plain cairo reduction.
 */
#include "ui/Image.h"
#include "support/TempDir.h"
#include "ui/BitmapContext.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <jpeglib.h>

namespace {

using Pixel = ui::Image::Pixel;

// JPEG bytes made with libjpeg: components 1 (grey), 3 (RGB) or 4 (CMYK as Adobe writes it).
std::string encodeJpeg(int width, int height, int components,
                       const std::function<std::array<int, 4>(int, int)>& at) {
    // The callback returns four values for a pixel, of which the first "components" are used; they
    // must lie in 0 to 255 to survive the cast to a byte. The standard error handler ends the
    // process on a libjpeg error, so a failed encoding does not return here.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and may replace it as the output grows. The pointer and the
    // size are final only after jpeg_finish_compress, so they are read after that call.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space, so that field has to be set first. The
    // quality call then adjusts the tables the defaults put in place.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(width * components));
    // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const auto px = at(x, static_cast<int>(info.next_scanline));
            for (int c = 0; c < components; ++c) {
                row[static_cast<std::size_t>(x * components + c)] =
                    static_cast<unsigned char>(px[static_cast<std::size_t>(c)]);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(buffer), size);
    // The memory destination allocates with malloc, and destroying the compressor does not release
    // that buffer. The string already holds its own copy.
    std::free(buffer);
    return out;
}

// A 4 x 2-point picture at scale 2: left half opaque red, the top right point half-transparent
// blue, the rest transparent.
std::shared_ptr<ui::Image> samplePicture() {
    ui::BitmapContext bitmap({4, 2}, 2.0);
    bitmap.context().fillRect({0, 0, 2, 2}, ui::Color::redColor());
    // At scale 2 this square covers pixels 4 and 5 across and 0 and 1 down, so (5, 1) is inside it
    // and (7, 3) is not.
    bitmap.context().fillRect({2, 0, 1, 1}, ui::Color::blueColor().withAlpha(0.5));
    return bitmap.image();
}

void expectNear(const Pixel& p, Pixel expected, int tolerance) {
    EXPECT_NEAR(p.red, expected.red, tolerance);
    EXPECT_NEAR(p.green, expected.green, tolerance);
    EXPECT_NEAR(p.blue, expected.blue, tolerance);
    EXPECT_NEAR(p.alpha, expected.alpha, tolerance);
}

TEST(ImageTest, PngRoundTripKeepsPixelsSizeAndScale) {
    const auto picture = samplePicture();
    ASSERT_TRUE(picture);
    const auto png = picture->PNGRepresentation();
    ASSERT_TRUE(png);
    const auto decoded = ui::Image::imageWithData(*png, 2.0);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 8);
    EXPECT_EQ(decoded->pixelHeight(), 4);
    EXPECT_EQ(decoded->size(), ui::Size(4, 2));
    EXPECT_EQ(decoded->scale(), 2.0);
    EXPECT_EQ(decoded->pixelAt(0, 0), (Pixel{255, 0, 0, 255}));
    // Blue reads as 255 beside an alpha of 128, so pixelAt gives colours without the alpha
    // multiplied in. The tolerance of 1 covers the rounding of that conversion.
    expectNear(decoded->pixelAt(5, 1), Pixel{0, 0, 255, 128}, 1);
    EXPECT_EQ(decoded->pixelAt(7, 3), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(decoded->pixelAt(99, 0), (Pixel{})) << "outside the image";
}

TEST(ImageTest, PngFileWrittenAndReadBack) {
    testsupport::TempDir dir;
    ASSERT_TRUE(samplePicture()->writePNG(dir / "picture.png"));
    const auto read = ui::Image::imageWithContentsOfFile(dir / "picture.png");
    ASSERT_TRUE(read);
    // Pixel (3, 3) is in the last column and the last row of the red half, so a shifted or cropped
    // picture would show here.
    EXPECT_EQ(read->pixelAt(3, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(ui::Image::imageWithContentsOfFile(dir / "missing.png"), nullptr);
}

TEST(ImageTest, JpegDecodesColourGreyAndCmykImages) {
    struct Case {
        const char* name;
        int components;
        std::array<int, 4> left, right;
        Pixel leftPixel, rightPixel;
    };
    const Case cases[] = {
        {"rgb", 3, {255, 0, 0, 0}, {0, 160, 0, 0}, {255, 0, 0, 255}, {0, 160, 0, 255}},
        {"grey", 1, {40, 0, 0, 0}, {200, 0, 0, 0}, {40, 40, 40, 255}, {200, 200, 200, 255}},
        // Adobe CMYK is stored inverted: pure red is C 255, M 0, Y 0, K 255.
        {"cmyk", 4, {255, 0, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg =
            encodeJpeg(32, 16, c.components, [&](int x, int) { return x < 16 ? c.left : c.right; });
        const auto image = ui::Image::imageWithData(jpeg);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 32);
        EXPECT_EQ(image->pixelHeight(), 16);
        EXPECT_EQ(image->scale(), 1.0);
        expectNear(image->pixelAt(4, 8), c.leftPixel, 6);
        expectNear(image->pixelAt(28, 8), c.rightPixel, 6);
    }
}

// The surface is left as cairo creates it, fully transparent. It is made with cairo alone, so a
// width above the image class's own limit can be tried.
std::string pngOfSize(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    std::string out;
    // Cairo hands over the file in several pieces. The closure pointer is the output string, to
    // which the callback appends each piece.
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

TEST(ImageTest, UndecodableBytesGiveNoImage) {
    const std::string png = *samplePicture()->PNGRepresentation();
    const std::string jpeg = encodeJpeg(64, 64, 3, [](int x, int y) {
        return std::array<int, 4>{x * 4, y * 4, 90, 0};
    });
    std::string damagedPng = png;
    // The exclusive or with a non-zero value is certain to change the byte, and no checksum is
    // adjusted to match it.
    damagedPng[damagedPng.size() / 2] ^= 0x5a;
    // The noise starts with the bytes of a JPEG start, so it is taken for a JPEG before it fails.
    // The formula gives the same bytes in each run.
    std::string noise = "\xff\xd8\xff";
    for (int i = 0; i < 2000; ++i) {
        noise.push_back(static_cast<char>((i * 7919 + 13) % 251));
    }
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"text", "not an image at all"},
        {"png signature only", png.substr(0, 8)},
        {"png cut in the header", png.substr(0, 20)},
        {"png cut in half", png.substr(0, png.size() / 2)},
        {"png with a damaged byte", damagedPng},
        {"png wider than the limit", pngOfSize(ui::Image::kMaxSide + 1, 1)},
        {"jpeg start marker only", "\xff\xd8\xff"},
        {"jpeg cut short", jpeg.substr(0, jpeg.size() * 3 / 5)},
        {"jpeg start then noise", noise},
    };
    for (const auto& [name, bytes] : cases) {
        // No pixel is asked for, so these inputs must be refused when the image is made and not at
        // a later decode.
        EXPECT_EQ(ui::Image::imageWithData(bytes), nullptr) << name;
    }
    // The same helper with an ordinary width gives an image, which shows that the wide one above
    // is refused for its size.
    EXPECT_TRUE(ui::Image::imageWithData(pngOfSize(64, 1))) << "a small image of the same kind decodes";
}

TEST(ImageTest, BitmapContextDrawsAnImageStretchedIntoATransparentThumbnail) {
    const std::string jpeg = encodeJpeg(600, 400, 3, [](int x, int) {
        return x < 300 ? std::array<int, 4>{255, 0, 0, 0} : std::array<int, 4>{0, 0, 255, 0};
    });
    const auto cover = ui::Image::imageWithData(jpeg);
    ASSERT_TRUE(cover);

    // Nothing is drawn here, which shows that a context starts out transparent and that the
    // colours below come from the image.
    ui::BitmapContext empty({88, 88}, 1.0);
    const auto blank = empty.image();
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->pixelAt(44, 44), (Pixel{0, 0, 0, 0}));

    ui::BitmapContext thumbnail({88, 88}, 1.0);
    // Width and height shrink by different factors, 88/600 and 88/400. The colour change at x =
    // 300 moves to 44, so column 20 is red and column 87 blue.
    thumbnail.context().drawImage(*cover, {0, 0, 88, 88});
    const auto image = thumbnail.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 88);
    EXPECT_EQ(image->scale(), 1.0);
    expectNear(image->pixelAt(0, 0), Pixel{255, 0, 0, 255}, 8);
    expectNear(image->pixelAt(87, 87), Pixel{0, 0, 255, 255}, 8);
    expectNear(image->pixelAt(20, 60), Pixel{255, 0, 0, 255}, 8);
}

// The reference: the image filtered straight down into a new surface of the given size.
std::shared_ptr<ui::Image> filteredDown(const ui::Image& image, int side) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
    cairo_t* cr = cairo_create(surface);
    // The scale applies to what is drawn afterwards, so it must precede the source. For 600 pixels
    // and a side of 280 it is about 0.467.
    cairo_scale(cr, static_cast<double>(side) / image.pixelWidth(),
                static_cast<double>(side) / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Padding repeats the border pixels outwards. Without it the filter would mix transparency
    // into the outermost rows and columns.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    // This releases only the context's own reference to the surface, so the surface remains valid
    // for the image made from it.
    cairo_destroy(cr);
    return ui::Image::fromSurface(surface, 1.0);
}

TEST(ImageTest, AnImageDrawnSmallerAgainAndAgainLooksAsFilteredDownEachTimeAtEverySize) {
    // Stripes four pixels wide: a reduction that skipped the filter would show them unevenly.
    const std::string jpeg = encodeJpeg(600, 600, 3, [](int x, int y) {
        // The sum's parity changes every four pixels in both directions: (3, 3) gives 0 and red,
        // (4, 3) gives 1 and blue, (4, 4) gives 2 and red again.
        return (x / 4 + y / 4) % 2 == 0 ? std::array<int, 4>{250, 40, 40, 0}
                                        : std::array<int, 4>{20, 20, 200, 0};
    });
    const auto cover = ui::Image::imageWithData(jpeg);
    ASSERT_TRUE(cover);
    // The sides are 280, 140 and 280 pixels. Going back to the first size checks that a reduction
    // kept for 140 is not used for 280.
    for (const double scale : {2.0, 1.0, 2.0}) { // the kept reduction follows the size drawn
        const int side = static_cast<int>(140 * scale);
        const auto reference = filteredDown(*cover, side);
        // The second round draws the same size again into a new context, so a reduction kept from
        // the first round must give the same pixels as a fresh one.
        for (int round = 0; round < 2; ++round) {
            ui::BitmapContext tile({140, 140}, scale);
            tile.context().drawImage(*cover, {0, 0, 140, 140});
            const auto drawn = tile.image();
            for (const auto& [x, y] :
                 {std::pair{0, 0}, {side / 2, side / 3}, {side - 1, side - 1}, {17, 101}}) {
                expectNear(drawn->pixelAt(x, y), reference->pixelAt(x, y), 6);
            }
        }
    }
    // Drawn at its own size or larger it is not reduced.
    EXPECT_EQ(cover->reducedSurface(600, 600), nullptr);
    // One side would shrink, 600 to 300, but the other would grow, and that is enough for no
    // reduction.
    EXPECT_EQ(cover->reducedSurface(700, 300), nullptr);
    cairo_surface_t* reduced = cover->reducedSurface(280, 280);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(reduced), 280);
    // The caller receives a reference of its own and has to release it.
    cairo_surface_destroy(reduced);
}

} // namespace
