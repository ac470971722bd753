#pragma once

// The "Downloads" screen: one row per track in the download queue, running download first, with
// the track's title, its mixtape's title and a progress bar. It follows the queue through the
// queue's three notifications from the moment it is made, whether it shows or not: a start
// reloads the rows and takes the empty state away, a finish reloads them and brings the empty
// state back when the queue is empty, and a chunk moves the bar of every shown row of that track.
// Rows are read from a fresh snapshot of the queue each time; no progress is stored, so every
// reload shows the bars at 0 until the next chunk. Its menu button opens or closes the sidebar.
// Main thread only.

#include "shell/ORVTableViewController.h"

#include <memory>

namespace core {
struct Notification;
}

class ORVDownloadsViewController : public ORVTableViewController {
  public:
    static constexpr double kRowHeight = 64;

    // Titled "Downloads" with the tab image "downloads.png", observing the queue from now on.
    static std::shared_ptr<ORVDownloadsViewController>
    create(ui::TableViewStyle style = ui::TableViewStyle::plain);
    explicit ORVDownloadsViewController(ui::TableViewStyle style);
    // Stops observing the queue.
    ~ORVDownloadsViewController() override;

    // The menu button ("list.png") at the left of the bar.
    void viewDidLoad() override;
    // The empty state when the queue is empty, else the separators.
    void viewWillAppear(bool animated) override;

    void didStartDownloadNotification(const core::Notification& notification);
    void downloadDidFinishNotification(const core::Notification& notification);
    void trackDidDownloadChunkNotification(const core::Notification& notification);
    // Opens or closes the sidebar.
    void showMenu();

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

  private:
    void observeQueue();
    void showEmptyState();
};
