/*
 * Keeps three things in step: the list of child controllers, the items in the bar and the one
 * child view placed under it. New children or a new selection update controllers_ and selected_
 * first; showSelected then swaps the views, given the former selection. Before the view is loaded
 * just this state changes, and loadView builds the view from it later. A navigation controller
 * reports its stack through navigationStackWillChange. The frame of the selected view depends on
 * tabBarHidden_, so that flag has to be brought up to date before a frame is computed.
 */
#include "ui/TabBarController.h"

#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/TabBarItem.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

namespace {

// The controller's own view: its layout pass places the bar and the selected view.
class TabBarView : public View {
  public:
    TabBarView(const Rect& frame, TabBarController* owner) : View(frame), owner_(owner) {}
    void layoutSubviews() override {
        if (owner_ != nullptr) {
            owner_->layoutTabViews();
        }
    }
    // Not owned. The view can be held elsewhere and outlive its controller, whose destructor
    // therefore clears this.
    TabBarController* owner_;
};

} // namespace

// The bar exists before the view does, so items and a selection can be set early; layoutTabViews
// later replaces this frame with one from the view's real bounds.
TabBarController::TabBarController()
    : tabBar_(std::make_shared<TabBar>(
          Rect{0, Screen::kHeight - TabBar::kHeight, Screen::kWidth, TabBar::kHeight})) {}

TabBarController::~TabBarController() {
    if (isViewLoaded()) {
        if (auto* view = dynamic_cast<TabBarView*>(this->view().get())) {
            view->owner_ = nullptr;
        }
    }
}

// Relies on selected_ being -1 or a valid index into controllers_, which the setters keep true.
ViewController* TabBarController::selectedViewController() const {
    return selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)].get() : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                          bool animated) {
    (void)animated;
    std::vector<std::shared_ptr<ViewController>> list;
    for (auto& c : controllers) {
        if (c && c.get() != this && std::find(list.begin(), list.end(), c) == list.end() &&
            (c->parentViewController() == nullptr || c->parentViewController() == this)) {
            list.push_back(std::move(c));
        }
    }
    // Holding the former selection here keeps it alive until showSelected has taken its view away,
    // even when it is no longer a child.
    std::shared_ptr<ViewController> previous =
        selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)] : nullptr;
    for (const auto& old : std::vector<std::shared_ptr<ViewController>>(controllers_)) {
        if (std::find(list.begin(), list.end(), old) == list.end()) {
            old->willMoveToParentViewController(nullptr);
            // The former selection's view stays for showSelected, which wraps its removal in the
            // appearance calls.
            if (old != previous && old->isViewLoaded()) {
                old->view()->removeFromSuperview();
            }
            old->removeFromParentViewController();
        }
    }
    for (const auto& c : list) {
        if (c->parentViewController() != this) {
            addChildViewController(c);
            c->didMoveToParentViewController(this);
        }
    }
    controllers_ = std::move(list);
    // The selection follows the controller, not the index: with B selected in {A, B}, the new list
    // {C, A, B} gives 2, while {C, A} gives 0.
    auto kept = std::find(controllers_.begin(), controllers_.end(), previous);
    selected_ = kept != controllers_.end() ? static_cast<int>(kept - controllers_.begin())
                                           : (controllers_.empty() ? -1 : 0);
    std::vector<std::shared_ptr<TabBarItem>> items;
    for (const auto& c : controllers_) {
        items.push_back(c->tabBarItem());
    }
    tabBar_->setItems(std::move(items));
    tabBar_->setSelectedIndex(selected_);
    showSelected(previous);
}

void TabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(controllers_.size()) || index == selected_) {
        return;
    }
    auto previous = selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)] : nullptr;
    selected_ = index;
    tabBar_->setSelectedIndex(index);
    showSelected(previous);
}

void TabBarController::setSelectedViewController(const ViewController* controller) {
    auto it = std::find_if(controllers_.begin(), controllers_.end(),
                           [controller](const auto& c) { return c.get() == controller; });
    if (it != controllers_.end()) {
        setSelectedIndex(static_cast<int>(it - controllers_.begin()));
    }
}

// Expects selected_ to be the new index already. Without a loaded view there is nothing to swap;
// loadView will show the selection.
void TabBarController::showSelected(const std::shared_ptr<ViewController>& previous) {
    auto next = selected_ >= 0 ? controllers_[static_cast<std::size_t>(selected_)] : nullptr;
    if (!isViewLoaded() || next == previous) {
        return;
    }
    const bool visible = view()->window() != nullptr;
    // Worked out before the swap, because the view's superview is different afterwards.
    const bool previousShown =
        previous && previous->isViewLoaded() && previous->view()->superview() == view().get();
    tabBarHidden_ = shouldHideTabBar();
    tabBar_->setHidden(tabBarHidden_);
    if (next) {
        next->view()->setFrame(frameForSelectedView()); // loaded before it hears it will appear
    }
    // Both controllers hear of the change before the views move and again after; off screen
    // neither is told.
    if (visible) {
        if (next) {
            next->beginAppearanceTransition(true, false);
        }
        if (previousShown) {
            previous->beginAppearanceTransition(false, false);
        }
    }
    if (next) {
        // Index 0 puts the view beneath the bar.
        view()->insertSubview(next->view(), 0);
    }
    if (previousShown) {
        previous->view()->removeFromSuperview();
    }
    if (visible) {
        if (next) {
            next->endAppearanceTransition();
        }
        if (previousShown) {
            previous->endAppearanceTransition();
        }
    }
}

