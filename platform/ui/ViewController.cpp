/*
 * Keeps a controller's view, its children and its appearance state in step. An appearance change
 * has a start and a finish, each calling the controller's own hook and then passing the change on
 * to children. The pair is driven by the view's window moves, or by beginAppearanceTransition and
 * endAppearanceTransition while explicitAppearance_ is above zero. transitionFromViewController
 * relies on that bracket to move two children's views without extra hook calls. Parent and view
 * back pointers are raw, so destruction and removal must clear them.
 */
#include "ui/ViewController.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/TabBarItem.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>
#include <utility>

namespace ui {

ViewController::~ViewController() {
    // The view and the children may be held elsewhere and outlive the controller, so their raw
    // pointers back are cleared. A view since given to another controller keeps its new owner.
    if (view_ && view_->viewController_ == this) {
        view_->viewController_ = nullptr;
    }
    for (auto& child : children_) {
        child->parent_ = nullptr;
    }
    endPresentationOnDestruction();
}

const std::shared_ptr<View>& ViewController::view() {
    if (!view_) {
        loadView();
        // An override of loadView that sets no view falls back to the plain one. An override must
        // call setView before it uses view(), or loading would recurse.
        if (!view_) {
            ViewController::loadView();
        }
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->viewController_ == this) {
        view_->viewController_ = nullptr;
    }
    view_ = std::move(view);
    if (view_) {
        view_->viewController_ = this;
    }
}

void ViewController::setTitle(std::string title) {
    title_ = std::move(title);
    // Items not made yet need no update, since they take title_ when they are created.
    if (navigationItem_) {
        navigationItem_->setTitle(title_);
    }
    if (tabBarItem_) {
        tabBarItem_->setTitle(title_);
    }
}

const std::shared_ptr<NavigationItem>& ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>(title_);
    }
    return navigationItem_;
}

const std::shared_ptr<TabBarItem>& ViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr);
    }
    return tabBarItem_;
}

NavigationController* ViewController::navigationController() const {
    // The walk starts at the controller itself, so a navigation controller returns itself.
    for (ViewController* c = const_cast<ViewController*>(this); c != nullptr; c = c->parent_) {
        if (auto* navigation = dynamic_cast<NavigationController*>(c)) {
            return navigation;
        }
    }
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* c = const_cast<ViewController*>(this); c != nullptr; c = c->parent_) {
        if (auto* tabs = dynamic_cast<TabBarController*>(c)) {
            return tabs;
        }
    }
    return nullptr;
}

void ViewController::loadView() {
    auto view = std::make_shared<View>(Screen::mainScreen().applicationFrame());
    view->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    setView(std::move(view));
}

// ---- Appearance

void ViewController::startAppearanceChange(bool isAppearing, bool animated) {
    // A start in the direction already under way or completed is ignored, so hooks are not
    // repeated. A reversal is accepted midway: appearing can turn to disappearing without
    // viewDidAppear. The state changes before the hook, so isAppearing() is already true inside
    // viewWillAppear.
    if (isAppearing && (appearance_ == Appearance::disappeared || appearance_ == Appearance::disappearing)) {
        appearance_ = Appearance::appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
        forwardAppearanceBegin(true, animated);
    } else if (!isAppearing &&
               (appearance_ == Appearance::appeared || appearance_ == Appearance::appearing)) {
        appearance_ = Appearance::disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
        forwardAppearanceBegin(false, animated);
    }
}

void ViewController::forwardAppearanceBegin(bool isAppearing, bool animated) {
    std::vector<std::weak_ptr<ViewController>> told;
    // Iterates over a copy because the hooks may add or remove children. A child whose view is not
    // loaded is passed over rather than made to load it.
    for (const auto& child : std::vector<std::shared_ptr<ViewController>>(children_)) {
        if (child->view_ && view_ && child->view_ != view_ && child->view_->isDescendantOfView(view_.get())) {
            child->beginAppearanceTransition(isAppearing, animated);
            told.push_back(child);
        }
    }
    // Remembers who was told, so that the matching end reaches the same children even if their
    // views have moved since.
    forwarded_.push_back(std::move(told));
    didForwardAppearanceBegin(isAppearing, animated);
}

