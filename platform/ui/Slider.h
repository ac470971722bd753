#pragma once

// A slider: a value between a minimum and a maximum, shown as a thumb on a horizontal track whose
// part left of the thumb has the minimum-track colour. Dragging the thumb changes the value by
// the distance moved (a touch that misses the thumb is not followed); a continuous slider sends
// value-changed during the drag, another one once at its end, and the touch ends with touch up
// inside or outside (or touch cancel). Values set from code are clamped and send nothing. Main
// thread only.

#include "ui/Control.h"
#include "ui/Display.h"

#include <optional>

namespace ui {

class Slider : public Control {
  public:
    // The thumb's diameter and the height a slider sizes itself to.
    static double thumbDiameter();
    static double standardHeight();

    explicit Slider(const Rect& frame = {});

    double value() const { return value_; }
    // Clamped to the range; a value that is not a number counts as the minimum. Drawn at once
    // (an animated change is drawn as a plain one).
    void setValue(double value, bool animated = false);
    double minimumValue() const { return minimum_; }
    // The value and the other end follow a new end that passes them.
    void setMinimumValue(double minimum);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) {
        continuous_ = continuous;
        Display::setNeedsDisplay();
    }

    // none: the platform's colours.
    const std::optional<Color>& minimumTrackTintColor() const { return minimumTint_; }
    void setMinimumTrackTintColor(std::optional<Color> color) {
        minimumTint_ = std::move(color);
        Display::setNeedsDisplay();
    }
    const std::optional<Color>& maximumTrackTintColor() const { return maximumTint_; }
    void setMaximumTrackTintColor(std::optional<Color> color) {
        maximumTint_ = std::move(color);
        Display::setNeedsDisplay();
    }
    const std::optional<Color>& thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color) {
        thumbTint_ = std::move(color);
        Display::setNeedsDisplay();
    }

    // The track across the bounds, centred vertically; the thumb for a value on it.
    Rect trackRectForBounds(const Rect& bounds) const;
    Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const;

    // Its width and the standard height.
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  protected:
    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch& touch, const Event& event) override;

  private:
    double valueForThumbCentre(double x) const;

    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 1;
    bool continuous_ = true;
    std::optional<Color> minimumTint_;
    std::optional<Color> maximumTint_;
    std::optional<Color> thumbTint_;
    double grabOffset_ = 0; // from the thumb's centre to the touch, while dragging
    double valueAtBegin_ = 0;
};

} // namespace ui
