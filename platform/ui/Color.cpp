/*
 * Builds colours with every component clamped to 0-1, so input out of range is clipped rather than
 * rejected, and mixes and prints them.
 */
#include "ui/Color.h"

#include <algorithm>

namespace ui {

namespace {
double unit(double v) { return std::clamp(v, 0.0, 1.0); }
} // namespace

Color Color::fromComponents(double red, double green, double blue, double alpha) {
    Color c;
    c.r_ = unit(red);
    c.g_ = unit(green);
    c.b_ = unit(blue);
    c.a_ = unit(alpha);
    return c;
}

// Only the colour components are scaled; alpha is already 0-1.
Color Color::rgb(double red, double green, double blue, double alpha) {
    return fromComponents(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

Color Color::white(double level, double alpha) { return fromComponents(level, level, level, alpha); }

Color Color::patternImage(std::shared_ptr<const Image> image) {
    if (!image) {
        return clearColor();
    }
    // The opaque base gives a pattern alpha 1, which withAlpha can lower while keeping the image.
    Color c = fromComponents(0, 0, 0, 1);
    c.pattern_ = std::move(image);
    return c;
}

Color Color::withAlpha(double alpha) const {
    Color c = *this;
    c.a_ = unit(alpha);
    return c;
}

Color Color::interpolate(const Color& to, double t) const {
    if (pattern_ || to.pattern_) {
        return t >= 1 ? to : *this;
    }
    // Mixing 0.2 towards 0.6 at t = 0.25 gives 0.3. A t outside 0-1 extrapolates, and
    // fromComponents clips the result.
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return fromComponents(mix(r_, to.r_), mix(g_, to.g_), mix(b_, to.b_), mix(a_, to.a_));
}

std::ostream& operator<<(std::ostream& out, const Color& c) {
    if (c.isPattern()) {
        return out << "pattern(alpha " << c.alpha() << ")";
    }
    return out << "rgba(" << c.red() * 255 << ", " << c.green() * 255 << ", " << c.blue() * 255 << ", "
               << c.alpha() << ")";
}

} // namespace ui
