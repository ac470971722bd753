/*
 * Assembles the application's shell at launch and answers its later events. The launch fills the
 * members for the container, the search screen and the menu, and the later handlers work through
 * these, testing for null where they can be called without them. A search travels from the text to
 * a catalogue query, whose mixtapes come back wrapped as std::any entries; the row and pick
 * handlers unwrap them again with the same cast. Covers arrive last, through two asynchronous
 * steps that hold the cell only weakly.
 */
#include "shell/ORVAppDelegate.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVMixtape.h"
#include "core/LocalizedStrings.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "library/ORVDownloadsViewController.h"
#include "library/ORVMixtapeLibraryViewController.h"
#include "library/ORVTrackDownloadController.h"
#include "net/ImageLoader.h"
#include "net/ReachabilityMonitor.h"
#include "screens/ORVAlbumListViewLayout.h"
#include "screens/ORVMixtapeViewController.h"
#include "screens/ORVNewReleasesViewController.h"
#include "screens/ORVPopularViewController.h"
#include "screens/ORVSinglesViewController.h"
#include "screens/ORVUpcomingViewController.h"
#include "services/Analytics.h"
#include "shell/LMMenuViewController.h"
#include "shell/LMRevealViewController.h"
#include "shell/LMSidebarSearchViewController.h"
#include "shell/ORVNavigationController.h"
#include "ui/Application.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"
#include "ui/SearchBar.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

#include <cstdio>

ORVAppDelegate::ORVAppDelegate() = default;

// Going away stops the monitor and joins its thread.
ORVAppDelegate::~ORVAppDelegate() = default;

namespace {

// The bars' colours: from iOS 7 on white items and titles on a deep purple with the light status
// bar; before, only the navigation bars and the refresh controls take a purple tint.
void applyAppearance(ui::Application& application) {
    // The same property means different things on the two sides: from iOS 7 on tintColor colours a
    // bar's items and barTintColor its background, while before iOS 7 tintColor colours the
    // background itself. That is why purple goes to barTintColor in one branch and to tintColor in
    // the other.
    if (core::Platform::isIOS7OrLater()) {
        const ui::Color purple = ui::Color::rgb(54, 14, 68);
        auto& navigationBar = ui::NavigationBar::appearance();
        navigationBar.tintColor = ui::Color::whiteColor();
        navigationBar.barTintColor = purple;
        navigationBar.titleTextColor = ui::Color::whiteColor();
        ui::Toolbar::appearance().barTintColor = purple;
        application.setStatusBarStyle(ui::StatusBarStyle::lightContent);
        ui::TabBar::appearance().tintColor = purple;
    } else {
        const ui::Color purple = ui::Color::rgb(58, 2, 91);
        ui::NavigationBar::appearance().tintColor = purple;
        ui::RefreshControl::appearance().tintColor = purple;
    }
}

// A recognizer that drags the container's content open and shut.
std::shared_ptr<ui::PanGestureRecognizer>
makeDragRecognizer(const std::shared_ptr<LMRevealViewController>& reveal) {
    // Each call makes a new recognizer because a recognizer is attached to one view at a time;
    // adding a shared one to a second bar would take it off the first.
    auto drag = std::make_shared<ui::PanGestureRecognizer>();
    drag->addTarget(reveal, &LMRevealViewController::dragContentView);
    // Once the drag is recognized, the touch is cancelled for the bar's own buttons, so a drag
    // that starts on a button does not also press it.
    drag->setCancelsTouchesInView(true);
    return drag;
}

LMMenuCellInfo menuEntry(std::string_view text) {
    // The text is a key into the localized strings, not the final title. The image key is present
    // with an empty pointer rather than left out, so the entry has an image slot but no picture.
    return {{std::string(LMMenuCellTextKey), core::localizedString(text)},
            {std::string(LMMenuCellImageKey), std::shared_ptr<ui::Image>()}};
}

// The sidebar search bar: plain typing, the dark field drawn from its stretchable background and
// the menu's colours.
void styleSearchBar(ui::SearchBar& bar) {
    bar.setAutocapitalizationType(ui::TextAutocapitalizationType::none);
    bar.setAutocorrectionType(ui::TextAutocorrectionType::no);
    bar.setBackgroundImage(ui::Image::imageNamed("searchBarBG.png"));
    bar.setPlaceholder(core::localizedString("Search"));
    bar.setTintColor(ui::Color::rgb(58, 67, 104));
    // Only the bar's direct subviews are tried, and the cast gives null for those that are not
    // text fields. If no field is found at this level, the text colour stays as it was.
    for (const auto& subview : bar.subviews()) {
        if (auto* field = dynamic_cast<ui::TextField*>(subview.get())) {
            field->setTextColor(ui::Color::rgb(154, 162, 176));
        }
    }
    // A missing picture leaves the bar's field background unchanged, because the resizable copy
    // can only be made from an image that was found.
    if (const auto background = ui::Image::imageNamed("searchTextBG.png")) {
        // The insets keep 16 points at the top and bottom and 17 at each side unstretched, so the
        // rounded ends hold their shape while the middle grows with the bar.
        bar.setSearchFieldBackgroundImage(background->resizableImageWithCapInsets({16, 17, 16, 17}),
                                          ui::ControlState::normal);
    }
    bar.setImage(ui::Image::imageNamed("searchBarIcon.png"), ui::SearchBarIcon::search,
                 ui::ControlState::normal);
}

} // namespace

