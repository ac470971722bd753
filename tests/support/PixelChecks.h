#pragma once

// Helpers for tests that look at rendered pixels: where in an image the pixels differ from a
// background colour, and whether a pixel is near a colour.

#include "ui/Image.h"

#include <cstdlib>
#include <optional>

namespace testsupport {

// A box of pixels: x0 <= x < x1, y0 <= y < y1.
struct PixelBox {
    int x0, y0, x1, y1;
    double midX() const { return (x0 + x1) / 2.0; }
    double midY() const { return (y0 + y1) / 2.0; }
};

inline bool isNear(const ui::Image::Pixel& p, const ui::Image::Pixel& q, int tolerance) {
    return std::abs(p.red - q.red) <= tolerance && std::abs(p.green - q.green) <= tolerance &&
           std::abs(p.blue - q.blue) <= tolerance && std::abs(p.alpha - q.alpha) <= tolerance;
}

// The smallest box holding every pixel of the region (the whole image by default) that is
// farther than tolerance from the background; none when there is no such pixel.
inline std::optional<PixelBox> inkBounds(const ui::Image& image, ui::Image::Pixel background,
                                         int tolerance = 24, std::optional<PixelBox> region = std::nullopt) {
    const PixelBox r = region.value_or(PixelBox{0, 0, image.pixelWidth(), image.pixelHeight()});
    std::optional<PixelBox> box;
    for (int y = r.y0; y < r.y1; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            if (isNear(image.pixelAt(x, y), background, tolerance)) {
                continue;
            }
            if (!box) {
                box = PixelBox{x, y, x + 1, y + 1};
            } else {
                box->x0 = std::min(box->x0, x);
                box->y0 = std::min(box->y0, y);
                box->x1 = std::max(box->x1, x + 1);
                box->y1 = std::max(box->y1, y + 1);
            }
        }
    }
    return box;
}

} // namespace testsupport
