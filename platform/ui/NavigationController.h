#pragma once

// A navigation controller: a stack of view controllers under a navigation bar, the top one shown.
// Its view holds one content view with the screens' views and, above it, the bar (so views that
// others add to the controller's view later lie above both). The bar shows the stack's
// navigation items; its back button pops. Pushing and popping run a kTransitionDuration slide on
// the main run loop's clock, or happen at once; a push or pop while one runs first finishes the
// running one, and touches are dropped while one runs. The root cannot be popped. The top
// screen's view fills the area below the bar when the bar is opaque (or hidden: the whole view)
// or the screen's edgesForExtendedLayout leaves out the top, else (iOS 7 on) the whole view; it is
// sized before its viewWillAppear, again when the bar's translucency changes, and in the
// controller's view's layout pass (the controller's own viewDidLayoutSubviews does nothing).
//
// The delegate (held weakly; the controller may be its own) hears will-show and did-show for every
// change of the top screen, and for the top screen when the controller first appears; never while
// the top stays the same. For the screen S coming in: S's viewWillAppear, will-show, the slide,
// S's viewDidAppear, did-show; at will-show the stack already holds a pushed S and no longer holds a
// popped screen. A stack whose view is in no window changes and tells its delegate without
// appearance calls. A popped controller leaves its parent at once. Main thread only.

#include "ui/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class NavigationBar;
class NavigationController;

class NavigationControllerDelegate {
  public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& /*navigationController*/,
                                        ViewController& /*viewController*/, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController& /*navigationController*/,
                                       ViewController& /*viewController*/, bool /*animated*/) {}
};

class NavigationController : public ViewController {
  public:
    static constexpr double kTransitionDuration = 0.35;

    // A stack with the root (none: an empty stack).
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    // ---- The stack
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    // A new stack (controllers listed twice or already elsewhere count once, nullptr is left out);
    // a new top is shown as by a push (a pop when it was in the stack before).
    virtual void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                                    bool animated = false);
    std::shared_ptr<ViewController> topViewController() const;
    // The top controller, or what it (or the root of its parents) presents.
    ViewController* visibleViewController() const;
    // Pushes a controller that is in no stack and has no parent (else nothing happens).
    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // The popped controller; nullptr (nothing happens) when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The controllers popped above the one named (none when it is not in the stack or on top).
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller,
                                                                             bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    // A push or pop is running.
    bool isTransitioning() const { return static_cast<bool>(finishTransition_); }

    // ---- The bar and the views
    // Made with the controller (320 x 44), shown in its view.
    const std::shared_ptr<NavigationBar>& navigationBar() const { return navigationBar_; }
    bool isNavigationBarHidden() const;
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The view that holds the screens' views (made with the controller's view).
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Where the screen's view lies in the content view.
    Rect frameForViewController(const ViewController& controller) const;
    // Places the bar, the content view and the top screen's view; runs in every layout pass of
    // the controller's view.
    virtual void layoutNavigationViews();

    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // The root's tab bar item (the controller's own while the stack is empty).
    const std::shared_ptr<TabBarItem>& tabBarItem() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Does nothing: the bar and the content are laid out in the view's own layout pass.
    void viewDidLayoutSubviews() override {}

  protected:
    void didForwardAppearanceBegin(bool isAppearing, bool animated) override;
    void didForwardAppearanceEnd(bool isAppearing) override;

  private:
    enum class Direction { push, pop };

    void finishRunningTransition();
    void updateBarItems(bool animated);
    void adopt(const std::shared_ptr<ViewController>& controller);
    void release(const std::shared_ptr<ViewController>& controller);
    // Shows the new top after the stack changed, in place of the old one.
    void showTop(const std::shared_ptr<ViewController>& from, Direction direction, bool animated);
    void tellWillShow(ViewController& controller, bool animated);
    void tellDidShow(ViewController& controller, bool animated);
    bool isShownInWindow() const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> navigationBar_;
    std::shared_ptr<View> contentView_;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    std::weak_ptr<ViewController> shown_;           // the last one the delegate heard will-show of
    std::weak_ptr<ViewController> awaitingDidShow_; // told will-show at the controller's appearance
    std::function<void()> finishTransition_;        // while a slide runs
    int transition_ = 0;                            // counts slides
};

} // namespace ui
