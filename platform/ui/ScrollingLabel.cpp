/*
 * Works out the scroll position from the run loop's clock and draws the text there.
 * restartScrolling stores a start time, and textOffset turns the time since then into a place
 * within a repeating cycle, so no offset is kept between frames. Setters for type, duration and
 * pause restart the cycle; those for gap, fade and curve let it run on. For a text too wide,
 * drawTextInRect hands over to drawScrolling, which requests another frame on each draw and so
 * keeps the motion going.
 */
#include "ui/ScrollingLabel.h"

#include "ui/Display.h"

#include "core/RunLoop.h"
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double nonNegative(double v) { return std::isnan(v) ? 0 : std::max(0.0, v); }

} // namespace

ScrollingLabel::ScrollingLabel(const Rect& frame) : Label(frame), laidOutWidth_(frame.width()) {
    restartScrolling();
}

void ScrollingLabel::setScrollType(ScrollType type) {
    Display::setNeedsDisplay();
    type_ = type;
    restartScrolling();
}

void ScrollingLabel::setScrollDuration(double seconds) {
    Display::setNeedsDisplay();
    // NaN fails this test too, so passDuration stays above 0 and textOffset can divide by it.
    if (seconds > 0) {
        scrollDuration_ = seconds;
        restartScrolling();
    }
}

void ScrollingLabel::setPauseInterval(double seconds) {
    Display::setNeedsDisplay();
    pause_ = nonNegative(seconds);
    restartScrolling();
}

void ScrollingLabel::setGap(double points) {
    Display::setNeedsDisplay();
    gap_ = nonNegative(points);
}

void ScrollingLabel::setFadeLength(double points) {
    Display::setNeedsDisplay();
    fadeLength_ = nonNegative(points);
}

void ScrollingLabel::setAnimationCurve(AnimationOptions curve) {
    Display::setNeedsDisplay();
    curve_ = curve;
}

void ScrollingLabel::restartScrolling() { scrollStart_ = core::RunLoop::main().now(); }

void ScrollingLabel::layoutSubviews() {
    Label::layoutSubviews();
    // A layout that changes only the height leaves the running pass alone.
    if (bounds().width() != laidOutWidth_) {
        laidOutWidth_ = bounds().width();
        restartScrolling();
    }
}

double ScrollingLabel::textWidth() const {
    return text().empty() ? 0 : TextLayout(text(), font(), {}).exactWidth();
}

bool ScrollingLabel::isScrolling() const { return textWidth() > bounds().width(); }

double ScrollingLabel::passDuration() const {
    return type_ == ScrollType::continuous ? 2 * scrollDuration_ : scrollDuration_;
}

double ScrollingLabel::textOffset() const {
    const double width = textWidth();
    if (width <= bounds().width()) {
        return 0;
    }
    const double moving = passDuration();
    const double elapsed = std::max(0.0, (core::RunLoop::main().now() - scrollStart_).count());
    if (type_ == ScrollType::continuous) {
        const double t = std::fmod(elapsed, pause_ + moving);
        if (t < pause_) {
            return 0;
        }
        // With width 500, gap 20, pause 1 and duration 7 the cycle is 15 s. At 8 s a linear curve
        // gives (8 - 1) / 14 = 0.5, so the offset is -260; near 15 s it approaches -520, where the
        // copy covers the start position and the jump to 0 is unseen.
        return -timingCurveValue(curve_, (t - pause_) / moving) * (width + gap_);
    }
    // Left, pause, right: the text's end comes into view, then it goes back.
    const double reach = width - bounds().width();
    const double t = std::fmod(elapsed, 2 * (pause_ + moving));
    if (t < pause_) {
        return 0;
    }
    if (t < pause_ + moving) {
        return -timingCurveValue(curve_, (t - pause_) / moving) * reach;
    }
    if (t < 2 * pause_ + moving) {
        return -reach;
    }
    // The way back runs the curve from the far end: with pause 1 and duration 7, it starts at 9 s
    // at -reach and returns to 0 at 16 s.
    return -(1 - timingCurveValue(curve_, (t - 2 * pause_ - moving) / moving)) * reach;
}

void ScrollingLabel::drawTextInRect(GraphicsContext& ctx, const Rect& rect) {
    if (!isScrolling()) {
        Label::drawTextInRect(ctx, rect);
        return;
    }
    drawScrolling(ctx, rect);
}

void ScrollingLabel::drawScrolling(GraphicsContext& ctx, const Rect& rect) {
    // The text moves by the clock: the next frame shows it elsewhere.
    Display::requestNextFrame();
    TextLayout layout(text(), font(), {});
    const double y = rect.y() + (rect.height() - layout.size().height) / 2;
    const double x = rect.x() + textOffset();
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    const bool fades = fadeLength_ > 0 && rect.width() > 0;
    if (fades) {
        // The group collects text, shadow and copy, so that one mask fades them together.
        cairo_push_group(cr);
    }
    drawShadowedLayout(ctx, layout, {x, y});
    if (type_ == ScrollType::continuous) {
        drawShadowedLayout(ctx, layout, {x + layout.exactWidth() + gap_, y});
    }
    if (fades) {
        // Transparent at both edges, opaque from the fade length inwards.
        cairo_pop_group_to_source(cr);
        // The cap of 0.5 keeps the two inner stops from crossing when the fade is longer than half
        // the width. A fade of 20 in a width of 200 gives stops at 0.1 and 0.9.
        const double f = std::min(fadeLength_ / rect.width(), 0.5);
        cairo_pattern_t* mask = cairo_pattern_create_linear(rect.minX(), 0, rect.maxX(), 0);
        cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(mask, f, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(mask, 1 - f, 0, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 0);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
    }
    cairo_restore(cr);
}

} // namespace ui
