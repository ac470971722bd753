/*
 * Fills a table from one list, singles_, which row counts, cells and taps read by row number. A
 * first-page request and a pull both replace that list whole when they succeed and leave it alone
 * when they fail. Appearing and regained reachability start a request only while the list is
 * empty, so its emptiness is the one sign that a page is still needed. Request callbacks hold the
 * screen by shared pointer, whereas cover callbacks hold their cell weakly.
 */
#include "screens/ORVSinglesViewController.h"

#include "catalog/ORVCachedImageController.h"
#include "core/NotificationCenter.h"
#include "net/ImageLoader.h"
#include "net/ReachabilityMonitor.h"
#include "playback/ORVPlayerPresentation.h"
#include "screens/ORVCatalogueReachability.h"
#include "screens/ORVSingleTableViewCell.h"
#include "shell/ORVAppDelegate.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/RefreshControl.h"

namespace {

const std::string kIdentifier(ORVSinglesViewController::kReuseIdentifier);

} // namespace

std::shared_ptr<ORVSinglesViewController> ORVSinglesViewController::create(ui::TableViewStyle style) {
    return ORVTableViewController::create<ORVSinglesViewController>(style);
}

ORVSinglesViewController::ORVSinglesViewController(ui::TableViewStyle style)
    : ORVTableViewController(style) {}

ORVSinglesViewController::~ORVSinglesViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this, net::ReachabilityChangedNotification);
}

void ORVSinglesViewController::viewDidLoad() {
    ORVTableViewController::viewDidLoad();
    // The screen stops observing when it goes, so the observer may call it through a plain pointer.
    core::NotificationCenter::defaultCenter().addObserver(
        this, net::ReachabilityChangedNotification, nullptr,
        [this](const core::Notification&) { reachabilityDidChangeNotification(); });

    const auto& item = navigationItem();
    item->setTitle("Singles");
    // The back item is shown by whatever is pushed above this screen, so the player's button reads
    // "Back" and not "Singles".
    item->setBackBarButtonItem(
        ui::BarButtonItem::withTitle("Back", ui::BarButtonItemStyle::bordered, {}, nullptr));
    item->setLeftBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::imageNamed("list.png"), ui::BarButtonItemStyle::bordered,
                                     weak_from_this(), [this](ui::BarButtonItem&) { revealButtonTapped(); }));

    refreshControl_ = std::make_shared<ui::RefreshControl>();
    tableView()->addSubview(refreshControl_);
    refreshControl_->addTarget(
        weak_from_this(), [this](ui::Control&) { refreshControlValueChanged(); },
        ui::ControlEvents::valueChanged);
    refreshControl_->sizeToFit();

    // Rows given through setSingles before the view loaded are dropped here, and the empty list
    // makes the first viewDidAppear ask for the page.
    singles_.clear();
}

void ORVSinglesViewController::viewDidAppear(bool animated) {
    ORVTableViewController::viewDidAppear(animated);
    // Coming back from the player with rows loaded asks for nothing; after a failed or an empty
    // answer the next appearance tries again.
    if (singles_.empty()) {
        tableView()->setIsLoading(true);
        requestFirstPage();
    }
}

void ORVSinglesViewController::reachabilityDidChangeNotification() {
    if (ORVCatalogueReachabilityStatus() == net::NetworkStatus::notReachable) {
        showErrorCover();
    } else if (!singles_.empty()) {
        // Rows loaded before the connection went are still in singles_, so they are shown again
        // without a new request.
        tableView()->setHasContent(true);
    } else {
        requestFirstPage();
    }
}

// Touches the cover alone and keeps singles_, on which the return of the rows in
// reachabilityDidChangeNotification depends.
void ORVSinglesViewController::showErrorCover() {
    const auto& table = tableView();
    table->setHasContent(false);
    table->detailImageView()->setImage(ui::Image::imageNamed("error.png"));
    table->detailLabel()->setText(kErrorText);
    // Sized after the text is set, because sizeToFit measures the text the label holds at that
    // moment.
    table->detailLabel()->sizeToFit();
}

