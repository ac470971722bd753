/*
 * Keeps a tree of rectangles that are laid out, drawn and touched together, each subview held by
 * its superview and pointing back to it through a raw pointer. A change to an animatable value
 * sets the model at once and tells the animator what was drawn before; the presentation getters
 * then mix a stored start value towards the model. A size change resizes the subviews through
 * their masks and asks for a layout pass, which takes superviews before subviews. Drawing walks
 * the tree back to front with presentation values, while hit testing walks it front to back with
 * model values.
 */
#include "ui/View.h"

#include "ui/Display.h"

#include "core/RunLoop.h"
#include "ui/BitmapContext.h"
#include "ui/GestureRecognizer.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <algorithm>
#include <cassert>

namespace ui {

namespace {

// The views that asked for layout, laid out together at the main run loop's next turn. A pass
// dropped unrun (the loop reset between tests) lets the next request post a new one.
struct LayoutQueue {
    // Weak, so a view destroyed before the pass is skipped. A view may be listed more than once:
    // its first layout clears needsLayout_, and later entries find nothing to do unless it asked
    // again.
    std::vector<std::weak_ptr<View>> pending;
    bool posted = false;
    unsigned generation = 0;
};

LayoutQueue& layoutQueue() {
    static LayoutQueue queue;
    return queue;
}

struct PassToken {
    unsigned generation;
    ~PassToken() {
        if (layoutQueue().generation == generation) {
            layoutQueue().posted = false;
        }
    }
};

// Counts the superviews above the view: 0 for a root, 1 for its direct subviews.
int depth(const View* view) {
    int d = 0;
    for (const View* v = view->superview(); v != nullptr; v = v->superview()) {
        ++d;
    }
    return d;
}

void runLayoutPass() {
    LayoutQueue& queue = layoutQueue();
    ++queue.generation;
    queue.posted = false;
    // All pending views are locked and the queue emptied before any layout runs, so a request made
    // during layout goes to a later pass instead of changing the list being walked.
    std::vector<std::shared_ptr<View>> views;
    for (auto& weak : queue.pending) {
        if (auto view = weak.lock()) {
            views.push_back(std::move(view));
        }
    }
    queue.pending.clear();
    // Superviews go first because their layout may resize views further down, which would
    // otherwise be laid out twice. Views of equal depth keep the order in which they asked.
    std::stable_sort(views.begin(), views.end(),
                     [](const auto& a, const auto& b) { return depth(a.get()) < depth(b.get()); });
    for (auto& view : views) {
        view->layoutIfNeeded();
    }
}

// Moves one axis of a frame (leading margin, length, trailing margin) for a superview length
// change: the change is shared among the flexible parts in proportion to their sizes (evenly
// when they are all zero); with no flexible part nothing moves.
void autoresizeAxis(double& position, double& length, double oldSuper, double newSuper, bool flexLeading,
                    bool flexLength, bool flexTrailing) {
    const double delta = newSuper - oldSuper;
    const int count = int{flexLeading} + int{flexLength} + int{flexTrailing};
    if (delta == 0 || count == 0) {
        return;
    }
    // A negative part, such as a margin of a view that overhangs its superview, counts as zero, so
    // no share is negative.
    const double leading = flexLeading ? std::max(0.0, position) : 0;
    const double middle = flexLength ? std::max(0.0, length) : 0;
    const double trailing = flexTrailing ? std::max(0.0, oldSuper - position - length) : 0;
    const double total = leading + middle + trailing;
    // With a superview growing from 100 to 200, position 10, length 60 and both margins flexible,
    // the parts are 10 and 30 of 40. The position gains 100 * 0.25 and becomes 35, the length
    // stays 60, and the trailing margin ends at 105 without being computed. If both margins were
    // zero, each would take half.
    const double leadingShare = total > 0 ? leading / total : (flexLeading ? 1.0 / count : 0);
    const double lengthShare = total > 0 ? middle / total : (flexLength ? 1.0 / count : 0);
    position += delta * leadingShare;
    length += delta * lengthShare;
}

} // namespace

Rect rectForContentMode(ContentMode mode, Size content, const Rect& bounds) {
    const double w = content.width, h = content.height;
    switch (mode) {
    case ContentMode::scaleToFill:
    case ContentMode::redraw:
        return bounds;
    case ContentMode::scaleAspectFit:
    case ContentMode::scaleAspectFill: {
        // Content with no area has no aspect ratio, and the divisions below would be by zero.
        if (w <= 0 || h <= 0) {
            return bounds;
        }
        const double sx = bounds.width() / w, sy = bounds.height() / h;
        // The smaller scale fits the whole content and the larger covers the bounds. Content of
        // 200 x 100 in bounds of 100 x 100 at the origin has scales 0.5 and 1: fit gives 100 x 50
        // at (0, 25), fill gives 200 x 100 at (-50, 0).
        const double s = mode == ContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        return {bounds.midX() - w * s / 2, bounds.midY() - h * s / 2, w * s, h * s};
    }
    // From here on the content keeps its own size, so it may reach beyond the bounds.
    case ContentMode::center:
        return {bounds.midX() - w / 2, bounds.midY() - h / 2, w, h};
    case ContentMode::top:
        return {bounds.midX() - w / 2, bounds.minY(), w, h};
    case ContentMode::bottom:
        return {bounds.midX() - w / 2, bounds.maxY() - h, w, h};
    case ContentMode::left:
        return {bounds.minX(), bounds.midY() - h / 2, w, h};
    case ContentMode::right:
        return {bounds.maxX() - w, bounds.midY() - h / 2, w, h};
    case ContentMode::topLeft:
        return {bounds.minX(), bounds.minY(), w, h};
    case ContentMode::topRight:
        return {bounds.maxX() - w, bounds.minY(), w, h};
    case ContentMode::bottomLeft:
        return {bounds.minX(), bounds.maxY() - h, w, h};
    case ContentMode::bottomRight:
        return {bounds.maxX() - w, bounds.maxY() - h, w, h};
    }
    return bounds;
}

// No pass is requested here. needsLayout_ starts out true, and adding the view to a superview
// queues that superview, whose layout walk reaches this one.
View::View(const Rect& frame) : frame_(frame), layer_(std::make_shared<Layer>()) {}

// Subviews and recognizers may be shared with other owners and outlive this view, so their raw
// pointers back to it are cleared. No hierarchy hooks run.
View::~View() {
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
    }
    for (auto& recognizer : recognizers_) {
        recognizer->detachFromView();
    }
}

