/*
 * Converts between a value and a thumb position, and turns drags into value changes. Drawing and
 * the initial touch test share the same track and thumb rectangles, while valueForThumbCentre does
 * the reverse mapping during a drag. beginTracking stores the grab offset and the starting value
 * that the later tracking calls rely on. The range setters keep minimum_ no greater than maximum_,
 * which the clamping in setValue requires.
 */
#include "ui/Slider.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/GraphicsContext.h"
#include "ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// A touch this close to the thumb (in points, beyond its edge) takes it.
constexpr double kThumbReach = 10;

bool modern() { return core::Platform::isIOS7OrLater(); }
double trackHeight() { return modern() ? 2 : 9; }
Color defaultMinimumTint() { return modern() ? Color::rgb(0, 122, 255) : Color::rgb(42, 104, 200); }
Color defaultMaximumTint() { return modern() ? Color::rgb(183, 183, 183) : Color::rgb(220, 220, 220); }

} // namespace

double Slider::thumbDiameter() { return modern() ? 28 : 23; }
double Slider::standardHeight() { return modern() ? 31 : 23; }

Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double value, bool animated) {
    Display::setNeedsDisplay();
    (void)animated;
    // NaN is tested first because every comparison with it is false, so std::clamp would pass it
    // through.
    value_ = std::isnan(value) ? minimum_ : std::clamp(value, minimum_, maximum_);
}

void Slider::setMinimumValue(double minimum) {
    Display::setNeedsDisplay();
    if (std::isnan(minimum)) {
        return;
    }
    minimum_ = minimum;
    // A minimum above the maximum takes it along: setting 5 on a range of 0 to 1 gives 5 to 5, and
    // the call below then moves the value to 5.
    maximum_ = std::max(maximum_, minimum_);
    setValue(value_);
}

void Slider::setMaximumValue(double maximum) {
    Display::setNeedsDisplay();
    if (std::isnan(maximum)) {
        return;
    }
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    setValue(value_);
}

Rect Slider::trackRectForBounds(const Rect& bounds) const {
    const double h = trackHeight();
    return {bounds.x(), bounds.midY() - h / 2, bounds.width(), h};
}

Rect Slider::thumbRectForBounds(const Rect& bounds, const Rect& trackRect, double value) const {
    (void)bounds;
    const double d = thumbDiameter();
    const double span = maximum_ - minimum_;
    // An empty range puts the thumb at the left end instead of dividing by zero.
    const double fraction = span > 0 ? std::clamp((value - minimum_) / span, 0.0, 1.0) : 0;
    // The thumb stays inside the track, so it travels the width less its diameter. For a 128-point
    // track at x 0, a 28-point thumb and a fraction of 0.25, the travel is 100, the left edge 25
    // and the centre 39.
    const double travel = std::max(0.0, trackRect.width() - d);
    return {trackRect.x() + travel * fraction, trackRect.midY() - d / 2, d, d};
}

double Slider::valueForThumbCentre(double x) const {
    const Rect track = trackRectForBounds(bounds());
    const double d = thumbDiameter();
    const double travel = track.width() - d;
    if (travel <= 0) {
        return minimum_;
    }
    // Undoes thumbRectForBounds: in that example a centre at 39 gives (39 - 14) / 100 = 0.25.
    // Positions past either end stop at that end's value.
    const double fraction = std::clamp((x - track.x() - d / 2) / travel, 0.0, 1.0);
    return minimum_ + fraction * (maximum_ - minimum_);
}

Size Slider::sizeThatFits(Size) const { return {frame().width(), standardHeight()}; }

bool Slider::beginTracking(const Touch& touch, const Event&) {
    const Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    const Point p = touch.locationInView(this);
    // Negative insets enlarge the rectangle, so a 28-point thumb takes touches within a 48-point
    // square.
    if (!thumb.insetBy(-kThumbReach, -kThumbReach).contains(p)) {
        return false;
    }
    // Subtracted again in continueTracking; without it the thumb's centre would jump to the finger
    // on the first move.
    grabOffset_ = p.x - thumb.midX();
    valueAtBegin_ = value_;
    return true;
}

bool Slider::continueTracking(const Touch& touch, const Event&) {
    const double before = value_;
    setValue(valueForThumbCentre(touch.locationInView(this).x - grabOffset_));
    // Compared after clamping, so dragging on beyond an end sends nothing more.
    if (continuous_ && value_ != before) {
        sendActionsForControlEvents(ControlEvents::valueChanged);
    }
    return true;
}

void Slider::endTracking(const Touch& touch, const Event& event) {
    (void)touch;
    (void)event;
    // A non-continuous slider dragged away and back to its starting value sends nothing.
    if (!continuous_ && value_ != valueAtBegin_) {
        sendActionsForControlEvents(ControlEvents::valueChanged);
    }
}

void Slider::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect track = trackRectForBounds(bounds());
    const Rect thumb = thumbRectForBounds(bounds(), track, value_);
    const double radius = track.height() / 2;
    const double split = thumb.midX();
    // The two parts meet under the thumb's centre, so their rounded inner ends are hidden by the
    // thumb, which must be drawn after them.
    ctx.fillRect({split, track.y(), track.maxX() - split, track.height()},
                 maximumTint_.value_or(defaultMaximumTint()), radius);
    ctx.fillRect({track.x(), track.y(), split - track.x(), track.height()},
                 minimumTint_.value_or(defaultMinimumTint()), radius);

    // The thumb: a white disc with a soft edge.
    const double r = thumb.width() / 2;
    ctx.fillRect(thumb.offsetBy(0, 1), Color::white(0, 0.15), r);
    ctx.fillRect(thumb, thumbTint_.value_or(Color::whiteColor()), r);
    ctx.strokeInside(thumb, 0.5, Color::white(0, 0.2), r);
}

} // namespace ui