void ORVSinglesViewController::requestFirstPage() {
    // The callback shares ownership, so the screen can leave its stack before the answer comes and
    // still be there to take it. shared_from_this needs a screen already owned by a shared_ptr.
    auto self = std::static_pointer_cast<ORVSinglesViewController>(shared_from_this());
    ORVSingle::newReleasesAtOffset(
        0, kPageSize, [self](const ORVSingleList& singles, const std::optional<net::Error>& error) {
            const auto& table = self->tableView();
            // Comes before the error check so that both outcomes end the loading cover. The
            // reachability path never raised it, and turning it off there is harmless.
            table->setIsLoading(false);
            if (error) {
                self->showErrorCover();
                return;
            }
            self->singles_ = singles;
            // A plain table also rules the empty space below its rows, so an empty answer turns
            // the lines off, and an answer with rows turns them on again.
            table->setSeparatorStyle(singles.empty() ? ui::TableViewCellSeparatorStyle::none
                                                     : ui::TableViewCellSeparatorStyle::singleLine);
            table->reloadData();
        });
}

void ORVSinglesViewController::refreshControlValueChanged() {
    refreshControl_->beginRefreshing();
    auto self = std::static_pointer_cast<ORVSinglesViewController>(shared_from_this());
    ORVSingle::newReleasesAtOffset(
        0, kPageSize, [self](const ORVSingleList& singles, const std::optional<net::Error>& error) {
            // Ends the spinner before the error is looked at, so it stops on failure too and
            // balances the beginRefreshing above.
            self->refreshControl_->endRefreshing();
            // A failed pull keeps the old list: 30 rows stay the same 30 rows, and no error cover
            // appears.
            if (!error) {
                self->singles_ = singles;
            }
            self->tableView()->reloadData();
        });
}

void ORVSinglesViewController::revealButtonTapped() {
    auto delegate = ui::Application::sharedApplication().delegate();
    // The cast gives null when there is no delegate or it is of another type, and the tap then
    // does nothing.
    if (auto* application = dynamic_cast<ORVAppDelegate*>(delegate.get())) {
        application->revealSideNavigation();
    }
}

int ORVSinglesViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

int ORVSinglesViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(singles_.size());
}

std::shared_ptr<ui::TableViewCell>
ORVSinglesViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell) {
        cell = std::make_shared<ORVSingleTableViewCell>(ui::TableViewCellStyle::subtitle, kIdentifier);
    }
    // The table must be given a cell even for a row the list does not hold, so one is returned
    // before singles_ is indexed.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= singles_.size()) {
        return cell;
    }
    const auto& single = singles_[static_cast<std::size_t>(indexPath.row)];
    // A missing title or artist is written as empty text, so a reused cell does not keep the words
    // of its earlier row.
    cell->textLabel()->setText(single->title().value_or(""));
    cell->detailTextLabel()->setText(single->artistName().value_or(""));

    const auto& imageView = cell->imageView();
    // Aspect fill lets the longer side spill over, so clipping has to go with it: a 200 by 100
    // cover in a 44-point square is drawn 88 by 44 and cut to the square.
    imageView->setContentMode(ui::ContentMode::scaleAspectFill);
    imageView->setClipsToBounds(true);
    // A long title shrinks to no less than 0.8 of its font size before it is cut short.
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumScaleFactor(0.8);

    // The callback keeps neither the cell nor its image view alive. The key is built now and
    // copied into it, so the image can still be stored once the row is gone.
    std::weak_ptr<ui::ImageView> weakImageView = imageView;
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    const std::string key = "single-" + std::to_string(single->identifier());
    net::ImageLoader::setImageWithURLRequest(
        imageView, net::ImageLoader::imageRequestWithURL(single->coverURL()), nullptr,
        [weakImageView, weakCell, key](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                                       std::shared_ptr<ui::Image> image) {
            if (auto view = weakImageView.lock()) {
                view->setImage(image);
            }
            // The cover may arrive after the row was laid out, so a new layout is asked for to
            // give it its square frame.
            if (auto row = weakCell.lock()) {
                row->setNeedsLayout();
            }
            ORVCachedImageController::cacheImage(image, key);
        },
        [](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&, const net::Error&) {});
    return cell;
}

void ORVSinglesViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                       const ui::IndexPath& indexPath) {
    // Runs before the checks, so the row loses its highlight even when no player can be opened.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto* navigation = navigationController();
    if (navigation == nullptr || indexPath.row < 0 ||
        static_cast<std::size_t>(indexPath.row) >= singles_.size()) {
        return;
    }
    ORVPresentPlayer(*navigation, ORVPlayerPresenter::singleRow,
                     singles_[static_cast<std::size_t>(indexPath.row)]);
}