// ---- Geometry

void View::setFrame(const Rect& frame) {
    if (frame == frame_) {
        return;
    }
    Display::setNeedsDisplay();
    // Read before applyFrame(), because presentationFrame() mixes towards frame_ and would
    // otherwise answer with the new target.
    const Rect drawn = presentationFrame();
    applyFrame(frame);
    animatableChanged(detail::AnimatedProperty::frame, drawn);
}

void View::setBounds(const Rect& bounds) {
    if (bounds.origin != boundsOrigin_) {
        Display::setNeedsDisplay();
    }
    // The origin takes effect at once, outside any animation; only the size change goes through
    // setFrame(). A frame of (10, 10, 100, 50) given bounds of 60 x 30 keeps its centre (60, 35)
    // and becomes (30, 20, 60, 30).
    boundsOrigin_ = bounds.origin;
    const Point c = center();
    setFrame({c.x - bounds.width() / 2, c.y - bounds.height() / 2, bounds.width(), bounds.height()});
}

void View::setBoundsOrigin(Point origin) {
    if (origin != boundsOrigin_) {
        boundsOrigin_ = origin;
        Display::setNeedsDisplay();
    }
}

void View::setCenter(Point center) {
    setFrame(
        {center.x - frame_.width() / 2, center.y - frame_.height() / 2, frame_.width(), frame_.height()});
}

void View::applyFrame(const Rect& frame) {
    const Size oldSize = frame_.size;
    // Must be set before resizeSubviews(), since the subviews read their superview's new size from
    // frame_. A plain move leaves them alone, as their frames are relative to this view.
    frame_ = frame;
    if (oldSize != frame.size) {
        if (autoresizesSubviews_) {
            resizeSubviews(oldSize);
        }
        setNeedsLayout();
    }
}

