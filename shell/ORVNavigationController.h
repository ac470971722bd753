#pragma once

// The navigation stack of one section of the application. Besides pushing and popping it carries
// the now-playing bar directly under its navigation bar: the bar is filled from the shared
// player's current track at every start of a track, shown over every screen of the stack while
// the player has a track and has not finished its list, hidden while the player screen itself
// shows (the screen below the player then gets a snapshot of the bar, which slides away with it),
// and a tap on it brings the shared player onto this stack. The bar is shown or hidden only when
// the top screen changes (the will-show of each screen), never at the player's notifications.
//
// The controller is its own navigation delegate (held weakly) and the bar's touch-up-inside
// target; it observes the player's two notifications from its creation until it goes. The
// screens of the stack answer the now-playing-bar hooks (ORVNowPlayingBarHooks.h) and pass their
// layout passes on to viewDidLayoutSubviews, which places the bar again. Main thread only.

#include "shell/ORVNowPlayingBarView.h"
#include "ui/NavigationController.h"

#include <memory>

namespace core {
struct Notification;
}

class ORVNavigationController : public ui::NavigationController, public ui::NavigationControllerDelegate {
    struct Key {
        explicit Key() = default;
    };

  public:
    // A stack with the root screen, its own delegate, with the bar (0, 44, 320, 40) made hidden
    // and outside any view, observing the player's notifications, and an opaque navigation bar.
    static std::shared_ptr<ORVNavigationController> create(std::shared_ptr<ui::ViewController> root);

    ORVNavigationController(Key, std::shared_ptr<ui::ViewController> root);
    ~ORVNavigationController() override;

    // The player's started notification: the bar is filled from the current track and may show
    // from the next will-show on.
    void trackStartedPlayingNotification(const core::Notification& notification);
    // The player's finished notification: the bar stops showing from the next will-show on; a
    // bar that shows stays until then.
    void tracksFinishedPlayingNotification(const core::Notification& notification);

    // Places the bar: from iOS 7 on under the navigation bar and the status bar; before, where it
    // was made (the view then begins under the status bar).
    void viewDidLayoutSubviews() override;
    // Adds the bar (hidden or not, as it is) to the view once the bar is to show.
    void viewWillAppear(bool animated) override;

    // The bar's decision for the screen about to show: hidden with a snapshot handed to the
    // screen below for the player screen; shown with the margin 40 over any other screen while
    // the player has a track and its list has not finished, else hidden with the margin 0.
    void willShowViewController(ui::NavigationController& navigationController,
                                ui::ViewController& viewController, bool animated) override;
    void didShowViewController(ui::NavigationController& navigationController,
                               ui::ViewController& viewController, bool animated) override;

    // Takes the shared player off the stack that shows it and pushes it here, with its track and
    // playback left as they are.
    void nowPlayingBarTapped(ui::Control& bar);

    const std::shared_ptr<ORVNowPlayingBarView>& nowPlayingBar() const { return nowPlayingBar_; }
    bool shouldShowBar() const { return shouldShowBar_; }
    void setShouldShowBar(bool show) { shouldShowBar_ = show; }

  private:
    void fillBar();
    void showBarOver(ui::ViewController& screen);
    void hideBarForPlayer(ui::ViewController& player);

    std::shared_ptr<ORVNowPlayingBarView> nowPlayingBar_;
    bool shouldShowBar_ = false;
};
