// Images made from PNG bytes keep them and decode their pixels only when they are needed.

#include "ui/BitmapContext.h"
#include "ui/Image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Pixel = ui::Image::Pixel;

// A 3 x 2-pixel picture: an opaque green column, then transparency.
std::string samplePng() {
    // At scale 1 a point is a pixel. Only column 0 is painted, and the other two keep the
    // context's initial transparency.
    ui::BitmapContext bitmap({3, 2}, 1.0);
    bitmap.context().fillRect({0, 0, 1, 2}, ui::Color::greenColor());
    return *bitmap.image()->PNGRepresentation();
}

// PNG stores chunk lengths and checksums with the high byte first. The bytes are read as unsigned
// because a plain char above 0x7f may be negative, and its sign would spill into the higher bits.
std::uint32_t bigEndian32(const std::string& s, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The PNG with the first byte of its compressed pixels spoiled and the chunk's checksum made to
// match again: its structure is whole, its pixels do not decode.
std::string pngWithSpoiledPixelData(std::string png) {
    // The chunks start after the 8-byte signature. Each has a 4-byte length, a 4-byte type, its
    // data and a 4-byte checksum, so the next one lies length + 12 further on.
    std::size_t offset = 8;
    while (png.compare(offset + 4, 4, "IDAT") != 0) {
        offset += bigEndian32(png, offset) + 12;
    }
    const std::uint32_t length = bigEndian32(png, offset);
    png[offset + 8] = static_cast<char>(0xff); // no valid zlib header starts so
    // The checksum covers the type and the data but not the length field, hence the start at
    // offset + 4 and the count of length + 4.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + offset + 4), length + 4);
    for (int i = 0; i < 4; ++i) {
        // The checksum follows the data, high byte first: i = 0 stores bits 24 to 31 and i = 3 the
        // lowest eight.
        png[offset + 8 + length + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    }
    return png;
}

TEST(ImageBytesTest, PngImageKeepsItsBytesAndDecodesOnlyWhenItsPixelsAreNeeded) {
    const std::string png = samplePng();
    const auto image = ui::Image::imageWithData(png, 1.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_EQ(image->size(), ui::Size(3, 2));
    const auto bytes = image->PNGData();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, png) << "the bytes it came from, not a new encoding";
    // This compares pointers, not contents, so a second copy of equal bytes would fail.
    EXPECT_EQ(image->PNGData(), bytes) << "shared, not copied";
    EXPECT_EQ(image->PNGRepresentation(), png);
    // This check must come before the first pixelAt call, which triggers the decoding.
    EXPECT_FALSE(image->hasDecodedPixels()) << "size and bytes need no pixels";

    EXPECT_EQ(image->pixelAt(0, 1), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(image->pixelAt(2, 0), (Pixel{}));
    EXPECT_TRUE(image->hasDecodedPixels());
    EXPECT_EQ(image->PNGData(), bytes) << "decoding keeps the bytes";
}

TEST(ImageBytesTest, PixelsAreDecodedOnceWhenSeveralThreadsAskAtOnce) {
    const auto image = ui::Image::imageWithData(samplePng(), 1.0);
    ASSERT_TRUE(image);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each one writes to its own element
    // and no lock is needed.
    std::vector<cairo_surface_t*> surfaces(4);
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // rest is used by reference, which holds as the threads are joined below.
        threads.emplace_back([&, i] { surfaces[i] = image->surface(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto* surface : surfaces) {
        // One address for all four threads means that a single decoded surface was kept and handed
        // to each.
        EXPECT_EQ(surface, surfaces[0]);
    }
    EXPECT_EQ(cairo_image_surface_get_format(surfaces[0]), CAIRO_FORMAT_ARGB32);
}

TEST(ImageBytesTest, DecodingAtOnceRefusesWhatDecodingLaterShowsAsTransparency) {
    const std::string spoiled = pngWithSpoiledPixelData(samplePng());
    // Only the compressed pixels are bad, and finding that out takes a full decode, which this
    // mode does before returning.
    EXPECT_EQ(ui::Image::imageWithData(spoiled, 1.0, ui::ImageDecoding::immediately), nullptr);
    const auto later = ui::Image::imageWithData(spoiled, 1.0);
    ASSERT_TRUE(later) << "the structure is whole";
    // The deferred decode fails here, after the image has been handed out, so the pixel reads as
    // transparent. The width still comes from the intact header.
    EXPECT_EQ(later->pixelAt(0, 0), (Pixel{}));
    EXPECT_EQ(later->pixelWidth(), 3);

    const auto atOnce = ui::Image::imageWithData(samplePng(), 1.0, ui::ImageDecoding::immediately);
    ASSERT_TRUE(atOnce);
    EXPECT_TRUE(atOnce->hasDecodedPixels());
    EXPECT_EQ(atOnce->pixelAt(0, 0), (Pixel{0, 255, 0, 255}));
}

TEST(ImageBytesTest, ImageMadeFromPixelsEncodesOnceAndKeepsTheEncoding) {
    // 2 x 2 points at scale 2 are 4 x 4 pixels, of which the red square covers the top left 2 x 2.
    ui::BitmapContext bitmap({2, 2}, 2.0);
    bitmap.context().fillRect({0, 0, 1, 1}, ui::Color::redColor());
    const auto image = bitmap.image();
    const auto first = image->PNGData();
    ASSERT_TRUE(first);
    // Equal pointers show that the second call returned the kept encoding and did not make
    // another.
    EXPECT_EQ(image->PNGData(), first);
    const auto back = ui::Image::imageWithData(*first, 2.0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelAt(0, 0), (Pixel{255, 0, 0, 255}));
}

} // namespace
