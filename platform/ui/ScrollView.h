#pragma once

// A scroll view: shows a part of its content (its subviews laid out over the content size) through
// its bounds; the content offset is the bounds' origin. The content inset adds room around the
// content, so that at rest at the top the offset is (−inset.left, −inset.top). A one-finger drag
// (its pan gesture recognizer) moves the content with the finger, half as far past an edge when it
// bounces; released, the content goes on at the finger's speed, slowing by kDecelerationRate per
// millisecond, and springs back from an edge it has passed; a touch coming down stops it. Every
// movement is stepped by a 60 Hz timer of the main run loop (a manual clock drives it in tests)
// and each change of the offset reaches the delegate (held weakly) as scrollViewDidScroll. Taps
// go on to the content; a drag, once recognised, cancels its touch in the content. Main thread only.

#include "ui/Display.h"
#include "ui/View.h"

#include <memory>

namespace core {
class Timer;
}

namespace ui {

class PanGestureRecognizer;
class RefreshControl;
class ScrollView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    // After every change of the content offset.
    virtual void scrollViewDidScroll(ScrollView& scrollView);
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView);
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate);
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView);
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView);
};

class ScrollView : public View {
  public:
    static constexpr double kStepInterval = 1.0 / 60;
    // The share of the speed kept per millisecond of free movement.
    static constexpr double kDecelerationRate = 0.998;
    // Below this speed (points per second) free movement stops.
    static constexpr double kMinimumSpeed = 10;
    // The spring that takes the content back from an edge (critically damped, per second).
    static constexpr double kBounceStiffness = 12;
    static constexpr double kAnimationDuration = 0.3;

    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    // Moves at once; the delegate hears of it. A movement in progress goes on from there.
    void setContentOffset(Point offset);
    // Animated: over kAnimationDuration, stepping like every movement; stops a movement in progress.
    void setContentOffset(Point offset, bool animated);
    EdgeInsets contentInset() const { return contentInset_; }
    // An offset resting at the top (−old inset) moves to rest at the new inset.
    void setContentInset(const EdgeInsets& inset);
    // Kept for the scroll indicators, which stay within them.
    EdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) {
        scrollIndicatorInsets_ = insets;
        Display::setNeedsDisplay();
    }

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) {
        bounces_ = bounces;
        Display::setNeedsDisplay();
    }
    // Drags move the content vertically (or horizontally) even when it fits.
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounces) {
        alwaysBounceVertical_ = bounces;
        Display::setNeedsDisplay();
    }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounces) {
        alwaysBounceHorizontal_ = bounces;
        Display::setNeedsDisplay();
    }
    // Kept for the status bar's scroll-to-top tap.
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) {
        scrollsToTop_ = scrolls;
        Display::setNeedsDisplay();
    }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
        Display::setNeedsDisplay();
    }

    // A finger is down on the content; it has moved it; the content moves freely after a release.
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    PanGestureRecognizer& panGestureRecognizer() const { return *pan_; }

    // The offsets the content rests between (the inset taken into account).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls the least that shows the rectangle (in content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

  protected:
    // After every change of the offset, before the delegate hears of it; subclasses show the
    // content that came into view.
    virtual void contentOffsetDidChange();
    // Whether a touch that begins on the view (hit) may drag the content; a section index or a
    // slider in the content answers no.
    virtual bool touchShouldBeginScrolling(const View* hit) const;
    // Whether a drag that has begun with the translation scrolls; subclasses take the others
    // (a row's swipe) through the two hooks below.
    virtual bool panShouldScroll(Point translation) const;
    virtual void nonScrollingPanChanged(const PanGestureRecognizer& pan);
    virtual void nonScrollingPanEnded(const PanGestureRecognizer& pan, bool cancelled);
    // The touch that is down (if any) stopped a movement: it is no tap on the content.
    bool touchStoppedScrolling() const { return touchStoppedScrolling_; }
    // Stops any movement where it is (no spring back).
    void stopScrolling();
    // Starts the spring back if the content rests past an edge.
    void bounceBackIfNeeded();

  private:
    friend class ScrollPanGestureRecognizer;
    friend class RefreshControl;

    enum class Motion { none, decelerating, animating };
    struct Axis {
        double velocity = 0;
        bool springing = false;
        double edge = 0; // the edge the spring draws to
    };

    void applyOffset(Point offset);
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    void touchDown();
    void touchLifted(bool dragged);
    void panned(PanGestureRecognizer& pan);
    void beginDrag();
    // Keeps the shown offset under the finger after the edges moved (the inset changed mid-drag).
    void rebaseDrag();
    void dragTo(Point translation);
    void endDrag(Point velocity);
    void startMotion(Motion motion);
    void step();
    bool stepAxis(double& offset, Axis& axis, double low, double high, double dt);
    void stepAnimation();
    void finishMotion();

    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets scrollIndicatorInsets_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollsToTop_ = true;
    std::weak_ptr<ScrollViewDelegate> delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    RefreshControl* refreshControl_ = nullptr; // a subview, set while it is one

    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    bool touchStoppedScrolling_ = false;
    bool panScrolls_ = true;
    Point dragStart_; // the offset the drag would have without the halving past the edges

    Motion motion_ = Motion::none;
    std::shared_ptr<core::Timer> timer_;
    Axis x_, y_;
    Point animationFrom_, animationTo_;
    double animationStart_ = 0;
};

} // namespace ui
