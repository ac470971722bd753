/*
 * Keeps a stack of child view controllers and makes the views, the bar's items and the delegate
 * follow it. A push, pop or replacement ends a running slide, updates stack_ and the parent links,
 * refreshes the bar and then calls showTop, which swaps the screens. showTop stores the second
 * half of its work in finishTransition_; that closure runs at once, when the slide completes, or
 * early through finishRunningTransition. The appearance hooks announce a top screen that no stack
 * change has announced. Layout goes through frameForViewController, and layoutNavigationViews
 * leaves the screen alone while a slide moves it.
 */
#include "ui/NavigationController.h"

#include "core/Platform.h"
#include "ui/Application.h"
#include "ui/NavigationBar.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>
#include <utility>

namespace ui {

namespace {

// The controller's own view: its layout pass lays out the bar and the screens.
class NavigationView : public View {
  public:
    NavigationView(const Rect& frame, NavigationController* owner) : View(frame), owner_(owner) {}
    void layoutSubviews() override {
        if (owner_ != nullptr) {
            owner_->layoutNavigationViews();
        }
    }
    // Not owned; the controller's destructor clears it, because the view can be held longer than
    // the controller lives.
    NavigationController* owner_;
};

// RectEdge is used as a bit set, so the top is masked out; comparing for equality would miss the
// top combined with other edges.
bool includesTop(RectEdge edges) {
    return (static_cast<unsigned>(edges) & static_cast<unsigned>(RectEdge::top)) != 0;
}

// Where the bar sits: under a shown status bar from iOS 7 on, at the top before.
double barY() {
    return core::Platform::isIOS7OrLater() ? Application::sharedApplication().statusBarFrame().height() : 0;
}

template <class List, class Item> bool contains(const List& list, const Item& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : navigationBar_(std::make_shared<NavigationBar>(Rect{0, 0, Screen::kWidth, NavigationBar::kHeight})) {
    // A root that already has a parent is left out, and the stack stays empty. showTop is not
    // needed here, since loadView puts the top screen in.
    if (root && root.get() != this && root->parentViewController() == nullptr) {
        adopt(root);
        stack_.push_back(root);
        root->didMoveToParentViewController(this);
    }
    updateBarItems(false);
}

NavigationController::~NavigationController() {
    // showTop turned interaction events off for the slide and its closure will not run any more,
    // so the matching end call is made here; without it touches would stay off for the whole
    // application.
    if (finishTransition_) {
        Application::sharedApplication().endIgnoringInteractionEvents(); // a slide that never ends
    }
    if (isViewLoaded()) {
        if (auto* view = dynamic_cast<NavigationView*>(this->view().get())) {
            view->owner_ = nullptr;
        }
    }
    // The bar is handed out by navigationBar() and can outlive the controller, so it gives up its
    // handlers.
    navigationBar_->setBackButtonHandler({});
    navigationBar_->setTranslucencyHandler({});
}

// ---- The stack

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return stack_.empty() ? nullptr : stack_.back();
}

ViewController* NavigationController::visibleViewController() const {
    if (ViewController* presented = presentedViewController()) {
        return presented;
    }
    return stack_.empty() ? nullptr : stack_.back().get();
}

// Only links the child; the callers send didMoveToParentViewController themselves once the stack
// holds it.
void NavigationController::adopt(const std::shared_ptr<ViewController>& controller) {
    addChildViewController(controller);
}

void NavigationController::release(const std::shared_ptr<ViewController>& controller) {
    controller->willMoveToParentViewController(nullptr);
    controller->removeFromParentViewController();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    // A controller already in this stack has a parent, so the parent test also stops a second push
    // of it.
    if (!controller || controller.get() == this || controller->parentViewController() != nullptr ||
        controller->presentingViewController() != nullptr) {
        return;
    }
    // The old slide must settle before the new one starts: its closure takes the outgoing view
    // away and sends the did-show still due.
    finishRunningTransition();
    auto from = topViewController();
    adopt(controller);
    stack_.push_back(controller);
    updateBarItems(animated);
    // The stack and the bar come first, because showTop reads the new top from stack_ and the
    // delegate may look at both. With a slide, didMoveToParentViewController follows its start,
    // not its end.
    showTop(from, Direction::push, animated);
    controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() < 2) {
        return nullptr;
    }
    finishRunningTransition();
    // Keeps the controller alive after release, for showTop to slide its view out and for the
    // caller to receive.
    auto popped = stack_.back();
    stack_.pop_back();
    release(popped);
    updateBarItems(animated);
    showTop(popped, Direction::pop, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(const ViewController* controller, bool animated) {
    auto it = std::find_if(stack_.begin(), stack_.end(),
                           [controller](const auto& c) { return c.get() == controller; });
    // With the stack A, B, C and A named, it + 1 points at B, so B and C are popped and returned
    // in that order. With C named nothing lies above it.
    if (it == stack_.end() || it + 1 == stack_.end()) {
        return {};
    }
    finishRunningTransition();
    auto from = topViewController();
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (const auto& c : popped) {
        release(c);
    }
    updateBarItems(animated);
    // One slide leads from the old top straight to the named screen, however many were popped
    // between them.
    showTop(from, Direction::pop, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (stack_.empty()) {
        return {};
    }
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                              bool animated) {
    finishRunningTransition();
    std::vector<std::shared_ptr<ViewController>> list;
    for (auto& c : controllers) {
        // A controller must be free or already a child of this one, and its first place in the
        // list counts: A, A, nullptr, B becomes A, B. The tests come before the move, which
        // empties c.
        if (c && c.get() != this && !contains(list, c) &&
            (c->parentViewController() == this || c->parentViewController() == nullptr) &&
            c->presentingViewController() == nullptr) {
            list.push_back(std::move(c));
        }
    }
    auto from = topViewController();
    // Decided while stack_ still holds the old list: from A, B, C to A, B is shown as a pop
    // because B was there, to A, D as a push.
    const bool topWasIn = !list.empty() && contains(stack_, list.back());
    // Walks a copy, since release calls into the controllers and the loop must hold even if stack_
    // changes meanwhile.
    for (const auto& old : std::vector<std::shared_ptr<ViewController>>(stack_)) {
        if (!contains(list, old)) {
            release(old);
        }
    }
    std::vector<std::shared_ptr<ViewController>> added;
    for (const auto& c : list) {
        // Controllers kept from the old stack are still children; only the new ones are adopted
        // and later told didMoveToParentViewController.
        if (c->parentViewController() != this) {
            adopt(c);
            added.push_back(c);
        }
    }
    stack_ = std::move(list);
    updateBarItems(animated);
    showTop(from, topWasIn ? Direction::pop : Direction::push, animated);
    for (const auto& c : added) {
        c->didMoveToParentViewController(this);
    }
}

void NavigationController::updateBarItems(bool animated) {
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (const auto& c : stack_) {
        items.push_back(c->navigationItem());
    }
    navigationBar_->setItems(std::move(items), animated);
}

// ---- Showing the top screen

bool NavigationController::isShownInWindow() const {
    return isViewLoaded() && const_cast<NavigationController*>(this)->view()->window() != nullptr;
}

void NavigationController::tellWillShow(ViewController& controller, bool animated) {
    // Recorded with or without a delegate, so that didForwardAppearanceBegin can tell an announced
    // top from a new one. A did-show still waiting from an earlier appearance is dropped.
    shown_ = controller.weak_from_this();
    awaitingDidShow_.reset();
    if (auto delegate = delegate_.lock()) {
        delegate->willShowViewController(*this, controller, animated);
    }
}

void NavigationController::tellDidShow(ViewController& controller, bool animated) {
    if (auto delegate = delegate_.lock()) {
        delegate->didShowViewController(*this, controller, animated);
    }
}

void NavigationController::showTop(const std::shared_ptr<ViewController>& from, Direction direction,
                                   bool animated) {
    auto to = topViewController();
    // A change below the top leaves the same top, and emptying an empty stack compares null with
    // null; neither shows anything.
    if (to == from) {
        return;
    }
    if (!isViewLoaded()) {
        if (to) {
            tellWillShow(*to, animated);
            tellDidShow(*to, animated);
        }
        return;
    }
    const bool visible = isShownInWindow();
    std::shared_ptr<View> fromView;
    if (from && from->isViewLoaded() && from->view()->superview() == contentView_.get()) {
        fromView = from->view();
    }
    // A slide needs two screens and a window. An emptied stack, or an old top whose view is not in
    // the content view, changes at once even when animated is true.
    const bool slide = animated && visible && fromView && to;
    if (auto* tabs = dynamic_cast<TabBarController*>(parentViewController())) {
        tabs->navigationStackWillChange(*this, slide);
    }
    std::shared_ptr<View> toView;
    if (to) {
        toView = to->view();
        toView->setFrame(frameForViewController(*to));
    }
    if (visible) {
        if (to) {
            to->beginAppearanceTransition(true, slide);
        }
        if (fromView) {
            from->beginAppearanceTransition(false, slide);
        }
    }
    if (to) {
        tellWillShow(*to, animated);
    }
    if (toView) {
        if (fromView) {
            // With the old view at index 0, a push inserts at 1, so the new screen covers it; a
            // pop inserts at 0, so the old one stays in front while it leaves.
            const auto& views = contentView_->subviews();
            const auto index =
                static_cast<std::size_t>(std::find(views.begin(), views.end(), fromView) - views.begin());
            contentView_->insertSubview(toView, direction == Direction::push ? index + 1 : index);
        } else {
            contentView_->addSubview(toView);
        }
    }
    const int number = ++transition_;
    // Holds both controllers and their views, so a popped screen lives at least until its slide
    // has ended.
    finishTransition_ = [this, from, to, fromView, toView, visible, slide, animated] {
        if (slide) {
            toView->removeAllAnimations();
            fromView->removeAllAnimations();
            Application::sharedApplication().endIgnoringInteractionEvents();
        }
        // A view that was moved to another parent during the slide stays there.
        if (fromView && fromView->superview() == contentView_.get()) {
            fromView->removeFromSuperview();
        }
        if (visible) {
            if (to) {
                to->endAppearanceTransition();
            }
            if (fromView) {
                from->endAppearanceTransition();
            }
        }
        if (to) {
            tellDidShow(*to, animated);
        }
    };
    if (!slide) {
        // Without a slide the stored closure runs right here, so both ways end with the same calls
        // in the same order.
        finishRunningTransition();
        return;
    }
    Application::sharedApplication().beginIgnoringInteractionEvents();
    const double width = contentView_->bounds().width();
    const Rect toFinal = toView->frame();
    const Rect fromFrame = fromView->frame();
    const bool push = direction == Direction::push;
    // At a width of 320 a push brings the new screen in from x = 320 while the old one drifts to
    // about -107; a pop runs the same path backwards.
    toView->setFrame(toFinal.offsetBy(push ? width : -width / 3, 0));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The animation block refers to locals of showTop and so must run within this call. The
    // completion comes later and holds only a weak pointer and the number.
    View::animateWithDuration(
        kTransitionDuration, 0, AnimationOptions::curveEaseInOut,
        [&] {
            toView->setFrame(toFinal);
            fromView->setFrame(fromFrame.offsetBy(push ? -width / 3 : width, 0));
        },
        [weak, number](bool) {
            auto self = std::static_pointer_cast<NavigationController>(weak.lock());
            // A late completion of slide 1 finds transition_ at 2 once another change has begun,
            // and must not cut that one short.
            if (self && self->transition_ == number) {
                self->finishRunningTransition();
            }
        });
}

void NavigationController::finishRunningTransition() {
    if (finishTransition_) {
        // The member is emptied before the call, so isTransitioning() is already false in the
        // callbacks, and a push made from did-show does not run the same closure again.
        auto finish = std::exchange(finishTransition_, {});
        finish();
    }
}

// ---- Appearance

void NavigationController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Must precede the layout, which skips the top screen while a slide runs.
    finishRunningTransition();
    layoutNavigationViews();
}

void NavigationController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Gives the screens of a running slide their closing appearance calls before the controller
    // itself goes.
    finishRunningTransition();
}

void NavigationController::didForwardAppearanceBegin(bool isAppearing, bool animated) {
    auto top = topViewController();
    // A top announced by an earlier stack change or appearance is not announced again, for
    // instance when the controller returns with the same screen.
    if (!isAppearing || !top || shown_.lock() == top) {
        return;
    }
    tellWillShow(*top, animated);
    // Set after tellWillShow, which clears it.
    awaitingDidShow_ = top;
}

void NavigationController::didForwardAppearanceEnd(bool isAppearing) {
    auto top = std::exchange(awaitingDidShow_, {}).lock();
    // The top may have changed since will-show; then this did-show is dropped, as showTop has sent
    // its own pair.
    if (isAppearing && top && top == topViewController()) {
        tellDidShow(*top, false);
    }
}

// ---- The bar and the views

void NavigationController::loadView() {
    auto view = std::make_shared<NavigationView>(Screen::mainScreen().applicationFrame(), this);
    view->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    contentView_ = std::make_shared<View>(view->bounds());
    contentView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    contentView_->setBackgroundColor(Color::clearColor());
    view->addSubview(contentView_);
    view->addSubview(navigationBar_);
    // The content view exists by now, and the view must be set before layoutNavigationViews, which
    // returns early without one.
    setView(view);

    // Weak, because the controller owns the bar and a strong capture would keep both alive for
    // good. The constructor could not do this, as weak_from_this() is still empty there.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationBar_->setBackButtonHandler([weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) {
            self->popViewControllerAnimated(true);
        }
    });
    navigationBar_->setTranslucencyHandler([weak] {
        if (auto self = std::static_pointer_cast<NavigationController>(weak.lock())) {
            self->layoutNavigationViews();
        }
    });
    layoutNavigationViews();
    if (auto top = topViewController()) {
        const auto& topView = top->view();
        // The layout above skipped this view because it was not yet in the content view, so it
        // gets its frame here.
        topView->setFrame(frameForViewController(*top));
        contentView_->addSubview(topView);
    }
}

