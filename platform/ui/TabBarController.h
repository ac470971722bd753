#pragma once

// A tab bar controller: a list of child controllers of which one, the selected one, shows its
// view above a tab bar along the bottom (the children's tab bar items, in order). A tap on an item
// selects its controller; each child keeps its own state (a navigation stack stays as it was). A
// navigation controller inside hides the bar while a screen above its root has
// hidesBottomBarWhenPushed: the bar leaves with the screen below on the push, comes back with it
// on the pop, and the stack then gets the full height. Main thread only.

#include "ui/ViewController.h"

#include <memory>
#include <vector>

namespace ui {

class NavigationController;
class TabBar;

class TabBarController : public ViewController {
  public:
    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    // The new children (nullptr, repeats and controllers with another parent are left out); the
    // selected controller stays selected when it is among them, else the first is.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // -1 while there is none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(const ViewController* controller);

    // Made with the controller.
    const std::shared_ptr<TabBar>& tabBar() const { return tabBar_; }
    // Whether the bar is hidden for the selected controller now.
    bool isTabBarHidden() const { return tabBarHidden_; }

    // Places the bar and the selected controller's view; runs in the view's layout pass.
    virtual void layoutTabViews();

    void loadView() override;

  private:
    friend class NavigationController;
    // From a navigation controller among the children whose top is about to change.
    void navigationStackWillChange(NavigationController& navigation, bool slide);
    bool shouldHideTabBar() const;
    Rect frameForSelectedView() const;
    void showSelected(const std::shared_ptr<ViewController>& previous);

    std::vector<std::shared_ptr<ViewController>> controllers_;
    int selected_ = -1;
    std::shared_ptr<TabBar> tabBar_;
    bool tabBarHidden_ = false;
};

} // namespace ui
