#pragma once

// A colour: red, green, blue and alpha between 0 and 1, or a pattern that tiles an image (at the
// image's scale, from the top-left corner of the view or layer it fills). Made from 0-255
// components, a white level or one of the named colours. A plain value, usable on any thread.

#include <memory>
#include <ostream>

namespace ui {

class Image;

class Color {
  public:
    // Opaque black.
    Color() = default;

    // Components 0-255, alpha 0-1: Color::rgb(54, 14, 68).
    static Color rgb(double red, double green, double blue, double alpha = 1.0);
    // Components and alpha 0-1.
    static Color fromComponents(double red, double green, double blue, double alpha = 1.0);
    // A grey of the given white level (0 black, 1 white).
    static Color white(double level, double alpha = 1.0);
    // A colour that tiles the image; nullptr gives clear.
    static Color patternImage(std::shared_ptr<const Image> image);

    static Color clearColor() { return fromComponents(0, 0, 0, 0); }
    static Color blackColor() { return fromComponents(0, 0, 0); }
    static Color whiteColor() { return fromComponents(1, 1, 1); }
    static Color redColor() { return fromComponents(1, 0, 0); }
    static Color greenColor() { return fromComponents(0, 1, 0); }
    static Color blueColor() { return fromComponents(0, 0, 1); }
    static Color grayColor() { return white(0.5); }

    // The same colour (or pattern) with another alpha.
    Color withAlpha(double alpha) const;

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    const std::shared_ptr<const Image>& pattern() const { return pattern_; }
    bool isPattern() const { return pattern_ != nullptr; }
    // Draws nothing: alpha 0 (a pattern counts as visible whatever its pixels).
    bool isClear() const { return a_ <= 0; }

    // The straight mix of two colours, t = 0 giving this one; a pattern does not mix and changes at
    // the end.
    Color interpolate(const Color& to, double t) const;

    bool operator==(const Color& o) const {
        return r_ == o.r_ && g_ == o.g_ && b_ == o.b_ && a_ == o.a_ && pattern_ == o.pattern_;
    }

  private:
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
    std::shared_ptr<const Image> pattern_;
};

std::ostream& operator<<(std::ostream& out, const Color& c);

} // namespace ui