void ViewController::forwardAppearanceEnd(bool isAppearing) {
    if (forwarded_.empty()) {
        return;
    }
    // Every change passed on since the last end ends now (an appearance taken back before it
    // finished included).
    const auto lists = std::exchange(forwarded_, {});
    // If an appearance was reversed before finishing, a child is in two lists with
    // explicitAppearance_ at 2. The first end brings it to 1 and calls viewDidDisappear; the
    // second brings it to 0 and finds the state settled, so it calls no hook.
    for (const auto& told : lists) {
        for (const auto& weak : told) {
            if (auto child = weak.lock()) {
                child->endAppearanceTransition();
            }
        }
    }
    didForwardAppearanceEnd(isAppearing);
}

void ViewController::finishAppearanceChange() {
    if (appearance_ == Appearance::appearing) {
        appearance_ = Appearance::appeared;
        viewDidAppear(appearanceAnimated_);
        forwardAppearanceEnd(true);
    } else if (appearance_ == Appearance::disappearing) {
        appearance_ = Appearance::disappeared;
        viewDidDisappear(appearanceAnimated_);
        forwardAppearanceEnd(false);
    }
}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    // A count rather than a flag, so brackets can nest. It must be raised before the view moves,
    // or the move itself would call the hooks.
    ++explicitAppearance_;
    startAppearanceChange(isAppearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (explicitAppearance_ > 0) {
        --explicitAppearance_;
    }
    finishAppearanceChange();
}

void ViewController::rootViewWillMoveToWindow(Window* newWindow) {
    if (explicitAppearance_ == 0) {
        // Moving straight from one window to another starts nothing, because the controller has
        // already appeared.
        startAppearanceChange(newWindow != nullptr, false);
    }
}

void ViewController::rootViewDidMoveToWindow() {
    if (explicitAppearance_ == 0) {
        finishAppearanceChange();
    }
}

bool ViewController::isViewInWindow() const { return view_ && view_->window() != nullptr; }

// ---- Containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this || child->parent_ == this) {
        return;
    }
    // The argument may refer to the element in the former parent's children_, which the removal
    // below erases.
    auto keep = child;
    if (child->parent_ != nullptr) {
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(this);
    children_.push_back(keep);
    child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = parent_;
    if (parent == nullptr) {
        return;
    }
    // The parent may hold the last reference; without this one the erase would destroy the
    // controller before its hook is called.
    auto keep = shared_from_this();
    auto& siblings = parent->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

void ViewController::transitionFromViewController(const std::shared_ptr<ViewController>& from,
                                                  const std::shared_ptr<ViewController>& to, double duration,
                                                  AnimationOptions options,
                                                  const std::function<void()>& animations,
                                                  std::function<void(bool)> completion) {
    auto fail = [&completion] {
        if (completion) {
            core::RunLoop::main().post([completion = std::move(completion)] { completion(false); });
        }
    };
    if (!from || !to || from == to || from->parent_ != this || to->parent_ != this) {
        fail();
        return;
    }
    std::shared_ptr<View> fromView = from->view();
    View* container = fromView->superview();
    if (container == nullptr) {
        fail();
        return;
    }
    std::shared_ptr<View> toView = to->view();
    // Read once, so that the begin calls here and the end calls after the animation match even if
    // this view leaves the window meanwhile.
    const bool visible = isViewInWindow();
    const bool animated = duration > 0;
    if (visible) {
        to->beginAppearanceTransition(true, animated);
        from->beginAppearanceTransition(false, animated);
    }
    const auto& siblings = container->subviews();
    // Found before the insertion shifts the list: with from's view at index 1, to's view goes in
    // at 2.
    const auto index =
        static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), fromView) - siblings.begin());
    container->insertSubview(toView, index + 1);
    View::animateWithDuration(
        duration, 0, options, animations,
        [from, to, fromView, visible, completion = std::move(completion)](bool finished) {
            // Taken out while from's bracket is still open, so leaving the window does not call
            // the hooks a second time.
            fromView->removeFromSuperview();
            if (visible) {
                to->endAppearanceTransition();
                from->endAppearanceTransition();
            }
            if (completion) {
                completion(finished);
            }
        });
}

// ---- Settings

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::portrait;
}

bool ViewController::answersEdgesForExtendedLayout() { return core::Platform::isIOS7OrLater(); }

// Asking for the next responder does not load the view; without one the chain ends here.
Responder* ViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

} // namespace ui