void View::resizeSubviews(Size oldSize) {
    // Walks a copy, which keeps the subviews alive and the loop valid if the list changes
    // meanwhile.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        sub->resizeWithOldSuperviewSize(oldSize);
    }
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
    if (superview_ == nullptr || autoresizingMask_ == AutoresizingMask::none) {
        return;
    }
    const Size newSize = superview_->frame_.size;
    Rect f = frame_;
    using M = AutoresizingMask;
    const M m = autoresizingMask_;
    autoresizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width, hasFlag(m, M::flexibleLeftMargin),
                   hasFlag(m, M::flexibleWidth), hasFlag(m, M::flexibleRightMargin));
    autoresizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height,
                   hasFlag(m, M::flexibleTopMargin), hasFlag(m, M::flexibleHeight),
                   hasFlag(m, M::flexibleBottomMargin));
    // Going through setFrame() passes the resize on to this view's own subviews and reports it to
    // the animator like any other frame change.
    setFrame(f);
}

Rect View::presentationFrame() const {
    auto it = animations_.find(detail::AnimatedProperty::frame);
    if (it == animations_.end()) {
        return frame_;
    }
    const double t = it->second.group->progress(core::RunLoop::main().now());
    const Rect& from = std::get<Rect>(it->second.from);
    // The target is the live model value. From 0 to 100 at progress 0.25 this gives 25.
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(from.x(), frame_.x()), mix(from.y(), frame_.y()), mix(from.width(), frame_.width()),
            mix(from.height(), frame_.height())};
}

double View::presentationAlpha() const {
    auto it = animations_.find(detail::AnimatedProperty::alpha);
    if (it == animations_.end()) {
        return alpha();
    }
    const double t = it->second.group->progress(core::RunLoop::main().now());
    const double from = std::get<double>(it->second.from);
    return from + (alpha() - from) * t;
}

Color View::presentationBackgroundColor() const {
    auto it = animations_.find(detail::AnimatedProperty::backgroundColor);
    if (it == animations_.end()) {
        return backgroundColor();
    }
    const double t = it->second.group->progress(core::RunLoop::main().now());
    return std::get<Color>(it->second.from).interpolate(backgroundColor(), t);
}

void View::removeAllAnimations() {
    // The keys are copied first so that animations_ can change while the loop below runs.
    std::vector<detail::AnimatedProperty> running;
    for (const auto& entry : animations_) {
        running.push_back(entry.first);
    }
    for (const auto property : running) {
        switch (property) {
        case detail::AnimatedProperty::frame:
            // Passing the model value as the one drawn before makes start and end the same, which
            // leaves nothing to animate.
            animatableChanged(property, frame_);
            break;
        case detail::AnimatedProperty::alpha:
            animatableChanged(property, alpha());
            break;
        case detail::AnimatedProperty::backgroundColor:
            animatableChanged(property, backgroundColor());
            break;
        }
    }
}

void View::animatableChanged(detail::AnimatedProperty property, const detail::AnimatedValue& drawnBefore) {
    detail::ViewAnimator::propertyChanged(*this, property, drawnBefore);
}

// ---- Hierarchy

