#pragma once

// An activity indicator: a spinner of twelve spokes, the brightest one going round once a second
// while it animates (read from the main run loop's clock each time it is drawn). Styles: large
// white (37 points), white and gray (20 points). It hides itself while stopped unless told
// otherwise; it starts stopped (and therefore hidden). Main thread only.

#include "core/Clock.h"
#include "ui/Display.h"
#include "ui/View.h"

#include <optional>

namespace ui {

enum class ActivityIndicatorViewStyle { whiteLarge, white, gray };

class ActivityIndicatorView : public View {
  public:
    static constexpr int kSpokes = 12;
    static constexpr double kRevolution = 1.0; // seconds per turn
    static double sizeForStyle(ActivityIndicatorViewStyle style);

    // A view at (0, 0) of the style's size.
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::white);

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
        style_ = style;
        Display::setNeedsDisplay();
    }
    // none: the style's colour.
    const std::optional<Color>& color() const { return color_; }
    void setColor(std::optional<Color> color) {
        color_ = std::move(color);
        Display::setNeedsDisplay();
    }

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animationStart_.has_value(); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // The spoke drawn brightest now (0 at the top, counting clockwise).
    int leadingSpoke() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    std::optional<core::TimePoint> animationStart_;
    bool hidesWhenStopped_ = true;
};

} // namespace ui