const std::shared_ptr<TabBarItem>& NavigationController::tabBarItem() {
    // Taken from the root, not the top, so pushing leaves the tab's item as it is.
    return stack_.empty() ? ViewController::tabBarItem() : stack_.front()->tabBarItem();
}

bool NavigationController::isNavigationBarHidden() const { return navigationBar_->isHidden(); }

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
    (void)animated;
    navigationBar_->setHidden(hidden);
    // frameForViewController depends on whether the bar is hidden, so the top screen is sized
    // again.
    layoutNavigationViews();
}

Rect NavigationController::frameForViewController(const ViewController& controller) const {
    const Rect bounds = contentView_ ? contentView_->bounds() : Rect{};
    if (navigationBar_->isHidden()) {
        return bounds;
    }
    const bool extends = core::Platform::isIOS7OrLater() && navigationBar_->isTranslucent() &&
                         includesTop(controller.edgesForExtendedLayout());
    if (extends) {
        return bounds;
    }
    // With a 20-point status bar on iOS 7 and a 320 x 568 content view, the screen starts at y =
    // 64 and is 504 high; before iOS 7 it starts at 44. The height stops at zero when the content
    // is shorter than the bar's lower edge.
    const double top = barY() + NavigationBar::kHeight;
    return {bounds.x(), bounds.y() + top, bounds.width(), std::max(0.0, bounds.height() - top)};
}

void NavigationController::layoutNavigationViews() {
    if (!isViewLoaded()) {
        return;
    }
    const Rect bounds = view()->bounds();
    contentView_->setFrame(bounds);
    navigationBar_->setFrame({0, barY(), bounds.width(), NavigationBar::kHeight});
    // The slide is moving the screens' frames; setting one here would disturb it.
    if (isTransitioning()) {
        return;
    }
    auto top = topViewController();
    if (top && top->isViewLoaded() && top->view()->superview() == contentView_.get()) {
        top->view()->setFrame(frameForViewController(*top));
    }
}

} // namespace ui
