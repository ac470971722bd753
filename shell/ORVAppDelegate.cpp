#include "shell/ORVAppDelegate.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "library/ORVTrackDownloadController.h"
#include "net/ImageLoader.h"
#include "net/ReachabilityMonitor.h"
#include "shell/LMMenuViewController.h"
#include "shell/LMRevealViewController.h"
#include "shell/LMSidebarSearchViewController.h"
#include "ui/Application.h"
#include "ui/Color.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <cstdio>

ORVAppDelegate::ORVAppDelegate() = default;

// Going away stops the monitor and joins its thread.
ORVAppDelegate::~ORVAppDelegate() = default;

bool ORVAppDelegate::didFinishLaunchingWithOptions(ui::Application& /*application*/) {
    reachability_ = net::ReachabilityMonitor::reachabilityWithHostName(ORVCatalogHost());
    reachability_->startNotifier();

    revealController_ = LMRevealViewController::create();
    revealController_->view()->setBackgroundColor(ui::Color::rgb(50, 57, 74));

    window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
    window_->setRootViewController(revealController_);
    window_->makeKeyAndVisible();
    return true;
}

void ORVAppDelegate::applicationWillResignActive(ui::Application& application) {
    // The handler learns its own task's identifier through this shared cell, filled in once the
    // task has begun; every resign has a cell of its own.
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::BackgroundTaskInvalid);
    *task = application.beginBackgroundTaskWithExpirationHandler([task, &application] {
        application.endBackgroundTask(*task);
        ORVTrackDownloadController::sharedDownloader().operationQueue().cancelAllOperations();
    });
}

void ORVAppDelegate::revealSideNavigation() {
    if (!revealController_) {
        return;
    }
    revealController_->toggleSidebar(!revealController_->isSidebarShowing(), LMSidebarAnimationDuration);
}

void ORVAppDelegate::remoteControlReceivedWithEvent(const ui::Event& event) {
    if (event.type() != ui::EventType::remoteControl) {
        return;
    }
    std::string_view name;
    switch (event.subtype()) {
    case ui::EventSubtype::remoteControlPlay:
    case ui::EventSubtype::remoteControlPause:
    case ui::EventSubtype::remoteControlTogglePlayPause:
        name = ORVApplicationDidReceivePlayPauseTrackNotification;
        break;
    case ui::EventSubtype::remoteControlNextTrack:
        name = ORVApplicationDidReceiveNextTrackNotification;
        break;
    case ui::EventSubtype::remoteControlPreviousTrack:
        name = ORVApplicationDidReceivePreviousTrackNotification;
        break;
    default: // stop, the seeking commands and anything else
        return;
    }
    core::NotificationCenter::defaultCenter().post(name);
}

// ---- The sidebar search

namespace {

const std::string kSearchResultCellIdentifier = "LMSearchMenuCell";

// Loads the cover into the cell's image view; a failure writes "errro" and leaves the cell
// without an image.
void loadSearchResultCover(const std::shared_ptr<ui::TableViewCell>& cell,
                           const std::optional<net::URL>& url) {
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    net::ImageLoader::setImageWithURLRequest(
        cell->imageView(), net::ImageLoader::imageRequestWithURL(url), nullptr,
        [weakCell](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                   std::shared_ptr<ui::Image> image) {
            if (const auto shown = weakCell.lock()) {
                shown->imageView()->setContentMode(ui::ContentMode::scaleToFill);
                shown->imageView()->setImage(std::move(image));
                shown->setNeedsLayout();
            }
        },
        [](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&, const net::Error&) {
            std::fputs("errro\n", stderr);
        });
}

} // namespace

void ORVAppDelegate::searchResultsForText(const std::string& text,
                                          const std::optional<std::string>& /*scope*/, Callback callback) {
    // On the search queue's worker: only the request starts here; its completion runs on the main
    // thread.
    ORVMixtape::mixtapesWithSearchQuery(
        text, [callback = std::move(callback)](const ORVMixtapeList& mixtapes,
                                               const std::optional<net::Error>& error) {
            if (error) {
                callback(std::nullopt);
                return;
            }
            callback(LMSidebarSearchEntries(mixtapes.begin(), mixtapes.end()));
        });
}

std::shared_ptr<ui::TableViewCell>
ORVAppDelegate::searchResultCellForEntry(const LMSidebarSearchEntry& entry,
                                         const ui::IndexPath& /*indexPath*/, ui::TableView& tableView) {
    auto cell = tableView.dequeueReusableCellWithIdentifier(kSearchResultCellIdentifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle,
                                                   kSearchResultCellIdentifier);
    }
    const auto* held = std::any_cast<std::shared_ptr<ORVMixtape>>(&entry);
    const std::shared_ptr<ORVMixtape> mixtape = held != nullptr ? *held : nullptr;
    const auto& artist = mixtape ? mixtape->artist() : nullptr;
    cell->textLabel()->setText(mixtape ? mixtape->title().value_or("") : "");
    cell->detailTextLabel()->setText(artist ? artist->name().value_or("") : "");
    // A load still running for the entry the cell showed before is dropped.
    net::ImageLoader::cancelImageRequestOperation(*cell->imageView());
    cell->imageView()->setImage(nullptr);
    if (!mixtape) {
        return cell;
    }
    // The tag names the mixtape the cell shows, so that a fetch answering after the cell has been
    // given another mixtape is ignored.
    const std::int32_t identifier = mixtape->identifier();
    cell->setTag(identifier);
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    ORVMixtape::mixtapeWithID(identifier, [weakCell, identifier](const std::shared_ptr<ORVMixtape>& fetched,
                                                                 const std::optional<net::Error>&) {
        const auto shown = weakCell.lock();
        if (!shown || shown->tag() != identifier) {
            return;
        }
        loadSearchResultCover(shown, fetched ? fetched->frontCoverURL() : std::nullopt);
    });
    return cell;
}

std::shared_ptr<ui::ViewController>
ORVAppDelegate::makeMixtapeScreen(const std::shared_ptr<ORVMixtape>& mixtape) {
    // Until the mixtape screen exists, a plain screen titled with the mixtape stands in for it.
    auto screen = std::make_shared<ui::ViewController>();
    screen->setTitle(mixtape ? mixtape->title().value_or("") : "");
    return screen;
}

void ORVAppDelegate::searchResult(const LMSidebarSearchEntry& entry, const ui::IndexPath& /*indexPath*/) {
    const auto* held = std::any_cast<std::shared_ptr<ORVMixtape>>(&entry);
    if (held == nullptr || !*held || !revealController_) {
        return;
    }
    auto navigation = std::make_shared<ui::NavigationController>(makeMixtapeScreen(*held));
    // The container keeps the stack as its content; the delegate keeps no reference of its own.
    revealController_->setContentViewController(navigation);
    if (searchController_) {
        searchController_->searchDisplayController()->setActive(false, false);
    }
    revealController_->toggleSidebar(false, LMSidebarAnimationDuration);
    if (menuController_) {
        menuController_->deselectRows();
    }
    auto drag = std::make_shared<ui::PanGestureRecognizer>();
    drag->addTarget(revealController_, &LMRevealViewController::dragContentView);
    drag->setCancelsTouchesInView(true);
    navigation->navigationBar()->addGestureRecognizer(drag);
}
