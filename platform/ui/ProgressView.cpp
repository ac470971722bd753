/*
 * Draws a track with a fill over it, and moves the fill without a timer of its own. setProgress
 * stores the new value at once and notes the fraction on screen and the time. presentationProgress
 * works out the shown fraction from those whenever it is asked, and drawRect asks for another
 * frame while the two values differ.
 */
#include "ui/ProgressView.h"

#include "ui/Display.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

bool modern() { return core::Platform::isIOS7OrLater(); }

} // namespace

double ProgressView::standardHeight(ProgressViewStyle style) {
    if (modern()) {
        return 2;
    }
    return style == ProgressViewStyle::bar ? 11 : 9;
}

ProgressView::ProgressView(ProgressViewStyle style)
    : View(Rect{0, 0, 0, standardHeight(style)}), style_(style) {}

ProgressView::ProgressView(const Rect& frame) : View(frame) {}

void ProgressView::setProgress(double progress, bool animated) {
    Display::setNeedsDisplay();
    // Read before progress_ changes, so that a change made in mid-animation starts from what is on
    // screen: halfway from 0.2 to 0.8, the next one starts at 0.5.
    const double drawn = presentationProgress();
    progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    if (animated && drawn != progress_) {
        animatedFrom_ = drawn;
        animationStart_ = core::RunLoop::main().now();
    } else {
        animationStart_.reset();
    }
}

double ProgressView::presentationProgress() const {
    if (!animationStart_) {
        return progress_;
    }
    const double t = (core::RunLoop::main().now() - *animationStart_).count() / kAnimationDuration;
    if (t >= 1) {
        return progress_;
    }
    return animatedFrom_ + (progress_ - animatedFrom_) * std::max(0.0, t);
}

Size ProgressView::sizeThatFits(Size) const { return {frame().width(), standardHeight(style_)}; }

void ProgressView::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    const double radius = modern() ? 0 : b.height() / 2;
    const Color track = trackTint_.value_or(modern() ? Color::rgb(183, 183, 183) : Color::rgb(230, 230, 230));
    const Color fill = progressTint_.value_or(modern() ? Color::rgb(0, 122, 255) : Color::rgb(42, 104, 200));
    ctx.fillRect(b, track, radius);
    const double width = b.width() * presentationProgress();
    // animationStart_ stays set after the animation, but presentationProgress then returns
    // progress_ itself, so the requests for frames stop.
    if (animationStart_ && presentationProgress() != progress_) {
        Display::requestNextFrame();
    }
    if (width > 0) {
        ctx.fillRect({b.x(), b.y(), width, b.height()}, fill, radius);
    }
}

} // namespace ui
