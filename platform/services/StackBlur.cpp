#include "services/StackBlur.h"

#include "ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace services {

namespace {

// Blurs the columns of a block of pixels (one pass of the triangle filter down each column).
// Every byte of a row is a lane of its own (a channel of a pixel, the four channels of cairo's
// premultiplied ARGB32 word side by side), so the walk down the rows reads and writes whole rows
// in memory order and the loops over a row's lanes run in vector registers. The triangle's sum
// moves down with the two halves of the window: the rows at and above the centre (leaving) and
// those below it (entering), so each step costs the same whatever the radius.
void blurColumns(std::vector<std::uint32_t>& pixels, int width, int height, int r) {
    const std::size_t lanes = static_cast<std::size_t>(width) * 4;
    const std::vector<std::uint32_t> copy = pixels;
    const auto* source = reinterpret_cast<const std::uint8_t*>(copy.data());
    auto* target = reinterpret_cast<std::uint8_t*>(pixels.data());
    auto row = [&](int y) { return source + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * lanes; };

    std::vector<std::int32_t> sum(lanes, 0), leaving(lanes, 0), entering(lanes, 0);
    for (int i = -r; i <= r; ++i) {
        const std::uint8_t* in = row(i);
        const std::int32_t weight = r + 1 - std::abs(i);
        for (std::size_t k = 0; k < lanes; ++k) {
            sum[k] += in[k] * weight;
        }
        if (i <= 0) {
            for (std::size_t k = 0; k < lanes; ++k) {
                leaving[k] += in[k];
            }
        }
    }
    for (int i = 1; i <= r + 1; ++i) {
        const std::uint8_t* in = row(i);
        for (std::size_t k = 0; k < lanes; ++k) {
            entering[k] += in[k];
        }
    }
    // Division by the weights' total, (r + 1)², rounded to nearest: a product in single precision
    // is within a hair of the quotient for every sum a pass reaches, and never decreases as the sum
    // grows, so no channel ends above its pixel's alpha.
    const float inverse = 1.0f / static_cast<float>((r + 1) * (r + 1));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* __restrict out = target + static_cast<std::size_t>(y) * lanes;
        const std::uint8_t* __restrict gone = row(y - r);
        const std::uint8_t* __restrict next = row(y + 1);
        const std::uint8_t* __restrict coming = row(y + r + 2);
        std::int32_t* __restrict s = sum.data();
        std::int32_t* __restrict l = leaving.data();
        std::int32_t* __restrict e = entering.data();
        for (std::size_t k = 0; k < lanes; ++k) {
            out[k] = static_cast<std::uint8_t>(static_cast<float>(s[k]) * inverse + 0.5f);
            s[k] = s[k] - l[k] + e[k];
            l[k] = l[k] - gone[k] + next[k];
            e[k] = e[k] - next[k] + coming[k];
        }
    }
}

// The pixels with rows and columns swapped, in tiles that stay in the cache.
std::vector<std::uint32_t> transposed(const std::vector<std::uint32_t>& in, int width, int height) {
    constexpr int kTile = 16;
    std::vector<std::uint32_t> out(in.size());
    for (int y0 = 0; y0 < height; y0 += kTile) {
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int y1 = std::min(y0 + kTile, height), x1 = std::min(x0 + kTile, width);
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    out[static_cast<std::size_t>(x) * height + y] =
                        in[static_cast<std::size_t>(y) * width + x];
                }
            }
        }
    }
    return out;
}

} // namespace

std::shared_ptr<ui::Image> stackBlur(const ui::Image& image, int radius) {
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    cairo_surface_t* in = image.surface();
    cairo_surface_flush(in);
    const int inStride = cairo_image_surface_get_stride(in);
    const unsigned char* inData = cairo_image_surface_get_data(in);

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; w > 0 && y < h; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * w,
                    inData + static_cast<std::ptrdiff_t>(y) * inStride, static_cast<std::size_t>(w) * 4);
    }
    const int r = std::min(radius, kMaxStackBlurRadius);
    if (r >= 1 && w > 0 && h > 0) {
        // The horizontal pass blurs the columns of the transposed pixels.
        auto across = transposed(pixels, w, h);
        blurColumns(across, h, w, r);
        pixels = transposed(across, h, w);
        blurColumns(pixels, w, h, r);
    }

    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(out);
        return nullptr;
    }
    cairo_surface_flush(out);
    unsigned char* outData = cairo_image_surface_get_data(out);
    const int outStride = cairo_image_surface_get_stride(out);
    for (int y = 0; w > 0 && y < h; ++y) {
        std::memcpy(outData + static_cast<std::ptrdiff_t>(y) * outStride,
                    pixels.data() + static_cast<std::size_t>(y) * w, static_cast<std::size_t>(w) * 4);
    }
    cairo_surface_mark_dirty(out);
    return ui::Image::fromSurface(out, image.scale());
}

} // namespace services