bool View::isDescendantOfView(const View* view) const {
    // The walk starts at the view itself, so a view counts as its own descendant. insertSubview()
    // relies on this to refuse adding a view to itself.
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

const View* View::root() const {
    const View* v = this;
    while (v->superview_ != nullptr) {
        v = v->superview_;
    }
    return v;
}

// The window is not stored but found by climbing, so the answer changes as soon as a superview
// pointer does. A root that is not a Window gives nullptr.
Window* View::window() const { return const_cast<Window*>(dynamic_cast<const Window*>(root())); }

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    // Inserting this view or one of its ancestors would close a loop in the tree. Debug builds
    // stop here; with asserts off the call does nothing.
    assert(view && !isDescendantOfView(view.get()));
    if (!view || isDescendantOfView(view.get())) {
        return;
    }
    // Holds the view while it is in no list, between the erase and the insert.
    auto keep = view;
    Display::setNeedsDisplay();
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const auto from = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The index refers to the list before removal. Moving A to index 2 in A, B, C leaves B, C
        // and lowers the index to 1, giving B, A, C. This path only reorders, so it runs no hooks
        // and asks for no layout.
        if (index > from) {
            --index;
        }
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
        return;
    }
    // Both windows are read before the tree changes. A move within one window skips the window
    // hooks, so a first responder inside the moved view keeps its place.
    Window* oldWindow = view->window();
    Window* newWindow = window();
    view->willMoveToSuperview(this);
    if (oldWindow != newWindow) {
        view->notifyWillMoveToWindow(newWindow);
    }
    if (View* old = view->superview_) {
        old->willRemoveSubview(view.get());
        old->subviews_.erase(std::find(old->subviews_.begin(), old->subviews_.end(), view));
    }
    // Clamped only now, because the hooks above may have changed the number of subviews.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    // Set before the notifications below, so that window() and superview() answer with the new
    // place in the hooks.
    view->superview_ = this;
    if (oldWindow != newWindow) {
        view->notifyDidMoveToWindow();
    }
    view->didMoveToSuperview();
    didAddSubview(view.get());
    setNeedsLayout();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (parent == nullptr) {
        return;
    }
    auto it = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const auto& v) { return v.get() == this; });
    assert(it != parent->subviews_.end());
    // The superview may hold the last reference, and this method goes on using the view after the
    // erase.
    std::shared_ptr<View> keep = *it;
    Display::setNeedsDisplay();
    // Read while the view is still attached; once superview_ is cleared the old window can't be
    // reached from here.
    Window* oldWindow = window();
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (oldWindow != nullptr) {
        notifyWillMoveToWindow(nullptr);
    }
    // Searched again because the hooks may have changed the list and made the earlier iterator
    // invalid.
    parent->subviews_.erase(std::find(parent->subviews_.begin(), parent->subviews_.end(), keep));
    superview_ = nullptr;
    if (oldWindow != nullptr) {
        notifyDidMoveToWindow();
    }
    didMoveToSuperview();
    parent->setNeedsLayout();
}

void View::bringSubviewToFront(const View* view) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& v) { return v.get() == view; });
    if (it != subviews_.end()) {
        // Rotating keeps the order of the others: bringing B forward in A, B, C, D gives A, C, D,
        // B. A view that is not a subview changes nothing.
        std::rotate(it, it + 1, subviews_.end());
        Display::setNeedsDisplay();
    }
}

void View::sendSubviewToBack(const View* view) {
    auto it =
        std::find_if(subviews_.begin(), subviews_.end(), [view](const auto& v) { return v.get() == view; });
    if (it != subviews_.end()) {
        std::rotate(subviews_.begin(), it, it + 1);
        Display::setNeedsDisplay();
    }
}

// Searches depth first, this view before its subviews and lower subviews before higher ones. Tags
// start at 0, so a search for 0 stops at the first view left untagged.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) {
        return this;
    }
    for (auto& sub : subviews_) {
        if (View* found = sub->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

void View::notifyWillMoveToWindow(Window* newWindow) {
    // Runs before the superview pointer changes, while window() still answers with the old window.
    // The recursion below repeats the check for each view in the subtree.
    if (Window* old = window(); old != nullptr && old != newWindow && isFirstResponder()) {
        old->changeFirstResponder(nullptr);
    }
    willMoveToWindow(newWindow);
    if (viewController_ != nullptr) {
        viewController_->rootViewWillMoveToWindow(newWindow);
    }
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        sub->notifyWillMoveToWindow(newWindow);
    }
}

// Called once the superview pointer is updated, so window() already gives the new answer. The view
// hears first, then its controller, then the subviews.
void View::notifyDidMoveToWindow() {
    didMoveToWindow();
    if (viewController_ != nullptr) {
        viewController_->rootViewDidMoveToWindow();
    }
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        sub->notifyDidMoveToWindow();
    }
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

// ---- Look

bool View::isHidden() const { return layer_->isHidden(); }
void View::setHidden(bool hidden) { layer_->setHidden(hidden); }

double View::alpha() const { return layer_->opacity(); }

void View::setAlpha(double alpha) {
    // Read before the layer changes, since the presentation value mixes towards the layer's
    // opacity.
    const double drawn = presentationAlpha();
    layer_->setOpacity(alpha);
    animatableChanged(detail::AnimatedProperty::alpha, drawn);
}

const Color& View::backgroundColor() const { return layer_->backgroundColor(); }

void View::setBackgroundColor(const Color& color) {
    const Color drawn = presentationBackgroundColor();
    layer_->setBackgroundColor(color);
    animatableChanged(detail::AnimatedProperty::backgroundColor, drawn);
}

bool View::clipsToBounds() const { return layer_->masksToBounds(); }
void View::setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }

