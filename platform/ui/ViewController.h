#pragma once

// A view controller: manages one view, made on first use (loadView, then viewDidLoad), and
// hears when it appears and disappears and when it is laid out. Controllers contain children:
// the parent holds its children strongly; a child's parent pointer is cleared when it is removed.
// Appearance follows the view: when a controller's view enters a window the controller gets
// viewWillAppear and viewDidAppear (a parent before its children), when it leaves viewWillDisappear
// and viewDidDisappear; a container's transition calls them around its animation instead. A
// controller whose appearance changes passes the change on to the children whose views lie in its
// view at that moment, each time after its own viewWillAppear or viewDidAppear (and the
// disappearing pair). Each controller has a navigation item (what a navigation bar shows for it)
// and a tab bar item, both titled with its title. A controller can present another modally: the
// presented view slides up over the window in kPresentationDuration, and the presenting controller
// (the root of the caller's parents) then leaves the window until the dismissal brings it back;
// touches are dropped while either slide runs. Made with std::make_shared or a create function.
// Main thread only.

#include "ui/Geometry.h"
#include "ui/Responder.h"
#include "ui/ViewAnimation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class View;
class Window;

enum class InterfaceOrientation {
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeRight = 3,
    landscapeLeft = 4
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
  public:
    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // ---- The view
    // Loads the view on first use.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);

    const std::string& title() const { return title_; }
    // Also the title of the navigation item and of the tab bar item.
    void setTitle(std::string title);

    // ---- What the bars show for the controller (made on first use, titled with its title)
    const std::shared_ptr<NavigationItem>& navigationItem();
    // A navigation controller answers its root's.
    virtual const std::shared_ptr<TabBarItem>& tabBarItem();
    // Whether a tab bar hides while the controller is pushed above the root of a navigation
    // controller inside a tab bar controller.
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
    // The nearest navigation (tab bar) controller among the controller and its parents, or nullptr.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // ---- Modal presentation
    static constexpr double kPresentationDuration = 0.4;
    // Presents the controller over the window of this controller's root parent (the presenting
    // controller), animated or at once; the completion runs when it is shown. Does nothing (the
    // completion is not called) while the presenting controller presents another or is in a
    // transition of its presentation, or for a controller that is presented, has a parent or is
    // this one. Without a window the presentation is only recorded.
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses what the root of this controller's parents presents, or, when it presents nothing,
    // that root itself (so a controller inside a presented one may call it); the presenting view
    // returns with its appearance calls. Does nothing without a presentation.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }

    // ---- Life-cycle hooks; the base versions do nothing
    // Makes the view: a plain view with the application frame (the screen below a shown status
    // bar), flexible in width and height; the window or a container sizes it.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}
    bool isAppearing() const { return appearance_ == Appearance::appearing; }
    bool hasAppeared() const { return appearance_ == Appearance::appeared; }

    // ---- Containment
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Tells the child willMoveToParentViewController(this) and adds it (taking it from a former
    // parent); the caller adds its view and then tells it didMoveToParentViewController(this).
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Takes the controller from its parent and tells it didMoveToParentViewController(nullptr).
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    // Between two children: puts to's view where from's view is (just above it in the same
    // superview), runs the animation block over the duration and then takes from's view out and
    // calls the completion, on the main run loop after this call has returned (also for a
    // duration of 0). Both controllers get their appearance calls when this view is in a window.
    // Controllers that are not both children of this one, or a from view outside any view,
    // change nothing; the completion then receives false.
    void transitionFromViewController(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, double duration,
                                      AnimationOptions options, const std::function<void()>& animations,
                                      std::function<void(bool)> completion);
    // For containers that move children's views themselves: brackets one appearance change, during
    // which the view's window moves do not call the appearance hooks.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // ---- Rotation and layout settings
    // Portrait only by default.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
    // Whether controllers answer edgesForExtendedLayout: only on iOS 7 and later.
    static bool answersEdgesForExtendedLayout();
    RectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(RectEdge edges) { edgesForExtendedLayout_ = edges; }

    Responder* nextResponder() const override;

  protected:
    // Around passing an appearance change on to the children: after they have been told that
    // they will (dis)appear, and after they have been told that they did. Nothing by default.
    virtual void didForwardAppearanceBegin(bool /*isAppearing*/, bool /*animated*/) {}
    virtual void didForwardAppearanceEnd(bool /*isAppearing*/) {}

  private:
    friend class View;
    struct Presentation;
    enum class Appearance { disappeared, appearing, appeared, disappearing };

    void startAppearanceChange(bool isAppearing, bool animated);
    void finishAppearanceChange();
    void forwardAppearanceBegin(bool isAppearing, bool animated);
    void forwardAppearanceEnd(bool isAppearing);
    void rootViewWillMoveToWindow(Window* newWindow);
    void rootViewDidMoveToWindow();
    bool isViewInWindow() const;
    ViewController* rootParent();
    void finishPresentationTransition();
    void endPresentationOnDestruction();

    std::shared_ptr<View> view_;
    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool hidesBottomBarWhenPushed_ = false;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;       // cleared when the presentation ends
    std::shared_ptr<Presentation> presentation_; // while presenting, on the presenting controller
    std::vector<std::vector<std::weak_ptr<ViewController>>> forwarded_; // per change passed on
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    Appearance appearance_ = Appearance::disappeared;
    bool appearanceAnimated_ = false;
    int explicitAppearance_ = 0;
    RectEdge edgesForExtendedLayout_ = RectEdge::all;
};

} // namespace ui
