/*
 * Shows the shared downloader's queue as table rows and keeps them current from its notifications.
 * A start or finish reloads the table, which calls back into the row count and cell methods, and
 * each of these asks the downloader for the queue again. A chunk skips the reload and goes
 * straight to the visible cells, matched by the track identifier that cellForRowAtIndexPath stored
 * in them. The empty state is set apart from the rows, when the screen appears or a finish leaves
 * the queue empty.
 */
#include "library/ORVDownloadsViewController.h"

#include "catalog/ORVMixtape.h"
#include "core/NotificationCenter.h"
#include "library/ORVDownloadTableViewCell.h"
#include "library/ORVTrackDownloadController.h"
#include "shell/ORVAppDelegate.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/ProgressView.h"
#include "ui/TabBarItem.h"

namespace {

constexpr const char* kEmptyText = "No pending downloads.";

} // namespace

// Screens must be made here: the constructor alone registers no observers, so a screen built
// directly would never follow the queue.
std::shared_ptr<ORVDownloadsViewController> ORVDownloadsViewController::create(ui::TableViewStyle style) {
    auto screen = ORVTableViewController::create<ORVDownloadsViewController>(style);
    screen->setTitle("Downloads");
    screen->navigationItem()->setTitle("Downloads");
    screen->tabBarItem()->setImage(ui::Image::imageNamed("downloads.png"));
    screen->observeQueue();
    return screen;
}

ORVDownloadsViewController::ORVDownloadsViewController(ui::TableViewStyle style)
    : ORVTableViewController(style) {}

// Each name added in observeQueue needs its removal here, since a handler left behind would call
// through a dangling pointer.
ORVDownloadsViewController::~ORVDownloadsViewController() {
    auto& center = core::NotificationCenter::defaultCenter();
    center.removeObserver(this, ORVTrackDidStartDownloadNotification);
    center.removeObserver(this, ORVTrackDidDownloadNotification);
    center.removeObserver(this, ORVTrackDidDownloadChunkNotification);
}

// The screen removes its observers when it goes, so they may call it through a plain pointer.
void ORVDownloadsViewController::observeQueue() {
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(this, ORVTrackDidStartDownloadNotification, nullptr,
                       [this](const core::Notification& n) { didStartDownloadNotification(n); });
    center.addObserver(this, ORVTrackDidDownloadNotification, nullptr,
                       [this](const core::Notification& n) { downloadDidFinishNotification(n); });
    center.addObserver(this, ORVTrackDidDownloadChunkNotification, nullptr,
                       [this](const core::Notification& n) { trackDidDownloadChunkNotification(n); });
}

void ORVDownloadsViewController::viewDidLoad() {
    ORVTableViewController::viewDidLoad();
    // The button gets a weak reference and the handler a plain pointer, so neither keeps the
    // screen alive in a cycle through its own navigation item.
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::imageNamed("list.png"), ui::BarButtonItemStyle::bordered,
                                     weak_from_this(), [this](ui::BarButtonItem&) { showMenu(); }));
}

void ORVDownloadsViewController::viewWillAppear(bool animated) {
    ORVTableViewController::viewWillAppear(animated);
    if (ORVTrackDownloadController::sharedDownloader().downloadQueue().empty()) {
        showEmptyState();
        tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
    } else {
        tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::singleLine);
    }
}

void ORVDownloadsViewController::showEmptyState() {
    const auto& table = tableView();
    table->setHasContent(false);
    table->detailLabel()->setText(kEmptyText);
    table->detailImageView()->setImage(ui::Image::imageNamed("nodownloads.png"));
}

void ORVDownloadsViewController::didStartDownloadNotification(const core::Notification&) {
    tableView()->reloadData();
    tableView()->setHasContent(true);
}

// Emptiness is read while the notification is being handled, so the empty state appears after the
// last download only if that track has already left the queue.
void ORVDownloadsViewController::downloadDidFinishNotification(const core::Notification&) {
    tableView()->reloadData();
    if (ORVTrackDownloadController::sharedDownloader().downloadQueue().empty()) {
        showEmptyState();
    }
}

void ORVDownloadsViewController::trackDidDownloadChunkNotification(const core::Notification& notification) {
    const auto identifier = notification.userInfo.integer(ORVTrackIdentifierUserInfoKey);
    const auto progress = notification.userInfo.floatValue(ORVTrackProgressUserInfoKey);
    // This tests presence, not value: a progress of 0 still reaches the bar, while a notification
    // lacking either entry is dropped.
    if (!identifier || !progress) {
        return;
    }
    // The loop doesn't stop at the first match, so a track shown in two rows moves both bars. Rows
    // off screen are skipped and start at 0 when they are next built.
    for (const auto& cell : tableView()->visibleCells()) {
        auto* row = dynamic_cast<ORVDownloadTableViewCell*>(cell.get());
        if (row != nullptr && row->trackIdentifier() == *identifier) {
            row->progressView()->setProgress(*progress, true);
        }
    }
}

void ORVDownloadsViewController::showMenu() {
    auto delegate = ui::Application::sharedApplication().delegate();
    // The cast gives null for a missing delegate or one of another type, and the button then does
    // nothing.
    if (auto* application = dynamic_cast<ORVAppDelegate*>(delegate.get())) {
        application->revealSideNavigation();
    }
}

int ORVDownloadsViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

int ORVDownloadsViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(ORVTrackDownloadController::sharedDownloader().downloadQueue().size());
}

std::shared_ptr<ui::TableViewCell>
ORVDownloadsViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto reused = tableView.dequeueReusableCellWithIdentifier(ORVDownloadTableViewCell::kReuseIdentifier);
    // Casting a null pointer gives null, so the one check below covers both an empty reuse pool
    // and a cell of another class.
    auto cell = std::dynamic_pointer_cast<ORVDownloadTableViewCell>(reused);
    if (!cell) {
        cell = std::make_shared<ORVDownloadTableViewCell>(ui::TableViewCellStyle::subtitle,
                                                          ORVDownloadTableViewCell::kReuseIdentifier);
    }
    // One snapshot serves both the bounds check and the indexing, so the two can't disagree.
    const auto queue = ORVTrackDownloadController::sharedDownloader().downloadQueue();
    // If the table counted 3 rows and the queue now holds 2, row 2 fails this test (2 >= 2) and
    // gets a blank cell instead of reading past the end.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= queue.size()) {
        // The queue shrank since the table counted its rows: an empty row until the next reload.
        cell->textLabel()->setText("");
        cell->detailTextLabel()->setText("");
        // A reused cell still carries its former track's identifier; without this reset, chunks of
        // that track would move the blank row's bar.
        cell->setTrackIdentifier(0);
        cell->progressView()->setProgress(0, false);
        return cell;
    }
    const auto& track = queue[static_cast<std::size_t>(indexPath.row)];
    cell->textLabel()->setText(track->title().value_or(""));
    const auto mixtape = track->mixtape();
    // The text is set even without a mixtape or title, because a reused cell would otherwise keep
    // the previous row's detail.
    cell->detailTextLabel()->setText(mixtape ? mixtape->title().value_or("") : "");
    cell->setTrackIdentifier(track->identifier());
    // The reset isn't animated, so a recycled bar doesn't visibly slide back from another track's
    // progress.
    cell->progressView()->setProgress(0, false);
    return cell;
}

double ORVDownloadsViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}
