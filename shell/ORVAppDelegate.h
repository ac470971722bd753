#pragma once

// The application delegate: made once by the application loop of the entry point and alive until
// the process ends. At launch it builds the whole shell: the reachability monitor of the
// catalogue host, the bars' appearance, the analytics session, the sidebar reveal container with
// the section stacks, the menu and the search screen, and the window. Afterwards it serves the rest of the
// system, which reaches it through the shared application's delegate: its monitor answers whether the
// catalogue can be reached, revealSideNavigation opens and closes the sidebar for the screens' menu buttons,
// the remote-control events that reach the end of the responder chain become three notifications for the
// player (ORVRemoteControlNotifications.h), and every resign-active opens a background task whose expiry
// cancels the pending track downloads. It is also the sidebar search screen's delegate: it searches the
// catalogue's mixtapes, makes the result rows (title, artist, then the cover) and opens a picked result in a
// navigation stack of its own. Main thread only, except searchResultsForText, which only starts the catalogue
// search from the search queue's worker.

#include "playback/ORVReachabilityProviding.h"
#include "playback/ORVRemoteControlNotifications.h"
#include "shell/LMSidebarSearchViewControllerDelegate.h"
#include "ui/ApplicationDelegate.h"
#include "ui/Responder.h"

#include <memory>
#include <string_view>

class LMMenuViewController;
class LMRevealViewController;
class LMSidebarSearchViewController;
class ORVMixtape;
namespace net {
class ReachabilityMonitor;
}
namespace ui {
class NavigationController;
class ViewController;
class Window;
} // namespace ui

class ORVAppDelegate : public ui::Responder,
                       public ui::ApplicationDelegate,
                       public ORVReachabilityProviding,
                       public LMSidebarSearchViewControllerDelegate,
                       public std::enable_shared_from_this<ORVAppDelegate> {
  public:
    ORVAppDelegate();
    ~ORVAppDelegate() override;
    ORVAppDelegate(const ORVAppDelegate&) = delete;
    ORVAppDelegate& operator=(const ORVAppDelegate&) = delete;

    // The launch, in this order: the reachability monitor of ORVCatalogHost, started on the main
    // run loop; the bars' appearance for the system version; the analytics session with crash
    // reporting; the reveal container; the grid, table and library screens, each in a section
    // navigation stack (the library's two in a tab bar controller); a drag recognizer on every
    // navigation bar; the sidebar search screen with its styled bar; the menu, which shows the
    // New Releases stack; the window with the container as its root, made key and visible.
    // Answers true.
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

    // ---- The sidebar search's delegate (the entries are std::shared_ptr<ORVMixtape>)
    // Starts the catalogue's mixtape search for the text (the scope is ignored) and returns at
    // once; the callback gets the found mixtapes, or none after a failure, on the main thread.
    void searchResultsForText(const std::string& text, const std::optional<std::string>& scope,
                              Callback callback) override;
    // Shows the picked mixtape in a new plain navigation stack as the container's content, ends
    // the search, closes the sidebar, takes the menu's highlight off its row and gives the new
    // navigation bar a drag recognizer.
    void searchResult(const LMSidebarSearchEntry& entry, const ui::IndexPath& indexPath) override;
    // A "LMSearchMenuCell" row in the subtitle style: title and artist at once, then the cover from
    // a fetch of the full mixtape and the image loader ("errro" on the error stream when either
    // fails). A cover that arrives after the cell has been given another mixtape is ignored.
    std::shared_ptr<ui::TableViewCell> searchResultCellForEntry(const LMSidebarSearchEntry& entry,
                                                                const ui::IndexPath& indexPath,
                                                                ui::TableView& tableView) override;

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

    // The sidebar search screen.
    const std::shared_ptr<LMSidebarSearchViewController>& searchController() const {
        return searchController_;
    }
    void setSearchController(std::shared_ptr<LMSidebarSearchViewController> controller) {
        searchController_ = std::move(controller);
    }

  private:
    // The screen that shows a picked search result.
    static std::shared_ptr<ui::ViewController> makeMixtapeScreen(const std::shared_ptr<ORVMixtape>& mixtape);

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<net::ReachabilityMonitor> reachability_;
    std::shared_ptr<LMRevealViewController> revealController_;
    std::shared_ptr<LMSidebarSearchViewController> searchController_;
    std::shared_ptr<LMMenuViewController> menuController_;
};
