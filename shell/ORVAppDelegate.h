#pragma once

// The application delegate: made once by the application loop of the entry point and alive until
// the process ends. At launch it starts the reachability monitor of the catalogue host, makes the
// sidebar reveal container and the window. Afterwards it serves the rest of the system, which
// reaches it through the shared application's delegate: its monitor answers whether the catalogue
// can be reached, revealSideNavigation opens and closes the sidebar for the screens' menu
// buttons, the remote-control events that reach the end of the responder chain become three
// notifications for the player (ORVRemoteControlNotifications.h), and every resign-active opens a
// background task whose expiry cancels the pending track downloads. Main thread only.

#include "playback/ORVReachabilityProviding.h"
#include "playback/ORVRemoteControlNotifications.h"
#include "ui/ApplicationDelegate.h"
#include "ui/Responder.h"

#include <memory>
#include <string_view>

class LMMenuViewController;
class LMRevealViewController;
namespace net {
class ReachabilityMonitor;
}
namespace ui {
class Window;
}

class ORVAppDelegate : public ui::Responder, public ui::ApplicationDelegate, public ORVReachabilityProviding {
  public:
    ORVAppDelegate();
    ~ORVAppDelegate() override;
    ORVAppDelegate(const ORVAppDelegate&) = delete;
    ORVAppDelegate& operator=(const ORVAppDelegate&) = delete;

    // The launch: the reachability monitor of ORVCatalogHost, started on the main run loop; the
    // reveal container; the window with the container as its root, made key and visible. Answers
    // true.
    bool didFinishLaunchingWithOptions(ui::Application& application) override;
    // Opens one more background task; when it expires, its handler ends that task and cancels
    // every operation of the download queue. Nothing else ends it.
    void applicationWillResignActive(ui::Application& application) override;
    // Entering the background or the foreground, becoming active and terminating need nothing.

    // Closes the sidebar when it shows and opens it otherwise, over LMSidebarAnimationDuration.
    void revealSideNavigation();

    // Remote-control events (type remoteControl; any other type is ignored): play, pause and
    // toggle post ORVApplicationDidReceivePlayPauseTrackNotification, next track and previous
    // track their own notifications; stop and the seeking commands post nothing.
    void remoteControlReceivedWithEvent(const ui::Event& event) override;

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    // The monitor of the catalogue host; status 0 means the catalogue cannot be reached. None
    // before the launch.
    const std::shared_ptr<net::ReachabilityMonitor>& reachability() const override { return reachability_; }
    const std::shared_ptr<LMRevealViewController>& revealController() const { return revealController_; }
    void setRevealController(std::shared_ptr<LMRevealViewController> controller) {
        revealController_ = std::move(controller);
    }
    // The side menu.
    const std::shared_ptr<LMMenuViewController>& menuController() const { return menuController_; }
    void setMenuController(std::shared_ptr<LMMenuViewController> controller) {
        menuController_ = std::move(controller);
    }

  private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<net::ReachabilityMonitor> reachability_;
    std::shared_ptr<LMRevealViewController> revealController_;
    std::shared_ptr<LMMenuViewController> menuController_;
};
