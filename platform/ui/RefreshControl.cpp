/*
 * Turns a pull on the enclosing scroll view into a refresh. The scroll view calls
 * scrollViewDidScroll after each change of its offset; a long enough pull goes through
 * startRefreshing, as does beginRefreshing, which adds kHeight to the inset. endRefreshing puts
 * the saved inset back and lets the scroll view spring to it. The control registers itself in
 * refreshControl_ and writes contentInset_ directly, because setContentInset would also move an
 * offset at rest.
 */
#include "ui/RefreshControl.h"
#include "ui/Display.h"

#include "ui/ActivityIndicatorView.h"
#include "ui/GraphicsContext.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace ui {

RefreshControl::RefreshControl()
    : spinner_(std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::gray)) {
    spinner_->setColor(tintColor());
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(AutoresizingMask::flexibleWidth);
    addSubview(spinner_);
}

RefreshControl::~RefreshControl() = default;

ScrollView* RefreshControl::scrollView() const { return dynamic_cast<ScrollView*>(superview()); }

RefreshControl::Appearance& RefreshControl::appearance() {
    static Appearance proxy;
    return proxy;
}

std::optional<Color> RefreshControl::tintColor() const {
    return tintColor_ ? tintColor_ : appearance().tintColor;
}

void RefreshControl::setTintColor(std::optional<Color> color) {
    Display::setNeedsDisplay();
    tintColor_ = std::move(color);
    spinner_->setColor(tintColor());
}

Color RefreshControl::shownTint() const { return tintColor().value_or(Color::white(0.5)); }

Size RefreshControl::sizeThatFits(Size size) const {
    if (const ScrollView* sv = scrollView()) {
        return {sv->bounds().width(), kHeight};
    }
    return size;
}

void RefreshControl::willMoveToSuperview(View* newSuperview) {
    // The scroll view holds a plain pointer, so it is cleared before the control leaves. This
    // relies on superview() still being the old one here.
    if (ScrollView* sv = scrollView(); sv && sv->refreshControl_ == this && newSuperview != sv) {
        sv->refreshControl_ = nullptr;
    }
}

void RefreshControl::didMoveToSuperview() {
    if (ScrollView* sv = scrollView()) {
        sv->refreshControl_ = this;
        setFrame({0, -kHeight, frame().width(), frame().height()});
    }
}

void RefreshControl::layoutSubviews() {
    spinner_->setColor(tintColor());
    const Rect b = bounds();
    const Size s = spinner_->frame().size;
    spinner_->setFrame({R((b.width() - s.width) / 2), R((b.height() - s.height) / 2), s.width, s.height});
}

void RefreshControl::scrollViewDidScroll() {
    ScrollView* sv = scrollView();
    if (sv == nullptr) {
        return;
    }
    // Movement without a drag, such as the spring back, ends the pull and lets the next one fire.
    if (!sv->isDragging()) {
        firedThisPull_ = false;
        return;
    }
    // The distance past the resting top: with an inset of 64 and an offset of -170 it is 106,
    // enough to fire.
    const double pulled = -sv->contentOffset().y - sv->contentInset().top;
    if (!refreshing_ && !firedThisPull_ && pulled > kTriggerDistance) {
        // Set before the action is sent: a handler may call endRefreshing at once, and the same
        // pull must not fire again.
        firedThisPull_ = true;
        startRefreshing();
        // A handler may drop the last reference to the control while the action is being sent.
        auto keep = weak_from_this().lock();
        sendActionsForControlEvents(ControlEvents::valueChanged);
    }
}

void RefreshControl::startRefreshing() {
    refreshing_ = true;
    // The proxy may have changed since the control was made.
    spinner_->setColor(tintColor());
    spinner_->startAnimating();
    if (ScrollView* sv = scrollView()) {
        restingInsetTop_ = sv->contentInset_.top;
        // The content rests below the control from now on; the offset is left where it is.
        sv->contentInset_.top = restingInsetTop_ + kHeight;
        sv->rebaseDrag();
    }
}

void RefreshControl::beginRefreshing() {
    if (!refreshing_) {
        startRefreshing();
    }
}

void RefreshControl::endRefreshing() {
    if (!refreshing_) {
        return;
    }
    refreshing_ = false;
    spinner_->stopAnimating();
    if (ScrollView* sv = scrollView()) {
        sv->contentInset_.top = restingInsetTop_;
        // With a finger down the content stays put; lifting the finger starts the spring back
        // instead.
        if (!sv->isTracking()) {
            sv->bounceBackIfNeeded();
        }
    }
}

void RefreshControl::drawRect(GraphicsContext& ctx, const Rect&) {
    const ScrollView* sv = scrollView();
    if (refreshing_ || sv == nullptr) {
        return;
    }
    // While pulled: a ring that closes as the pull nears the distance that starts refreshing.
    const double pulled = -sv->contentOffset().y - sv->contentInset().top;
    if (pulled <= 0) {
        return;
    }
    const double share = std::clamp(pulled / kTriggerDistance, 0.0, 1.0);
    cairo_t* cr = ctx.cairo();
    const Rect b = bounds();
    const Color c = shownTint();
    cairo_save(cr);
    cairo_set_source_rgba(cr, c.red(), c.green(), c.blue(), c.alpha());
    cairo_set_line_width(cr, 2.5);
    // Starts at twelve o'clock and runs clockwise: a pull of 50 gives a share of 0.5 and ends at
    // the bottom.
    cairo_arc(cr, b.midX(), b.midY(), 10, -M_PI / 2, -M_PI / 2 + share * 2 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace ui
