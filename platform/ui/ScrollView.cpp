/*
 * Turns one-finger pans and timed motion into changes of the bounds' origin. The recognizer
 * reports to touchDown, panned and touchLifted; a drag runs through beginDrag, dragTo and endDrag,
 * and its release may start a motion that a repeating timer advances through step. The offset
 * changes in applyOffset, which tells the subclass, the refresh control and the delegate in that
 * order. motion_ and timer_ are set and cleared together by startMotion and stopScrolling.
 * Callbacks may release the view or change its motion, so panned, step and applyOffset hold a
 * reference, and motion_ is checked again after some calls.
 */
#include "ui/ScrollView.h"
#include "ui/Display.h"

#include "core/RunLoop.h"
#include "core/Timer.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/RefreshControl.h"

#include <algorithm>
#include <cmath>

namespace ui {

void ScrollViewDelegate::scrollViewDidScroll(ScrollView&) {}
void ScrollViewDelegate::scrollViewWillBeginDragging(ScrollView&) {}
void ScrollViewDelegate::scrollViewDidEndDragging(ScrollView&, bool) {}
void ScrollViewDelegate::scrollViewDidEndDecelerating(ScrollView&) {}
void ScrollViewDelegate::scrollViewDidEndScrollingAnimation(ScrollView&) {}

// The scroll view's own pan: it also reports the finger coming down and lifting before a drag,
// and hands its state changes to the scroll view (which holds it).
class ScrollPanGestureRecognizer : public PanGestureRecognizer {
  protected:
    ScrollView* scrollView() const { return dynamic_cast<ScrollView*>(view()); }

