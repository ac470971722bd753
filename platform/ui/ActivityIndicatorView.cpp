/*
 * Draws a spinner whose position is worked out from the time since it started. startAnimating
 * stores the run loop's time, leadingSpoke turns the elapsed time into a spoke number, and
 * drawRect paints the ring from that and asks for another frame while it animates. The stored
 * start time doubles as the animating flag, so clearing it stops the turning.
 */
#include "ui/ActivityIndicatorView.h"

#include "ui/Display.h"

#include "core/RunLoop.h"
#include "ui/GraphicsContext.h"

#include <cmath>
#include <numbers>

namespace ui {

double ActivityIndicatorView::sizeForStyle(ActivityIndicatorViewStyle style) {
    return style == ActivityIndicatorViewStyle::whiteLarge ? 37 : 20;
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect{0, 0, sizeForStyle(style), sizeForStyle(style)}), style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    // A second call keeps the first start time, so a running spinner does not jump back to spoke
    // 0.
    if (!animationStart_) {
        animationStart_ = core::RunLoop::main().now();
    }
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animationStart_.reset();
    if (hidesWhenStopped_) {
        setHidden(true);
    }
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    Display::setNeedsDisplay();
    hidesWhenStopped_ = hides;
    if (!isAnimating()) {
        setHidden(hides);
    }
}

int ActivityIndicatorView::leadingSpoke() const {
    if (!animationStart_) {
        return 0;
    }
    const double turns = (core::RunLoop::main().now() - *animationStart_).count() / kRevolution;
    // After 1.25 seconds, 1.25 turns times 12 gives step 15, which is spoke 3. A clock reading
    // before the start counts as 0, so the remainder is not negative.
    const auto step = static_cast<long long>(std::floor(std::max(0.0, turns) * kSpokes));
    return static_cast<int>(step % kSpokes);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    const double side = sizeForStyle(style_);
    return {side, side};
}

void ActivityIndicatorView::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    if (isAnimating()) {
        Display::requestNextFrame(); // the spokes turn by the clock
    }
    const Rect b = bounds();
    const double outer = std::min(b.width(), b.height()) / 2;
    if (outer <= 0) {
        return;
    }
    const Color base = color_.value_or(style_ == ActivityIndicatorViewStyle::gray ? Color::grayColor()
                                                                                  : Color::whiteColor());
    const double inner = outer * 0.5;
    const double thickness = outer * 0.2;
    const int lead = leadingSpoke();
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, thickness);
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke is opaque; those behind it fade out.
        const int behind = (lead - i + kSpokes) % kSpokes;
        // The leader keeps the full alpha and the spoke 11 places behind it gets a quarter of
        // that.
        const double alpha = base.alpha() * (1.0 - 0.75 * behind / (kSpokes - 1));
        // Taking off a quarter turn puts spoke 0 at the top.
        const double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        const double dx = std::cos(angle), dy = std::sin(angle);
        // The round cap adds half the thickness: with a side of 20, outer is 10, thickness 2 and
        // reach 9, so the cap ends at the edge.
        const double reach = outer - thickness / 2;
        cairo_new_path(cr);
        cairo_move_to(cr, b.midX() + dx * inner, b.midY() + dy * inner);
        cairo_line_to(cr, b.midX() + dx * reach, b.midY() + dy * reach);
        cairo_set_source_rgba(cr, base.red(), base.green(), base.blue(), alpha);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace ui