// ---- Layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    auto self = weak_from_this();
    // No shared owner exists during construction, so there is nothing to queue. The flag stays
    // set, and a later walk from a superview picks the view up.
    if (self.expired()) {
        return;
    }
    LayoutQueue& queue = layoutQueue();
    queue.pending.push_back(std::move(self));
    if (!queue.posted) {
        queue.posted = true;
        auto token = std::make_shared<PassToken>(PassToken{queue.generation});
        core::RunLoop::main().post([token] { runLayoutPass(); });
    }
}

void View::layoutIfNeeded() {
    // Keeps the view alive if a hook or layoutSubviews() drops its last other reference.
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // Cleared before the hooks run, so a request made during this layout survives for a later
        // pass.
        needsLayout_ = false;
        ViewController* controller = viewController_;
        if (controller != nullptr) {
            controller->viewWillLayoutSubviews();
        }
        layoutSubviews();
        // The controller may be detached or replaced during layoutSubviews(), so it is called
        // again only if it is still this view's controller.
        if (controller != nullptr && viewController_ == controller) {
            controller->viewDidLayoutSubviews();
        }
    }
    // Goes down even when this view had nothing to lay out, since a subview may have asked by
    // itself. Subviews resized just above are flagged and laid out in the same walk.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
        sub->layoutIfNeeded();
    }
}

void View::layoutSubviews() {}

Size View::sizeThatFits(Size) const { return frame_.size; }

void View::sizeToFit() {
    const Size size = sizeThatFits(frame_.size);
    setFrame({frame_.origin, size});
}

// ---- Drawing

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::setNeedsDisplay() { Display::setNeedsDisplay(); }

void View::drawHierarchy(GraphicsContext& ctx, const Rect& frame) {
    if (layer_->isHidden()) {
        return;
    }
    auto keep = weak_from_this().lock();
    // Asking for one more frame at each drawing keeps the animation moving until it ends. A hidden
    // view returned above, so neither it nor its subviews ask for frames here.
    if (isAnimating()) {
        Display::requestNextFrame();
    }
    // The frame comes from the caller, so the same code draws a subview in place or a whole view
    // at the origin.
    Layer::Box box{frame, boundsOrigin_, presentationAlpha(), presentationBackgroundColor()};
    layer_->render(
        ctx, box, [&] { drawRect(ctx, bounds()); },
        [&] {
            for (const auto& sub : std::vector<std::shared_ptr<View>>(subviews_)) {
                sub->drawHierarchy(ctx, sub->presentationFrame());
            }
        });
}

void View::renderInContext(GraphicsContext& ctx) {
    const Rect drawn = presentationFrame();
    drawHierarchy(ctx, {0, 0, drawn.width(), drawn.height()});
}

std::shared_ptr<Image> View::snapshotImage(double scale) {
    // Drawing doesn't lay anything out, so pending layout has to be settled first.
    layoutIfNeeded();
    BitmapContext bitmap(frame_.size, scale > 0 ? scale : Screen::mainScreen().scale());
    renderInContext(bitmap.context());
    return bitmap.image();
}

// ---- Touches

bool View::pointInside(Point point, const Event*) const { return bounds().contains(point); }

