#pragma once

// The "Singles" screen: the catalogue's 30 newest singles (offset 0, count 30, every time), each
// row with its title, artist name and square cover; a tapped row plays its single in the shared
// player, taken from whichever stack shows it and pushed here. The list is fetched when the
// screen appears with an empty list (under the "Loading..." cover) and when the catalogue becomes
// reachable with an empty list (without it); a pull replaces it (no cover, no message). While the
// catalogue cannot be reached, or after a first fetch failed, the table's cover shows "error.png"
// with the error text. Covers come through the image loader and are also stored under
// "single-<identifier>" for the now-playing bar and the player. Made with create(); main thread
// only.

#include "catalog/ORVSingle.h"
#include "shell/ORVTableViewController.h"

#include <memory>
#include <string_view>

namespace ui {
class RefreshControl;
}

class ORVSinglesViewController : public ORVTableViewController {
  public:
    static constexpr std::int32_t kPageSize = 30;
    static constexpr std::string_view kReuseIdentifier = "Cell";
    static constexpr const char* kErrorText = "An error occured. Ensure you have a network connection.";

    static std::shared_ptr<ORVSinglesViewController>
    create(ui::TableViewStyle style = ui::TableViewStyle::plain);
    explicit ORVSinglesViewController(ui::TableViewStyle style);
    ~ORVSinglesViewController() override;

    // Observes the reachability monitor's changes; the title "Singles", the back button "Back",
    // the menu button, the refresh control and an empty list.
    void viewDidLoad() override;
    // An empty list: the loading cover, then the first page.
    void viewDidAppear(bool animated) override;

    void reachabilityDidChangeNotification();
    void refreshControlValueChanged();
    // Opens or closes the sidebar.
    void revealButtonTapped();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    const ORVSingleList& singles() const { return singles_; }
    void setSingles(ORVSingleList singles) { singles_ = std::move(singles); }
    const std::shared_ptr<ui::RefreshControl>& refreshControl() const { return refreshControl_; }
    void setRefreshControl(std::shared_ptr<ui::RefreshControl> control) {
        refreshControl_ = std::move(control);
    }

  private:
    void requestFirstPage();
    void showErrorCover();

    ORVSingleList singles_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
};
