#pragma once

// A view controller: manages one view, made on first use (loadView, then viewDidLoad), and
// hears when it appears and disappears and when it is laid out. Controllers contain children:
// the parent holds its children strongly; a child's parent pointer is cleared when it is removed.
// Appearance follows the view: when a controller's view enters a window the controller gets
// viewWillAppear and viewDidAppear (a parent before its children), when it leaves viewWillDisappear
// and viewDidDisappear; a container's transition calls them around its animation instead. Made
// with std::make_shared or a create function. Main thread only.

#include "ui/Geometry.h"
#include "ui/Responder.h"
#include "ui/ViewAnimation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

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
    void setTitle(std::string title) { title_ = std::move(title); }

    // ---- Life-cycle hooks; the base versions do nothing
    // Makes the view: a plain view filling the main screen, flexible in width and height.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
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

  private:
    friend class View;
    enum class Appearance { disappeared, appearing, appeared, disappearing };

    void startAppearanceChange(bool isAppearing, bool animated);
    void finishAppearanceChange();
    void rootViewWillMoveToWindow(Window* newWindow);
    void rootViewDidMoveToWindow();
    bool isViewInWindow() const;

    std::shared_ptr<View> view_;
    std::string title_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    Appearance appearance_ = Appearance::disappeared;
    bool appearanceAnimated_ = false;
    int explicitAppearance_ = 0;
    RectEdge edgesForExtendedLayout_ = RectEdge::all;
};

} // namespace ui