bool TabBarController::shouldHideTabBar() const {
    auto* navigation = dynamic_cast<NavigationController*>(selectedViewController());
    if (navigation == nullptr) {
        return false;
    }
    const auto& stack = navigation->viewControllers();
    // The root's own flag does not count, and a flagged screen keeps the bar hidden for those
    // pushed above it: in {root, A, B} a flag on A still hides the bar under B.
    return std::any_of(stack.begin() + (stack.empty() ? 0 : 1), stack.end(),
                       [](const auto& c) { return c->hidesBottomBarWhenPushed(); });
}

Rect TabBarController::frameForSelectedView() const {
    const Rect bounds = const_cast<TabBarController*>(this)->view()->bounds();
    if (tabBarHidden_) {
        return bounds;
    }
    // A view 480 points high leaves 431 for the child; one lower than the bar leaves 0 rather than
    // a negative height.
    return {bounds.x(), bounds.y(), bounds.width(), std::max(0.0, bounds.height() - TabBar::kHeight)};
}

void TabBarController::navigationStackWillChange(NavigationController& navigation, bool slide) {
    if (!isViewLoaded() || selectedViewController() != &navigation) {
        return;
    }
    const bool hide = shouldHideTabBar();
    if (hide == tabBarHidden_) {
        return;
    }
    tabBarHidden_ = hide;
    navigation.view()->setFrame(frameForSelectedView());
    const Rect bounds = view()->bounds();
    const Rect resting{0, bounds.height() - TabBar::kHeight, bounds.width(), TabBar::kHeight};
    tabBar_->removeAllAnimations();
    if (!slide) {
        tabBar_->setFrame(resting);
        tabBar_->setHidden(hide);
        return;
    }
    // The bar moves with the screen below: out to the left as it is covered, back in as it returns.
    const Rect left = resting.offsetBy(-bounds.width() / 3, 0);
    // The bar has to be visible for a slide either way. With a width of 320 it travels between x =
    // 0 and about -107.
    tabBar_->setHidden(false);
    tabBar_->setFrame(hide ? resting : left);
    std::weak_ptr<View> weakBar = tabBar_;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    View::animateWithDuration(
        NavigationController::kTransitionDuration, 0, AnimationOptions::curveEaseInOut,
        [&] { tabBar_->setFrame(hide ? left : resting); },
        [weakSelf, weakBar, resting](bool) {
            // The flag is read at the end of the slide, not captured at its start, so a later
            // change decides whether the bar stays. The weak pointers let the controller go while
            // the slide runs.
            auto self = std::static_pointer_cast<TabBarController>(weakSelf.lock());
            auto bar = weakBar.lock();
            if (self && bar) {
                bar->setFrame(resting);
                bar->setHidden(self->tabBarHidden_);
            }
        });
}

void TabBarController::layoutTabViews() {
    if (!isViewLoaded()) {
        return;
    }
    const Rect bounds = view()->bounds();
    // During a slide the animation owns the bar's frame, and a layout pass must not overwrite it.
    if (!tabBar_->isAnimating()) {
        tabBar_->setFrame({0, bounds.height() - TabBar::kHeight, bounds.width(), TabBar::kHeight});
    }
    if (auto* selected = selectedViewController();
        selected && selected->isViewLoaded() && selected->view()->superview() == view().get()) {
        selected->view()->setFrame(frameForSelectedView());
    }
}

void TabBarController::loadView() {
    auto view = std::make_shared<TabBarView>(Screen::mainScreen().applicationFrame(), this);
    view->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    view->addSubview(tabBar_);
    setView(view);
    // The bar is owned by the controller and holds this handler, so a strong pointer would make a
    // cycle. It cannot be set in the constructor, where weak_from_this is still empty.
    std::weak_ptr<ViewController> weak = weak_from_this();
    tabBar_->setSelectionHandler([weak](int index) {
        if (auto self = std::static_pointer_cast<TabBarController>(weak.lock())) {
            self->setSelectedIndex(index);
        }
    });
    tabBarHidden_ = shouldHideTabBar();
    tabBar_->setHidden(tabBarHidden_);
    layoutTabViews();
    if (auto* selected = selectedViewController()) {
        selected->view()->setFrame(frameForSelectedView());
        view->insertSubview(selected->view(), 0);
    }
}

} // namespace ui