bool ORVAppDelegate::didFinishLaunchingWithOptions(ui::Application& application) {
    reachability_ = net::ReachabilityMonitor::reachabilityWithHostName(ORVCatalogHost());
    reachability_->startNotifier();

    // Runs before any navigation stack or tab bar controller is made below, so that the appearance
    // values are set by the time their bars exist.
    applyAppearance(application);

    services::Analytics::startSession(ORVAnalyticsApplicationKey());
    services::Analytics::setCrashReportingEnabled(true);

    // Has to exist before the drag recognizers, the search screen and the menu, which are all
    // given this container.
    revealController_ = LMRevealViewController::create();
    revealController_->view()->setBackgroundColor(ui::Color::rgb(50, 57, 74));

    // One layout object per screen, so that the three screens share no layout state.
    auto newReleasesLayout = std::make_shared<ORVAlbumListViewLayout>();
    auto popularLayout = std::make_shared<ORVAlbumListViewLayout>();
    auto upcomingLayout = std::make_shared<ORVAlbumListViewLayout>();

    auto newReleases = std::make_shared<ORVNewReleasesViewController>(newReleasesLayout);
    auto library = ORVMixtapeLibraryViewController::create(ui::TableViewStyle::plain);
    auto downloads = ORVDownloadsViewController::create(ui::TableViewStyle::plain);
    auto upcoming = std::make_shared<ORVUpcomingViewController>(upcomingLayout);
    auto popular = std::make_shared<ORVPopularViewController>(popularLayout);
    auto singles = ORVSinglesViewController::create(ui::TableViewStyle::plain);

    // The library tabs, one navigation stack per tab.
    const std::shared_ptr<ui::NavigationController> libraryStacks[] = {
        ORVNavigationController::create(library), ORVNavigationController::create(downloads)};
    auto libraryTabs = std::make_shared<ui::TabBarController>();
    libraryTabs->setViewControllers({libraryStacks[0], libraryStacks[1]}, false);

    // The three lists match by position: section 1, row 2 is "Upcoming" in the entries and the
    // upcoming stack in the controllers. A new row has to be added at the same place in both, and
    // a new section in all three. "New Releases" occurs twice on purpose of position: row 0 of
    // section 1 opens the mixtapes, row 0 of section 2 the singles.
    const std::vector<std::optional<std::string>> headers{std::nullopt, "MIXTAPES", "SINGLES"};
    std::vector<std::vector<LMMenuCellInfo>> entries{
        {menuEntry("Library")},
        {menuEntry("New Releases"), menuEntry("Popular Right Now"), menuEntry("Upcoming")},
        {menuEntry("New Releases")}};
    std::vector<std::vector<std::shared_ptr<ui::ViewController>>> controllers{
        {libraryTabs},
        {ORVNavigationController::create(newReleases), ORVNavigationController::create(popular),
         ORVNavigationController::create(upcoming)},
        {ORVNavigationController::create(singles)}};

    for (const auto& stack : libraryStacks) {
        stack->navigationBar()->addGestureRecognizer(makeDragRecognizer(revealController_));
    }

    searchController_ = LMSidebarSearchViewController::create(revealController_);
    searchController_->view()->setBackgroundColor(ui::Color::clearColor());
    // The weak reference is filled only if a shared pointer already owns this object; otherwise
    // the screen would have no delegate and searches no results. Being weak, it also avoids a
    // cycle, since this object owns the screen.
    searchController_->setSearchDelegate(weak_from_this());
    styleSearchBar(*searchController_->searchBar());

    // Every navigation bar carries one drag recognizer; the tab bar controller's stacks have theirs.
    for (const auto& section : controllers) {
        for (const auto& controller : section) {
            if (dynamic_cast<ui::TabBarController*>(controller.get()) != nullptr) {
                continue;
            }
            // Four stacks get a recognizer here, three for mixtapes and one for singles; with the
            // two library stacks above that makes six recognizers for six bars.
            if (auto* navigation = dynamic_cast<ui::NavigationController*>(controller.get())) {
                navigation->navigationBar()->addGestureRecognizer(makeDragRecognizer(revealController_));
            }
        }
    }

    // The controllers and entries are moved into the menu, so the loop over the controllers has to
    // come before this call. The search screen has to be ready too, because the menu takes its
    // bar.
    menuController_ = LMMenuViewController::create(revealController_, searchController_->searchBar(), headers,
                                                   std::move(controllers), std::move(entries));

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
        // The downloader is shared, so whichever task expires first cancels the whole queue,
        // including downloads added after that task began.
        ORVTrackDownloadController::sharedDownloader().operationQueue().cancelAllOperations();
    });
}

