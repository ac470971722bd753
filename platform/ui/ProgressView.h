#pragma once

// A progress view: a horizontal bar filled from the left to its progress, a fraction between 0
// and 1. A change can be drawn moving from the drawn fraction to the new one (on the main run
// loop's clock); the model value changes at once. It sizes itself to its style's standard height.
// Main thread only.

#include "core/Clock.h"
#include "ui/Display.h"
#include "ui/View.h"

#include <optional>

namespace ui {

enum class ProgressViewStyle { defaultStyle, bar };

class ProgressView : public View {
  public:
    // How long an animated change is drawn moving, in seconds.
    static constexpr double kAnimationDuration = 0.25;
    static double standardHeight(ProgressViewStyle style);

    // A view of the style's standard height (and no width).
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::defaultStyle);
    explicit ProgressView(const Rect& frame);

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style) {
        style_ = style;
        Display::setNeedsDisplay();
    }

    // Clamped to 0...1; a value that is not a number counts as 0.
    double progress() const { return progress_; }
    void setProgress(double progress, bool animated = false);
    // The fraction drawn now.
    double presentationProgress() const;

    // none: the platform's colours.
    const std::optional<Color>& progressTintColor() const { return progressTint_; }
    void setProgressTintColor(std::optional<Color> color) {
        progressTint_ = std::move(color);
        Display::setNeedsDisplay();
    }
    const std::optional<Color>& trackTintColor() const { return trackTint_; }
    void setTrackTintColor(std::optional<Color> color) {
        trackTint_ = std::move(color);
        Display::setNeedsDisplay();
    }

    // Its width and the style's standard height.
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    ProgressViewStyle style_ = ProgressViewStyle::defaultStyle;
    double progress_ = 0;
    double animatedFrom_ = 0;
    std::optional<core::TimePoint> animationStart_;
    std::optional<Color> progressTint_;
    std::optional<Color> trackTint_;
};

} // namespace ui