    void touchesBegan(const TouchSet& touches, const Event& event) override {
        ScrollView* owner = scrollView();
        // A refused touch fails before the base class sees it, so it neither counts as tracking
        // nor stops a motion under way. The touch set must not be empty.
        if (owner == nullptr || !owner->touchShouldBeginScrolling(touches.front()->view())) {
            setState(GestureRecognizerState::failed);
            return;
        }
        PanGestureRecognizer::touchesBegan(touches, event);
        owner->touchDown();
    }
    void touchesMoved(const TouchSet& touches, const Event& event) override {
        // The base class goes first because report reads the state it leaves; moves made before
        // the pan is recognised are not passed on.
        PanGestureRecognizer::touchesMoved(touches, event);
        report();
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override {
        PanGestureRecognizer::touchesEnded(touches, event);
        finish();
    }
    void touchesCancelled(const TouchSet& touches, const Event& event) override {
        PanGestureRecognizer::touchesCancelled(touches, event);
        finish();
    }

  private:
    void report() {
        using S = GestureRecognizerState;
        if (ScrollView* owner = scrollView(); owner && (state() == S::began || state() == S::changed)) {
            owner->panned(*this);
        }
    }
    void finish() {
        using S = GestureRecognizerState;
        ScrollView* owner = scrollView();
        if (owner == nullptr) {
            return;
        }
        // A recognised pan ends through panned, which clears the tracking flags itself. A touch
        // that never became a drag only needs touchLifted.
        if (state() == S::ended || state() == S::cancelled) {
            owner->panned(*this);
        } else {
            owner->touchLifted(false);
        }
    }
};

namespace {

// The shown position for a finger position past an edge: half as far past it (or at the edge
// when the view does not bounce).
double elastic(double v, double low, double high, bool bounces) {
    if (v < low) {
        return bounces ? low - (low - v) / 2 : low;
    }
    if (v > high) {
        return bounces ? high + (v - high) / 2 : high;
    }
    return v;
}

// Undoes elastic for a view that bounces: with low at 0, a shown offset of -20 comes from a finger
// position of -40.
double inelastic(double shown, double low, double high) {
    if (shown < low) {
        return low - (low - shown) * 2;
    }
    if (shown > high) {
        return high + (shown - high) * 2;
    }
    return shown;
}

} // namespace

ScrollView::ScrollView(const Rect& frame)
    : View(frame), pan_(std::make_shared<ScrollPanGestureRecognizer>()) {
    setClipsToBounds(true);
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() {
    if (timer_) {
        timer_->invalidate();
    }
}

void ScrollView::setContentSize(Size size) {
    Display::setNeedsDisplay();
    if (size == contentSize_) {
        return;
    }
    contentSize_ = size;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset) {
    Display::setNeedsDisplay();
    applyOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    Display::setNeedsDisplay();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    // Stops before comparing, so animating to the current offset still halts a motion under way.
    // No end of animation is reported in that case.
    stopScrolling();
    if (offset == contentOffset()) {
        return;
    }
    animationFrom_ = contentOffset();
    animationTo_ = offset;
    animationStart_ = core::RunLoop::main().now().time_since_epoch().count();
    startMotion(Motion::animating);
}

void ScrollView::setContentInset(const EdgeInsets& inset) {
    Display::setNeedsDisplay();
    const EdgeInsets old = contentInset_;
    const Point offset = contentOffset();
    contentInset_ = inset;
    Point moved = offset;
    // Only an offset exactly at rest follows the inset, each axis on its own: when the top goes
    // from 0 to 64, an offset of 0 becomes -64 while one of 30 stays.
    if (offset.y == -old.top) {
        moved.y = -inset.top;
    }
    if (offset.x == -old.left) {
        moved.x = -inset.left;
    }
    if (moved != offset) {
        applyOffset(moved);
    }
}

void ScrollView::setScrollEnabled(bool enabled) {
    Display::setNeedsDisplay();
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
    if (!enabled) {
        dragging_ = false;
        tracking_ = false;
    }
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    const Point low = minimumContentOffset();
    const Size size = bounds().size;
    // Content that fits gets a single resting point: a height of 100 in bounds of 568 with a top
    // inset of 20 gives -468, raised to -20. This also keeps low <= high, which std::clamp
    // requires.
    return {std::max(low.x, contentSize_.width + contentInset_.right - size.width),
            std::max(low.y, contentSize_.height + contentInset_.bottom - size.height)};
}

bool ScrollView::scrollsHorizontally() const {
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().width();
}

bool ScrollView::scrollsVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().height();
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    const Rect visible = bounds();
    Point offset = visible.origin;
    // The far edge is handled first, so the near edge wins for a rectangle larger than the view.
    // Showing 100 to 800 in 0 to 568 first gives 232, then 100.
    if (rect.maxY() > visible.maxY()) {
        offset.y = rect.maxY() - visible.height();
    }
    if (rect.minY() < offset.y) {
        offset.y = rect.minY();
    }
    if (rect.maxX() > visible.maxX()) {
        offset.x = rect.maxX() - visible.width();
    }
    if (rect.minX() < offset.x) {
        offset.x = rect.minX();
    }
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    offset = {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
    setContentOffset(offset, animated);
}

void ScrollView::applyOffset(Point offset) {
    // An unchanged offset sends no callbacks, which also ends the recursion when a callback sets
    // the same offset again.
    if (offset == contentOffset()) {
        return;
    }
    auto keep = weak_from_this().lock();
    setBoundsOrigin(offset);
    contentOffsetDidChange();
    if (refreshControl_ != nullptr) {
        refreshControl_->scrollViewDidScroll();
    }
    if (auto d = delegate()) {
        d->scrollViewDidScroll(*this);
    }
}

void ScrollView::contentOffsetDidChange() {}

bool ScrollView::touchShouldBeginScrolling(const View*) const { return true; }

bool ScrollView::panShouldScroll(Point) const { return true; }

void ScrollView::nonScrollingPanChanged(const PanGestureRecognizer&) {}

void ScrollView::nonScrollingPanEnded(const PanGestureRecognizer&, bool) {}

// ---- Touches and drags

void ScrollView::touchDown() {
    tracking_ = true;
    // Must be noted before stopScrolling resets motion_; decelerating_ is saved below for the same
    // reason.
    touchStoppedScrolling_ = motion_ != Motion::none;
    if (motion_ != Motion::none) {
        const bool wasDecelerating = decelerating_;
        stopScrolling();
        // Only a deceleration reports its end here; an animation cut short by a touch reports
        // nothing.
        if (wasDecelerating) {
            if (auto d = delegate()) {
                d->scrollViewDidEndDecelerating(*this);
            }
        }
    }
}

void ScrollView::touchLifted(bool dragged) {
    tracking_ = false;
    touchStoppedScrolling_ = false;
    if (!dragged) {
        // The touch may have stopped a spring halfway and left the content past its edge.
        bounceBackIfNeeded();
    }
}

void ScrollView::panned(PanGestureRecognizer& pan) {
    using S = GestureRecognizerState;
    auto keep = weak_from_this().lock();
    const S state = pan.state();
    if (state == S::began) {
        // Decided once, when the pan begins, and kept until it ends, so a pan that a subclass has
        // taken cannot turn into a scroll midway.
        panScrolls_ = panShouldScroll(pan.translationInView(this));
    }
    if (!panScrolls_) {
        if (state == S::ended || state == S::cancelled) {
            nonScrollingPanEnded(pan, state == S::cancelled);
            // endDrag is not reached on this path, so the tracking flags are cleared here.
            touchLifted(false);
        } else {
            nonScrollingPanChanged(pan);
        }
        return;
    }
    switch (state) {
    case S::began:
        beginDrag();
        dragTo(pan.translationInView(this));
        break;
    case S::changed:
        dragTo(pan.translationInView(this));
        break;
    case S::ended:
        endDrag(pan.velocityInView(this));
        break;
    case S::cancelled:
        // With no speed, the content moves on only if it lies past an edge.
        endDrag({});
        break;
    default:
        break;
    }
}

void ScrollView::beginDrag() {
    stopScrolling();
    dragging_ = true;
    const Point offset = contentOffset();
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    // Stored without the halving, so that catching the content in mid-bounce causes no jump: shown
    // at -20 with low at 0 it is stored as -40, and dragTo with no translation shows -20 again.
    dragStart_ = {inelastic(offset.x, low.x, high.x), inelastic(offset.y, low.y, high.y)};
    if (auto d = delegate()) {
        d->scrollViewWillBeginDragging(*this);
    }
}

void ScrollView::rebaseDrag() {
    if (!dragging_) {
        return;
    }
    const Point t = pan_->translationInView(this);
    const Point offset = contentOffset();
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    // Chosen so that dragTo with the current translation gives the current offset. For example, a
    // finger 202 points down shows -101; when the top inset grows from 0 to 60, the unhalved
    // offset is -60 - 41 * 2 = -142, so the start becomes 60. dragTo then takes 60 - 202 = -142
    // and shows -101 again.
    dragStart_ = {inelastic(offset.x, low.x, high.x) + t.x, inelastic(offset.y, low.y, high.y) + t.y};
}

void ScrollView::dragTo(Point translation) {
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    Point offset = contentOffset();
    if (scrollsHorizontally()) {
        // Works from the whole translation since the drag began, not from the last step, so a
        // finger going back retraces the same offsets.
        offset.x = elastic(dragStart_.x - translation.x, low.x, high.x, bounces_);
    }
    if (scrollsVertically()) {
        offset.y = elastic(dragStart_.y - translation.y, low.y, high.y, bounces_);
    }
    applyOffset(offset);
}

void ScrollView::endDrag(Point velocity) {
    dragging_ = false;
    tracking_ = false;
    touchStoppedScrolling_ = false;
    // The offset runs against the finger: a finger moving up at 500 points per second gives +500.
    // An axis that does not scroll gets no speed.
    x_ = {scrollsHorizontally() ? -velocity.x : 0, false};
    y_ = {scrollsVertically() ? -velocity.y : 0, false};
    const Point offset = contentOffset();
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    // Content past an edge has to move even when the finger was still, since the spring must bring
    // it back.
    const bool outside = offset.x < low.x || offset.x > high.x || offset.y < low.y || offset.y > high.y;
    const bool moves = outside || std::hypot(x_.velocity, y_.velocity) >= kMinimumSpeed;
    if (auto d = delegate()) {
        d->scrollViewDidEndDragging(*this, moves);
    }
    // The delegate may have started an animated scroll in the call above, which the deceleration
    // must not replace.
    if (moves && motion_ == Motion::none) {
        startMotion(Motion::decelerating);
    }
}

void ScrollView::bounceBackIfNeeded() {
    if (motion_ != Motion::none || dragging_) {
        return;
    }
    const Point offset = contentOffset();
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    if (offset.x < low.x || offset.x > high.x || offset.y < low.y || offset.y > high.y) {
        x_ = {};
        y_ = {};
        startMotion(Motion::decelerating);
    }
}

// ---- Movement

void ScrollView::startMotion(Motion motion) {
    motion_ = motion;
    decelerating_ = motion == Motion::decelerating;
    if (timer_) {
        return;
    }
    // The timer holds the view only weakly, so a running motion does not keep it alive.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = core::Timer::scheduledTimer(core::Duration(kStepInterval), core::Repeats::repeating,
                                         [weak](core::Timer&) {
                                             if (auto self = weak.lock()) {
                                                 static_cast<ScrollView&>(*self).step();
                                             }
                                         });
}

void ScrollView::stopScrolling() {
    motion_ = Motion::none;
    decelerating_ = false;
    x_ = {};
    y_ = {};
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

void ScrollView::step() {
    auto keep = weak_from_this().lock();
    if (motion_ == Motion::animating) {
        stepAnimation();
        return;
    }
    Point offset = contentOffset();
    const Point low = minimumContentOffset(), high = maximumContentOffset();
    // Each step covers a fixed interval rather than the measured time, so a late tick slows the
    // movement instead of making it jump. Both axes are stepped before either result is tested.
    const bool movingX = stepAxis(offset.x, x_, low.x, high.x, kStepInterval);
    const bool movingY = stepAxis(offset.y, y_, low.y, high.y, kStepInterval);
    applyOffset(offset);
    // A callback in applyOffset may have stopped the motion or begun an animation, so motion_ is
    // checked again.
    if (!movingX && !movingY && motion_ == Motion::decelerating) {
        // The motion is finished before the delegate hears of it, so a new one started from the
        // callback survives.
        finishMotion();
        if (auto d = delegate()) {
            d->scrollViewDidEndDecelerating(*this);
        }
    }
}

// One step of one axis; answers whether it still moves.
bool ScrollView::stepAxis(double& offset, Axis& axis, double low, double high, double dt) {
    if (!axis.springing) {
        // The content was already outside when the step began, as after a release past an edge, so
        // the spring acts within this same step.
        if (offset < low || offset > high) {
            axis.springing = true;
            axis.edge = offset < low ? low : high;
        } else {
            if (std::abs(axis.velocity) < kMinimumSpeed) {
                axis.velocity = 0;
                return false;
            }
            // The rate is per millisecond, hence the factor of 1000. One step keeps about 0.967 of
            // the speed: 600 points per second falls to about 580 and moves the content 9.7
            // points.
            axis.velocity *= std::pow(kDecelerationRate, dt * 1000);
            offset += axis.velocity * dt;
            if (offset >= low && offset <= high) {
                return true;
            }
            if (!bounces_) {
                offset = std::clamp(offset, low, high);
                axis.velocity = 0;
                return false;
            }
            // The overshoot and the speed are kept, so the content runs on past the edge and the
            // spring takes over in the next step.
            axis.springing = true;
            axis.edge = offset < low ? low : high;
            return true;
        }
    }
    // Past an edge: a critically damped spring draws the content back to it.
    const double w = kBounceStiffness;
    // This is the exact solution for a critically damped spring, not an approximation by small
    // steps. From rest 60 points before the low edge, one step of 1/60 s leads to about -58.9 with
    // a speed of 118 back toward the edge.
    const double x = offset - axis.edge;
    const double e = std::exp(-w * dt);
    const double c = axis.velocity + w * x;
    const double nextX = (x + c * dt) * e;
    axis.velocity = (axis.velocity - c * w * dt) * e;
    offset = axis.edge + nextX;
    // Gives the direction into the content: offsets grow from the low edge and shrink from the
    // high one.
    const double inward = axis.edge == low ? 1 : -1;
    // Started from rest, the spring never crosses its edge. From 60 points out the speed inward
    // must exceed 12 * 60 = 720 to cross at all. Content that fits has low equal to high, so there
    // is nothing to move into.
    if (x * inward < 0 && nextX * inward > 0 && axis.velocity * inward >= kMinimumSpeed && low < high) {
        // Thrown back over the edge into the content: it moves on freely.
        axis.springing = false;
        return true;
    }
    // The spring only approaches its edge without reaching it, so within half a point it is set
    // exactly there and the axis is reset.
    if (std::abs(nextX) < 0.5 && std::abs(axis.velocity) < kMinimumSpeed * 2) {
        offset = axis.edge;
        axis = {};
        return false;
    }
    return true;
}

void ScrollView::stepAnimation() {
    const double now = core::RunLoop::main().now().time_since_epoch().count();
    const double t = std::clamp((now - animationStart_) / kAnimationDuration, 0.0, 1.0);
    const double f = timingCurveValue(AnimationOptions::curveEaseInOut, t);
    applyOffset({animationFrom_.x + (animationTo_.x - animationFrom_.x) * f,
                 animationFrom_.y + (animationTo_.y - animationFrom_.y) * f});
    if (t >= 1) {
        // Lands on the exact target, whatever rounding the interpolation left.
        applyOffset(animationTo_);
        // Finished before the callback, so the delegate can start the next animation from it.
        finishMotion();
        if (auto d = delegate()) {
            d->scrollViewDidEndScrollingAnimation(*this);
        }
    }
}

void ScrollView::finishMotion() { stopScrolling(); }

} // namespace ui
