#pragma once

// The stack-blur filter: a fast blur that approximates a Gaussian by two passes of a triangle
// filter. Each pass, horizontal and then vertical, gives every pixel the average of the 2r + 1
// pixels around it weighted 1, 2, ... r + 1, ... 2, 1 (r the radius in pixels), the border pixel
// standing in for those past the image's edges. It works on premultiplied pixels, so colour
// does not bleed out of transparent areas and a colour keeps its hue wherever alpha stays above
// 0. A pure function of its input: any thread.

#include <memory>

namespace ui {
class Image;
}

namespace services {

// Radii above this are taken as this one (the sums of a pass stay within 31 bits).
inline constexpr int kMaxStackBlurRadius = 2000;

// A new image of the same pixel size and scale, blurred at the radius; a radius below 1 gives a
// copy of the same pixels. nullptr only when no image could be made (out of memory).
std::shared_ptr<ui::Image> stackBlur(const ui::Image& image, int radius);

} // namespace services
