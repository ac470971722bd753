// The stack blur of a 640 x 640 image at radius 4 against a separable box blur of the same reach
// (a 9-pixel window, horizontally then vertically, with a running sum and the border pixel
// repeated, built the same way), on the same premultiplied pixels, in the same process. Each figure is the
// median of many runs; the goals are under 10 ms and at most 2 times the box blur.

#include "services/StackBlur.h"
#include "ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 640;
constexpr int kRadius = 4;
constexpr int kRuns = 60;

// The box blur is built as the stack blur is, so that the two differ only in their filter: each
// pass blurs the columns of a block, every byte of a row a lane of its own, the horizontal pass on
// the transposed pixels; a running sum of the 2r + 1 rows around each gives the plain average.
void boxColumns(std::vector<std::uint32_t>& pixels, int width, int height, int r) {
    const std::size_t lanes = static_cast<std::size_t>(width) * 4;
    const std::vector<std::uint32_t> copy = pixels;
    const auto* source = reinterpret_cast<const std::uint8_t*>(copy.data());
    auto* target = reinterpret_cast<std::uint8_t*>(pixels.data());
    auto row = [&](int y) { return source + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * lanes; };
    std::vector<std::int32_t> sum(lanes, 0);
    for (int i = -r; i <= r; ++i) {
        const std::uint8_t* in = row(i);
        for (std::size_t k = 0; k < lanes; ++k)
            sum[k] += in[k];
    }
    const float inverse = 1.0f / static_cast<float>(2 * r + 1);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* __restrict out = target + static_cast<std::size_t>(y) * lanes;
        const std::uint8_t* __restrict gone = row(y - r);
        const std::uint8_t* __restrict coming = row(y + r + 1);
        std::int32_t* __restrict s = sum.data();
        for (std::size_t k = 0; k < lanes; ++k) {
            out[k] = static_cast<std::uint8_t>(static_cast<float>(s[k]) * inverse + 0.5f);
            s[k] = s[k] - gone[k] + coming[k];
        }
    }
}

std::vector<std::uint32_t> transposed(const std::vector<std::uint32_t>& in, int width, int height) {
    constexpr int kTile = 16;
    std::vector<std::uint32_t> out(in.size());
    for (int y0 = 0; y0 < height; y0 += kTile) {
        for (int x0 = 0; x0 < width; x0 += kTile) {
            for (int y = y0; y < std::min(y0 + kTile, height); ++y) {
                for (int x = x0; x < std::min(x0 + kTile, width); ++x) {
                    out[static_cast<std::size_t>(x) * height + y] =
                        in[static_cast<std::size_t>(y) * width + x];
                }
            }
        }
    }
    return out;
}

// Copies the image's pixels, blurs them in two passes and makes a new image, as the stack blur does.
std::shared_ptr<ui::Image> boxBlur(const ui::Image& image, int r) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    cairo_surface_flush(image.surface());
    const unsigned char* data = cairo_image_surface_get_data(image.surface());
    const int stride = cairo_image_surface_get_stride(image.surface());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(pixels.data() + y * w, data + y * stride, static_cast<std::size_t>(w) * 4);
    auto across = transposed(pixels, w, h);
    boxColumns(across, h, w, r);
    pixels = transposed(across, h, w);
    boxColumns(pixels, w, h, r);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(out);
    unsigned char* outData = cairo_image_surface_get_data(out);
    const int outStride = cairo_image_surface_get_stride(out);
    for (int y = 0; y < h; ++y)
        std::memcpy(outData + y * outStride, pixels.data() + y * w, static_cast<std::size_t>(w) * 4);
    cairo_surface_mark_dirty(out);
    return ui::Image::fromSurface(out, image.scale());
}

std::shared_ptr<ui::Image> randomImage() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::mt19937 random(1);
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < kSide; ++x) {
            const unsigned a = 255 - random() % 64;
            row[x] =
                (a << 24) | ((random() % (a + 1)) << 16) | ((random() % (a + 1)) << 8) | (random() % (a + 1));
        }
    }
    cairo_surface_mark_dirty(surface);
    return ui::Image::fromSurface(surface, 2.0);
}

double medianMilliseconds(const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto image = randomImage();
    // Warm both up once, so the first runs do not pay for page faults alone.
    services::stackBlur(*image, kRadius);
    boxBlur(*image, kRadius);
    const double box = medianMilliseconds([&] { boxBlur(*image, kRadius); });
    const double stack = medianMilliseconds([&] { services::stackBlur(*image, kRadius); });
    std::printf("%d x %d pixels, radius %d, median of %d runs\n", kSide, kSide, kRadius, kRuns);
    std::printf("separable box blur (9-pixel window): %.2f ms\n", box);
    std::printf("stack blur:                          %.2f ms  (%.2fx the box blur)\n", stack, stack / box);
    std::printf("goal: under 10 ms and at most 2.00x\n");
    return 0;
}
