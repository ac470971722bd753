/*
 * Draws a square picture of a record from a seed with cairo, and turns images into PNG or JPEG
 * bytes. encodedCover runs drawCover, then hands the image to its own PNG writer or to encodeJPEG.
 * The seed starts a small generator whose three draws give, in order, the hue and the record's
 * centre, so reordering them changes the covers. A fatal libjpeg error leaves encodeJPEG through a
 * longjmp and ends as an empty result. No state is kept between calls.
 */
#include "tools/CoverArt.h"

#include "ui/BitmapContext.h"
#include "ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <jpeglib.h>

namespace tools {

namespace {

constexpr int kLargestSide = 2048;

// Hue in degrees, not negative but free to exceed 360; saturation and value from 0 to 1.
struct HSV {
    double h, s, v;
};

// Splits the hue into six sectors of 60 degrees; sector 0 keeps the initial r, g and b. For {200,
// 0.5, 1}, h is 3.33 and f 0.33, so case 3 gives r 0.5, g 0.83, b 1.
void setHSV(cairo_t* cr, HSV c, double alpha = 1) {
    const double h = std::fmod(c.h, 360) / 60;
    const double f = h - std::floor(h);
    const double p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
    double r = c.v, g = t, b = p;
    switch (static_cast<int>(h)) {
    case 1:
        r = q, g = c.v, b = p;
        break;
    case 2:
        r = p, g = c.v, b = t;
        break;
    case 3:
        r = p, g = q, b = c.v;
        break;
    case 4:
        r = t, g = p, b = c.v;
        break;
    case 5:
        r = c.v, g = p, b = q;
        break;
    default:
        break;
    }
    cairo_set_source_rgba(cr, r, g, b, alpha);
}

// A small deterministic generator, so that a seed always gives the same picture.
struct Dice {
    unsigned state;
    double next() {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The upper 24 bits
        // are then scaled to a value from 0 up to, but not including, 1.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    }
};

// The manager must stay the first member: libjpeg hands back only a pointer to it, which jpegFail
// casts to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return; its default would end the process.
[[noreturn]] void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

} // namespace

std::shared_ptr<ui::Image> drawCover(int seed, int side) {
    if (side < 1 || side > kLargestSide) {
        return nullptr;
    }
    ui::BitmapContext bitmap({double(side), double(side)}, 1.0);
    cairo_t* cr = bitmap.context().cairo();
    // The cast comes before the multiplication so that large and negative seeds wrap instead of
    // overflowing a signed int.
    Dice dice{static_cast<unsigned>(seed) * 2654435761u + 17};
    const double hue = dice.next() * 360;
    const double s = side;

    // A deep two-tone background, lighter at the top left.
    cairo_pattern_t* background = cairo_pattern_create_linear(0, 0, s, s);
    cairo_pattern_add_color_stop_rgb(background, 0, 0.35, 0.2, 0.45);
    cairo_pattern_add_color_stop_rgb(background, 1, 0.05, 0.03, 0.08);
    cairo_set_source(cr, background);
    cairo_paint(cr);
    cairo_pattern_destroy(background);
    setHSV(cr, {hue, 0.7, 0.8}, 0.55);
    cairo_paint(cr);

    // A record, off centre, with its grooves and label.
    const double cx = s * (0.35 + 0.3 * dice.next()), cy = s * (0.35 + 0.3 * dice.next());
    const double radius = s * 0.34;
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_set_line_width(cr, s / 300);
    for (double r = radius * 0.45; r < radius * 0.97; r += radius * 0.06) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
        cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
        cairo_stroke(cr);
    }
    setHSV(cr, {hue + 180, 0.6, 0.95});
    cairo_arc(cr, cx, cy, radius * 0.3, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
    cairo_arc(cr, cx, cy, radius * 0.04, 0, 2 * std::numbers::pi);
    cairo_fill(cr);

    // A bright band across the lower part.
    setHSV(cr, {hue + 40, 0.5, 1.0}, 0.85);
    cairo_rectangle(cr, 0, s * 0.82, s, s * 0.06);
    cairo_fill(cr);
    return bitmap.image();
}

std::optional<std::string> encodeJPEG(const ui::Image& image, int quality) {
    const int width = image.pixelWidth(), height = image.pixelHeight();
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    cairo_surface_t* surface = image.surface();
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    // What libjpeg writes lives outside this frame, so it is sound to read after a longjmp.
    struct Output {
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        ~Output() { std::free(bytes); }
    };
    const auto output = std::make_unique<Output>();
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    // Control comes back here with a nonzero value when jpegFail jumps. The objects with
    // destructors are created above, so the jump skips none; keep it so when adding locals below.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &output->bytes, &output->size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; the quality follows because the
    // defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. Rows are found by the
    // stride, which may be larger than 4 * width.
    while (info.next_scanline < info.image_height) {
        const unsigned char* line = pixels + static_cast<std::ptrdiff_t>(info.next_scanline) * stride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb;
            std::memcpy(&argb, line + 4 * x, 4);
            const unsigned a = argb >> 24;
            // Cairo stores colours multiplied by alpha; this divides it out again, rounding to
            // nearest. With a = 128, c = 64 gives (16320 + 64) / 128 = 128. A fully transparent
            // pixel becomes black, which avoids dividing by zero.
            auto straight = [a](unsigned c) {
                return static_cast<unsigned char>(a == 0 ? 0 : (c * 255 + a / 2) / a);
            };
            row[std::size_t(x) * 3] = straight((argb >> 16) & 0xff);
            row[std::size_t(x) * 3 + 1] = straight((argb >> 8) & 0xff);
            row[std::size_t(x) * 3 + 2] = straight(argb & 0xff);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last data and sets the final pointer and size, so the string is built
    // only afterwards.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::string(reinterpret_cast<const char*>(output->bytes), output->size);
}

std::optional<std::string> encodedCover(int seed, int side, CoverFormat format) {
    const auto image = drawCover(seed, side);
    if (!image) {
        return std::nullopt;
    }
    return format == CoverFormat::png ? image->PNGRepresentation() : encodeJPEG(*image);
}

} // namespace tools
