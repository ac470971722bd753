#pragma once

// The sidebar container, root view controller of the application's window. It holds two
// children: the sidebar controller (the menu) in a container view at the bottom and the content
// controller (the chosen screen) in a container view above it, which carries a shadow. Opening the
// sidebar slides the content LMSidebarWidth points to the right; the content can also be dragged
// (dragContentView is the action of pan recognizers on the content's navigation bars), and a tap
// on the visible strip of the content closes the sidebar. Search mode gives the whole screen to
// the search view. From iOS 7 on the status bar is hidden while the sidebar is open. The
// controller holds its children through the platform's child list; its two slots only name them.
// Main thread only.

#include "ui/ViewController.h"

#include <functional>
#include <memory>

namespace ui {
class PanGestureRecognizer;
class TapGestureRecognizer;
class View;
} // namespace ui

// How far the content slides to open the sidebar; the sidebar container's width after search
// mode; the menu's width.
inline constexpr double LMSidebarWidth = 260.0;
// Every animated open and close, and entering search mode, in seconds.
inline constexpr double LMSidebarAnimationDuration = 0.25;

// The rotation rule of the sidebar's screens (the container, its menu and its search screen):
// every orientation but portrait upside down, which only the pad idiom allows.
bool LMSidebarShouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation);

class LMRevealViewController : public ui::ViewController {
  public:
    // Builds the container: its view (flexible width and height) with the sidebar container and
    // above it the content container with its shadow, both filling the view, and the tap
    // recognizer, not yet attached.
    static std::shared_ptr<LMRevealViewController> create();

    // Installs a child in a slot. An empty slot takes it at once; the controller already there is
    // ignored; another one is swapped out by a zero-time transition, after which (on the main run
    // loop's next turn) the slot names the new controller.
    void setSidebarViewController(const std::shared_ptr<ui::ViewController>& controller);
    void setContentViewController(const std::shared_ptr<ui::ViewController>& controller);

    // Every orientation but portrait upside down, which only the pad idiom allows.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    // The action of the content's drag recognizers.
    void dragContentView(ui::PanGestureRecognizer& recognizer);

    // Opens (show) or closes the sidebar, animated over the duration (at once when it is 0 or
    // less, the completion then receiving true at once). isSidebarShowing() holds the new value
    // when the call returns.
    void toggleSidebar(bool show, double duration);
    void toggleSidebar(bool show, double duration, std::function<void(bool)> completion);
    // Enters (show) or leaves search mode with the search screen's view.
    void toggleSearch(bool show, const std::shared_ptr<ui::View>& searchView, double duration);
    void toggleSearch(bool show, const std::shared_ptr<ui::View>& searchView, double duration,
                      std::function<void(bool)> completion);
    // Closes the sidebar over LMSidebarAnimationDuration; the tap recognizer's action.
    void hideSidebar();

    bool isSidebarShowing() const { return sidebarShowing_; }
    void setSidebarShowing(bool showing) { sidebarShowing_ = showing; }
    bool isSearching() const { return searching_; }
    void setSearching(bool searching) { searching_ = searching; }
    std::shared_ptr<ui::ViewController> sidebarViewController() const {
        return sidebarViewController_.lock();
    }
    std::shared_ptr<ui::ViewController> contentViewController() const {
        return contentViewController_.lock();
    }
    const std::shared_ptr<ui::View>& searchView() const { return searchView_; }
    void setSearchView(std::shared_ptr<ui::View> view) { searchView_ = std::move(view); }

    // The two container views and the tap recognizer, for inspection.
    const std::shared_ptr<ui::View>& sidebarContainerView() const { return sidebarView_; }
    const std::shared_ptr<ui::View>& contentContainerView() const { return contentView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapRecognizer() const { return tapRecog_; }

    struct Private {};
    explicit LMRevealViewController(Private) {}

  private:
    using Slot = std::weak_ptr<ui::ViewController> LMRevealViewController::*;
    void install(Slot slot, const std::shared_ptr<ui::View>& container,
                 const std::shared_ptr<ui::ViewController>& controller);
    // Runs the change animated over the duration, or at once when it is 0 or less; then `end`.
    static void runChange(double duration, const std::function<void()>& change,
                          std::function<void(bool)> end);
    ui::Rect contentFrameMovedBy(double dx) const;

    std::shared_ptr<ui::View> sidebarView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapRecog_;
    bool sidebarShowing_ = false;
    bool searching_ = false;
    std::weak_ptr<ui::ViewController> sidebarViewController_;
    std::weak_ptr<ui::ViewController> contentViewController_;
    std::shared_ptr<ui::View> searchView_;
};