void ORVAppDelegate::revealSideNavigation() {
    if (!revealController_) {
        return;
    }
    // The first argument is the state wanted, not a request to flip, hence the negation: a showing
    // sidebar passes false and closes.
    revealController_->toggleSidebar(!revealController_->isSidebarShowing(), LMSidebarAnimationDuration);
}

void ORVAppDelegate::remoteControlReceivedWithEvent(const ui::Event& event) {
    if (event.type() != ui::EventType::remoteControl) {
        return;
    }
    std::string_view name;
    switch (event.subtype()) {
    // The three commands share one notification, so an observer cannot tell play from pause and
    // has to decide from its own playing state.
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
        // Returning here means that the name is set on every path that reaches the post.
        return;
    }
    core::NotificationCenter::defaultCenter().post(name);
}

// ---- The sidebar search

namespace {

// Used both to ask for a reusable cell and to make a new one; if the two differed, no cell would
// ever be found for reuse.
const std::string kSearchResultCellIdentifier = "LMSearchMenuCell";

// Loads the cover into the cell's image view; a failure writes "errro" and leaves the cell
// without an image.
void loadSearchResultCover(const std::shared_ptr<ui::TableViewCell>& cell,
                           const std::optional<net::URL>& url) {
    // The load must not keep a cell alive after its table has let it go; an image that arrives
    // then is dropped.
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    net::ImageLoader::setImageWithURLRequest(
        cell->imageView(), net::ImageLoader::imageRequestWithURL(url), nullptr,
        [weakCell](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                   std::shared_ptr<ui::Image> image) {
            if (const auto shown = weakCell.lock()) {
                shown->imageView()->setContentMode(ui::ContentMode::scaleToFill);
                shown->imageView()->setImage(std::move(image));
                // The cell was laid out without an image, so it needs another layout pass to make
                // room for the cover beside the labels.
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
            // Each branch calls the callback once. A failure is passed on as no value, which the
            // search screen treats as no results, so the user sees an empty list and not an error.
            if (error) {
                callback(std::nullopt);
                return;
            }
            // The range constructor wraps each list element in a std::any of exactly its own type.
            // The casts in the row and pick handlers name std::shared_ptr<ORVMixtape>, so a change
            // of the element type has to be made there as well.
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
    // The pointer form of the cast gives null for an entry of another type instead of throwing;
    // such an entry ends as a row with empty labels.
    const auto* held = std::any_cast<std::shared_ptr<ORVMixtape>>(&entry);
    const std::shared_ptr<ORVMixtape> mixtape = held != nullptr ? *held : nullptr;
    // The conditional yields a temporary shared pointer, whose life the const reference extends to
    // the end of the function.
    const auto& artist = mixtape ? mixtape->artist() : nullptr;
    // The labels are set even when there is nothing to show, because a reused cell still carries
    // the texts of its previous row.
    cell->textLabel()->setText(mixtape ? mixtape->title().value_or("") : "");
    cell->detailTextLabel()->setText(artist ? artist->name().value_or("") : "");
    // A load still running for the entry the cell showed before is dropped.
    net::ImageLoader::cancelImageRequestOperation(*cell->imageView());
    // Clears the previous row's cover, which would otherwise stay beside the new title until the
    // new cover arrives.
    cell->imageView()->setImage(nullptr);
    if (!mixtape) {
        return cell;
    }
    // The tag names the mixtape the cell shows, so that a fetch answering after the cell has been
    // given another mixtape is ignored.
    const std::int32_t identifier = mixtape->identifier();
    // Set before the fetch starts, so that even an immediate answer finds the right tag. If the
    // cell shows mixtape 7 and is then reused for 9, the answer for 7 finds tag 9 and stops.
    cell->setTag(identifier);
    std::weak_ptr<ui::TableViewCell> weakCell = cell;
    ORVMixtape::mixtapeWithID(identifier, [weakCell, identifier](const std::shared_ptr<ORVMixtape>& fetched,
                                                                 const std::optional<net::Error>&) {
        const auto shown = weakCell.lock();
        if (!shown || shown->tag() != identifier) {
            return;
        }
        // The fetch's error is not examined: a null mixtape simply becomes a missing address,
        // which is passed to the image loader like any other.
        loadSearchResultCover(shown, fetched ? fetched->frontCoverURL() : std::nullopt);
    });
    return cell;
}

std::shared_ptr<ui::ViewController>
ORVAppDelegate::makeMixtapeScreen(const std::shared_ptr<ORVMixtape>& mixtape) {
    auto screen = ORVMixtapeViewController::create(ui::TableViewStyle::plain);
    screen->setMixtape(mixtape);
    return screen;
}

void ORVAppDelegate::searchResult(const LMSidebarSearchEntry& entry, const ui::IndexPath& /*indexPath*/) {
    const auto* held = std::any_cast<std::shared_ptr<ORVMixtape>>(&entry);
    if (held == nullptr || !*held || !revealController_) {
        return;
    }
    // The entry is read for the last time here, before the search is ended below, so the later
    // steps do not depend on the search screen still holding it.
    auto navigation = std::make_shared<ui::NavigationController>(makeMixtapeScreen(*held));
    // The container keeps the stack as its content; the delegate keeps no reference of its own.
    revealController_->setContentViewController(navigation);
    if (searchController_) {
        // Ends the search without animation, so the container has left its search mode and the bar
        // is back in the menu before the sidebar starts to close.
        searchController_->searchDisplayController()->setActive(false, false);
    }
    revealController_->toggleSidebar(false, LMSidebarAnimationDuration);
    if (menuController_) {
        // The new content belongs to no menu row, so a row left highlighted would point at a
        // screen that is no longer shown.
        menuController_->deselectRows();
    }
    navigation->navigationBar()->addGestureRecognizer(makeDragRecognizer(revealController_));
}
