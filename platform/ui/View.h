#pragma once

// A view: a rectangle of the screen that draws itself, holds subviews and takes touches. Its
// frame is in its superview's bounds; its bounds are its own coordinates (the origin is the
// point shown at its top-left corner). Subviews are held strongly and drawn in order, later ones
// on top; the superview pointer is cleared on removal. Each view has a layer for its border,
// corner radius and shadow. Frame, alpha and background colour are animatable (ViewAnimation.h):
// the getters answer the model values, the presentation getters what is drawn now. Layout runs
// on the main run loop: setNeedsLayout() asks for a layout pass at the loop's next turn, where
// layoutSubviews() runs for every view that asked; layoutIfNeeded() runs it at once. Views are
// made with std::make_shared (animations, layout passes and touches find them through weak
// references). Main thread only.

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Responder.h"
#include "ui/ViewAnimation.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ui {

class Event;
class GestureRecognizer;
class GraphicsContext;
class Image;
class Layer;
class ViewController;
class Window;

// How a view's frame follows its superview's bounds when they change size (a bit set).
enum class AutoresizingMask : unsigned {
    none = 0,
    flexibleLeftMargin = 1,
    flexibleWidth = 2,
    flexibleRightMargin = 4,
    flexibleTopMargin = 8,
    flexibleHeight = 16,
    flexibleBottomMargin = 32,
};
inline AutoresizingMask operator|(AutoresizingMask a, AutoresizingMask b) {
    return static_cast<AutoresizingMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool hasFlag(AutoresizingMask mask, AutoresizingMask flag) {
    return (static_cast<unsigned>(mask) & static_cast<unsigned>(flag)) != 0;
}

// How content of its own size (an image) is placed in a view's bounds.
enum class ContentMode {
    scaleToFill,
    scaleAspectFit,
    scaleAspectFill,
    redraw,
    center,
    top,
    bottom,
    left,
    right,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};
// The rectangle that content of the given size takes in the bounds under the mode (redraw
// counts as scale to fill).
Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds);

class View : public Responder, public std::enable_shared_from_this<View> {
  public:
    explicit View(const Rect& frame = {});
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // ---- Geometry (model values)
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    // Keeps the centre; a new origin moves the content.
    void setBounds(const Rect& bounds);
    Point center() const { return frame_.center(); }
    void setCenter(Point center);

    // ---- What is drawn now (differs from the model while an animation runs)
    Rect presentationFrame() const;
    double presentationAlpha() const;
    Color presentationBackgroundColor() const;
    bool isAnimating() const { return !animations_.empty(); }
    // Stops the running animations: the view is drawn with its model values from now on (their
    // completions receive false once nothing else of theirs runs).
    void removeAllAnimations();

    // ---- Hierarchy
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // Adds on top; a view taken from another superview leaves it first.
    void addSubview(const std::shared_ptr<View>& view);
    // Inserts at the index (clamped to the number of subviews); 0 is the bottom.
    void insertSubview(const std::shared_ptr<View>& view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOfView(const View* view) const;
    // The window at the root of the view's hierarchy, or nullptr.
    virtual Window* window() const;
    View* viewWithTag(int tag);

    // ---- Look
    bool isHidden() const;
    void setHidden(bool hidden);
    double alpha() const;
    void setAlpha(double alpha);
    const Color& backgroundColor() const;
    void setBackgroundColor(const Color& color);
    // The same flag as the layer's masksToBounds.
    bool clipsToBounds() const;
    void setClipsToBounds(bool clips);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }
    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool resizes) { autoresizesSubviews_ = resizes; }
    Layer& layer() const { return *layer_; }

    // ---- Layout
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if it asked for it, then its subviews, top down.
    void layoutIfNeeded();
    // Places the subviews; nothing by default (autoresizing happens when the size changes).
    virtual void layoutSubviews();
    // The size that suits the view's content, given the space; its current size by default.
    virtual Size sizeThatFits(Size size) const;
    // Resizes to sizeThatFits(current size), keeping the frame's origin.
    void sizeToFit();

    // ---- Drawing
    // Draws the view's own content in its bounds, after the background; nothing by default.
    virtual void drawRect(GraphicsContext& ctx, const Rect& rect);
    // The view's content has changed: the screen is drawn again (views are drawn afresh for every
    // picture, so nothing is kept).
    void setNeedsDisplay();
    // Draws the view with its subviews (as drawn now) with its top-left corner at the context's
    // origin.
    void renderInContext(GraphicsContext& ctx);
    // Lays out the hierarchy and draws it into an image of the view's size at the scale (the main
    // screen's scale when 0 or less).
    std::shared_ptr<Image> snapshotImage(double scale = 0);

    // ---- Touches
    // The deepest visible, interactive view under the point (in this view's bounds), or nullptr.
    virtual View* hitTest(Point point, const Event* event);
    virtual bool pointInside(Point point, const Event* event) const;
    // Between this view's bounds and another view's (nullptr: the window, or the root of the
    // hierarchy when there is none).
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // Adding a recognizer already on the view changes nothing; one on another view moves here.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    Responder* nextResponder() const override;

    // ---- First responder (one per window, which keeps it: Window.h)
    // A view in a window becomes first when canBecomeFirstResponder answers true and the current
    // first responder lets it take the place. A view that leaves its window gives the place up.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // ---- Animations (see ViewAnimation.h)
    static void animateWithDuration(double duration, double delay, AnimationOptions options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});

  protected:
    // Moves the bounds' origin (what a scroll view scrolls) and leaves the frame as it is.
    void setBoundsOrigin(Point origin);

    // Hooks around hierarchy changes; nothing by default.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);
    // Called by the window once the view has become or stopped being its first responder.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

  private:
    friend class ViewController;
    friend class Window;
    friend class detail::ViewAnimator;

    void applyFrame(const Rect& frame);
    void resizeSubviews(Size oldSize);
    void resizeWithOldSuperviewSize(Size oldSize);
    void notifyWillMoveToWindow(Window* newWindow);
    void notifyDidMoveToWindow();
    void drawHierarchy(GraphicsContext& ctx, const Rect& frame);
    Point toRoot(Point point) const;
    Point fromRoot(Point point) const;
    const View* root() const;
    void animatableChanged(detail::AnimatedProperty property, const detail::AnimatedValue& drawnBefore);

    Rect frame_;
    Point boundsOrigin_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::shared_ptr<Layer> layer_;
    bool userInteractionEnabled_ = true;
    int tag_ = 0;
    ContentMode contentMode_ = ContentMode::scaleToFill;
    AutoresizingMask autoresizingMask_ = AutoresizingMask::none;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    ViewController* viewController_ = nullptr; // the controller whose view this is
    std::map<detail::AnimatedProperty, detail::PropertyAnimation> animations_;
};

} // namespace ui