View* View::hitTest(Point point, const Event* event) {
    // Alpha is the model value, so a view fading in from 0 to 1 takes touches from the start. The
    // bounds check comes before the subviews, so a subview reaching outside this view can't be hit
    // there, even where it is drawn.
    if (isHidden() || !userInteractionEnabled_ || alpha() < 0.01 || !pointInside(point, event)) {
        return nullptr;
    }
    // Later subviews lie on top, so the list is searched from its end.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View& sub = **it;
        // Subtracts the subview's place and adds its bounds origin: (50, 50) over a subview framed
        // at (20, 30) with bounds origin (0, 100) becomes (30, 120).
        const Point inSub{point.x - sub.frame_.x() + sub.boundsOrigin_.x,
                          point.y - sub.frame_.y() + sub.boundsOrigin_.y};
        if (View* hit = sub.hitTest(inSub, event)) {
            return hit;
        }
    }
    return this;
}

Point View::toRoot(Point p) const {
    // Stops at the root without applying the root's own frame, so the result is in the root's
    // bounds.
    for (const View* v = this; v->superview_ != nullptr; v = v->superview_) {
        p = {p.x - v->boundsOrigin_.x + v->frame_.x(), p.y - v->boundsOrigin_.y + v->frame_.y()};
    }
    return p;
}

Point View::fromRoot(Point p) const {
    if (superview_ == nullptr) {
        return p;
    }
    // The inverse of toRoot(): the superviews convert first, from the root down, and then this
    // view's own step is applied.
    p = superview_->fromRoot(p);
    return {p.x - frame_.x() + boundsOrigin_.x, p.y - frame_.y() + boundsOrigin_.y};
}

Point View::convertPointToView(Point point, const View* view) const {
    // The root's bounds are the common ground, so both views have to hang from the same root for
    // the result to mean anything.
    const Point inRoot = toRoot(point);
    return view != nullptr ? view->fromRoot(inRoot) : inRoot;
}

Point View::convertPointFromView(Point point, const View* view) const {
    const Point inRoot = view != nullptr ? view->toRoot(point) : point;
    return fromRoot(inRoot);
}

Rect View::convertRectToView(const Rect& rect, const View* view) const {
    // Conversion only shifts points and never scales, so the size carries over.
    return {convertPointToView(rect.origin, view), rect.size};
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const {
    return {convertPointFromView(rect.origin, view), rect.size};
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer || recognizer->view() == this) {
        return;
    }
    // Taken off its old view first, so a recognizer is listed by one view at a time.
    if (View* old = recognizer->view()) {
        old->removeGestureRecognizer(recognizer);
    }
    recognizers_.push_back(recognizer);
    recognizer->attachToView(this);
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) {
        return;
    }
    // The argument may refer to the list element being erased, so a copy holds the recognizer for
    // the detach call.
    auto keep = *it;
    recognizers_.erase(it);
    keep->detachFromView();
}

Responder* View::nextResponder() const {
    // A controller comes ahead of the superview in the responder chain.
    if (viewController_ != nullptr) {
        return viewController_;
    }
    return superview_;
}

// ---- First responder

bool View::becomeFirstResponder() {
    if (isFirstResponder()) {
        return true;
    }
    Window* w = window();
    if (w == nullptr || !canBecomeFirstResponder()) {
        return false;
    }
    // A refusal by the current first responder leaves everything as it was.
    if (View* current = w->firstResponder(); current != nullptr && !current->canResignFirstResponder()) {
        return false;
    }
    w->changeFirstResponder(this);
    // Asked again instead of assumed, since the change may call code that passes the place on.
    return isFirstResponder();
}

bool View::resignFirstResponder() {
    // A view that is not first has nothing to give up, which counts as success.
    if (!isFirstResponder()) {
        return true;
    }
    if (!canResignFirstResponder()) {
        return false;
    }
    // The isFirstResponder() check above has already established that there is a window.
    window()->changeFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const {
    Window* w = window();
    return w != nullptr && w->firstResponder() == this;
}

// ---- Animations

void View::animateWithDuration(double duration, double delay, AnimationOptions options,
                               const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    detail::ViewAnimator::run(duration, delay, options, animations, std::move(completion));
}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool)> completion) {
    detail::ViewAnimator::run(duration, 0, AnimationOptions::none, animations, std::move(completion));
}

} // namespace ui
