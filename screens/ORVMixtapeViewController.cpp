/*
 * Drives the mixtape screen from one shared record, mixtape_, which the rows, header texts, cover
 * key, tweet and downloads read when they need it. viewDidLoad makes the header, viewWillAppear
 * fills it and puts the table in front, and viewDidAppear fetches the record while it has no
 * tracks. A successful fetch replaces mixtape_ and may start a cover load, which ends in
 * showLoadedCover. Code that changes mixtape_ or its tracks must also tell the table, since the
 * row count is read live. Tapping the action button leads through the sheet to a tweet or to the
 * track picker, whose choice comes back in didSelectTracks.
 */
#include "screens/ORVMixtapeViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVCoverThumbnail.h"
#include "catalog/ORVStringAdditions.h"
#include "library/ORVLibraryController.h"
#include "library/ORVTrackDownloadController.h"
#include "net/ImageLoader.h"
#include "playback/ORVPlayerPresentation.h"
#include "playback/ORVPlayerViewController.h"
#include "screens/ORVMixtapeInfoView.h"
#include "screens/ORVTrackCell.h"
#include "services/ComposeViewController.h"
#include "services/StackBlur.h"
#include "shell/ORVAppDelegate.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

#include <algorithm>

namespace {

bool isTwitterAvailable() {
    return services::ComposeViewController::isAvailableForServiceType(services::ServiceType::twitter);
}

// Judges the whole mixtape by its first track: a file address there counts as downloaded. An empty
// list, or a first track with no play address, gives false.
bool hasDownloadedTracks(const ORVMixtape& mixtape) {
    const ORVTrackList tracks = mixtape.tracks();
    return !tracks.empty() && tracks.front()->playURL() && tracks.front()->playURL()->isFileURL();
}

// A missing artist and an artist without a name both give an empty string, so the caller can
// append the result without a test.
std::string artistName(const std::shared_ptr<ORVArtist>& artist) {
    return artist ? artist->name().value_or("") : "";
}

} // namespace

std::shared_ptr<ORVMixtapeViewController> ORVMixtapeViewController::create(ui::TableViewStyle style) {
    return ORVTableViewController::create<ORVMixtapeViewController>(style);
}

ORVMixtapeViewController::ORVMixtapeViewController(ui::TableViewStyle style)
    : ORVTableViewController(style) {}

ORVMixtapeViewController::~ORVMixtapeViewController() = default;

// Pending callbacks capture this pointer to keep the screen alive. It needs a shared_ptr that
// already owns the screen, so it can't be used in the constructor.
std::shared_ptr<ORVMixtapeViewController> ORVMixtapeViewController::self() {
    return std::static_pointer_cast<ORVMixtapeViewController>(shared_from_this());
}

// ---- Share texts

std::string ORVMixtapeViewController::coverKey(std::int32_t mixtapeIdentifier) {
    // showLoadedCover stores under this key, and showHeaderCover and shareOnTwitter read with it,
    // so its form must stay the same for all three. Identifier 42 gives "mixtape-42".
    return "mixtape-" + std::to_string(mixtapeIdentifier);
}

std::string ORVMixtapeViewController::tweetText(const ORVMixtape& mixtape) {
    std::string text = "[MIXTAPE] " + mixtape.title().value_or("") + " - " +
                       ORVPlayerViewController::handleOrNameOfArtist(mixtape.artist().get());
    if (mixtape.coartist()) {
        text += " & " + ORVPlayerViewController::handleOrNameOfArtist(mixtape.coartist().get());
    }
    return text + " via @Orvalo app.";
}

ORVMixtapeViewController::TweetAttachment
ORVMixtapeViewController::tweetAttachment(const ORVMixtape& mixtape) {
    // The || binds tighter than the ?:, so either condition alone picks the cached cover. Only a
    // mixtape with tracks whose first one is not a local file gets the short URL.
    return mixtape.tracks().empty() || hasDownloadedTracks(mixtape) ? TweetAttachment::cachedCover
                                                                    : TweetAttachment::shortURL;
}

// ---- Navigation items and the menu

void ORVMixtapeViewController::showMenu() {
    auto delegate = ui::Application::sharedApplication().delegate();
    // The cast gives null for a missing delegate or one of another type, and the tap then does
    // nothing.
    if (auto* application = dynamic_cast<ORVAppDelegate*>(delegate.get())) {
        application->revealSideNavigation();
    }
}

void ORVMixtapeViewController::editButtonTapped() {
    tableView()->setEditing(true, true);
    // Edit and Done replace each other in the same place, each one's handler installing the other.
    // The handler holds a bare this and the item gets only a weak pointer, so the button does not
    // keep its own screen alive.
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::done, weak_from_this(),
                                          [this](ui::BarButtonItem&) { doneButtonTapped(); }),
        true);
}

void ORVMixtapeViewController::doneButtonTapped() {
    tableView()->setEditing(false, true);
    navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::edit, weak_from_this(),
                                          [this](ui::BarButtonItem&) { editButtonTapped(); }),
        true);
}

// ---- Load and layout

void ORVMixtapeViewController::viewDidLoad() {
    ORVTableViewController::viewDidLoad();
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::withTitle("Mixtape", ui::BarButtonItemStyle::bordered, {}, nullptr));
    tableView()->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);

    const ui::Rect bounds = view()->bounds();
    mixtapeInfoView_ = ORVMixtapeInfoView::create({bounds.x(), bounds.y(), bounds.width(), kHeaderHeight});
    mixtapeInfoView_->setAutoresizingMask(ui::AutoresizingMask::flexibleBottomMargin);
    view()->addSubview(mixtapeInfoView_);

    view()->setBackgroundColor(ui::Color::whiteColor());
    navigationItem()->setTitle("Mixtape");

    // The flag is read for the Edit button only here, so setting it after the view has loaded adds
    // no button, although canEditRowAtIndexPath and applyFetchedMixtape follow its current value.
    if (isMixtapeDownloaded_) {
        navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::edit, weak_from_this(),
                                              [this](ui::BarButtonItem&) { editButtonTapped(); }));
    }
}

void ORVMixtapeViewController::setTopMargin(double margin) {
    // Until viewDidLoad has run there is no header, and only the base's part applies.
    if (!mixtapeInfoView_) {
        ORVTableViewController::setTopMargin(margin);
        return;
    }
    // The frame is read before the base call, so the header keeps the x, width and height it had
    // then, and only its y becomes the margin.
    const ui::Rect header = mixtapeInfoView_->frame();
    ORVTableViewController::setTopMargin(margin);
    mixtapeInfoView_->setFrame({header.x(), margin, header.width(), header.height()});
}

// ---- Appearance

void ORVMixtapeViewController::viewWillAppear(bool animated) {
    ORVTableViewController::viewWillAppear(animated);
    const auto& table = tableView();
    // The inset leaves room for the header above the first row. It pairs with kPullLimit: an inset
    // of 100 puts the resting offset at -100, so the two constants have to change together.
    table->setContentInset({kHeaderHeight, 0, 0, 0});
    // The header lies behind the table, so it shows only through a clear table background.
    table->setBackgroundColor(ui::Color::clearColor());
    auto* navigation = navigationController();
    if (navigation != nullptr) {
        navigation->navigationBar()->setTranslucent(false);
    }
    view()->bringSubviewToFront(table.get());

    showHeaderTexts();
    // applyFetchedMixtape ends this loading state once a released mixtape arrives. After a failed
    // fetch, or for an unreleased mixtape, the state stays on and its label carries the message.
    if (!mixtape_ || mixtape_->tracks().empty()) {
        table->setIsLoading(true);
    }
    showHeaderCover();

    // Only the first screen of the stack gets the menu button; a pushed one leaves its left item
    // untouched.
    if (navigation != nullptr && !navigation->viewControllers().empty() &&
        navigation->viewControllers().front().get() == this) {
        navigationItem()->setLeftBarButtonItem(
            ui::BarButtonItem::withImage(ui::Image::imageNamed("list.png"), ui::BarButtonItemStyle::bordered,
                                         weak_from_this(), [this](ui::BarButtonItem&) { showMenu(); }));
    }

    // May swap mixtape_ for the library's copy. That copy has the same identifier, so the view
    // counted below is for the same mixtape.
    refreshFromLibrary();

    if (mixtape_) {
        ORVMixtape::incrementView(mixtape_->identifier());
    }
}

void ORVMixtapeViewController::showHeaderTexts() {
    std::string title;
    std::string artists;
    if (mixtape_) {
        title = mixtape_->title().value_or("");
        artists = artistName(mixtape_->artist());
        // Artists "Ann" and "Bo" give "Ann & Bo"; without a co-artist the line is just "Ann". With
        // no record both labels are set to empty text.
        if (mixtape_->coartist()) {
            artists += " & " + artistName(mixtape_->coartist());
        }
    }
    mixtapeInfoView_->titleLabel()->setText(title);
    mixtapeInfoView_->artistLabel()->setText(artists);
}

// The cover store first; only without a stored cover does the screen ask the catalogue for the
// record, for its cover address alone.
void ORVMixtapeViewController::showHeaderCover() {
    const auto& imageView = mixtapeInfoView_->albumImageView();
    // An image already in the header is kept, so coming back to the screen neither reads the store
    // nor starts a request.
    if (imageView->image() || !mixtape_) {
        return;
    }
    if (auto cached = ORVCachedImageController::cachedImageWithIdentifier(coverKey(mixtape_->identifier()))) {
        imageView->setImage(services::stackBlur(*cached, kCoverBlurRadius));
        return;
    }
    // A failed fetch has no record and so no cover to load; starting a load anyway would only
    // cancel a cover load of the first fetch that may be on its way into the same view.
    ORVMixtape::mixtapeWithID(mixtape_->identifier(),
                              [screen = self()](const std::shared_ptr<ORVMixtape>& fetched,
                                                const std::optional<net::Error>& error) {
                                  if (!error && fetched) {
                                      screen->loadCover(*fetched, CoverPath::appearance);
                                  }
                              });
}

// The library's newer copy of a library mixtape, while downloads run: it lists the tracks that
// have finished since the screen was last shown. Reads nothing otherwise.
void ORVMixtapeViewController::refreshFromLibrary() {
    if (!mixtape_ || ORVTrackDownloadController::sharedDownloader().downloadQueue().empty() ||
        !hasDownloadedTracks(*mixtape_)) {
        return;
    }
    const auto identifier = mixtape_->identifier();
    // Takes the first stored mixtape with the same identifier and reloads, because the row count
    // comes from the record just replaced. Without a match the current record and rows stay.
    for (const auto& stored : ORVLibraryController::sharedLibraryController().mixtapes()) {
        if (stored->identifier() == identifier) {
            mixtape_ = stored;
            tableView()->reloadData();
            return;
        }
    }
}

// ---- First fetch

void ORVMixtapeViewController::viewDidAppear(bool animated) {
    ORVTableViewController::viewDidAppear(animated);
    // Noted before the fetch starts and passed along by value. A stored cover shown by
    // viewWillAppear makes it true, and the fetch then loads none. A cover still on its way counts
    // as missing, so the fetch starts its own load.
    const bool hadCover = mixtapeInfoView_->albumImageView()->image() != nullptr;
    if (!mixtape_ || !mixtape_->tracks().empty()) {
        return;
    }
    fetchMixtape(hadCover);
}

void ORVMixtapeViewController::fetchMixtape(bool hadCover) {
    ORVMixtape::mixtapeWithID(mixtape_->identifier(),
                              [screen = self(), hadCover](const std::shared_ptr<ORVMixtape>& fetched,
                                                          const std::optional<net::Error>& error) {
                                  // mixtape_ is left as it was, still without tracks, so the next
                                  // appearance tries the fetch again.
                                  if (error || !fetched) {
                                      screen->tableView()->loadingLabel()->setText(kErrorText);
                                      return;
                                  }
                                  screen->applyFetchedMixtape(fetched, hadCover);
                              });
}

void ORVMixtapeViewController::applyFetchedMixtape(const std::shared_ptr<ORVMixtape>& fetched,
                                                   bool hadCover) {
    // Replaced before the reload, since the table reads its rows from mixtape_. An unreleased
    // mixtape is kept as well, but its rows are not reloaded.
    mixtape_ = fetched;
    const auto& table = tableView();
    if (fetched->released()) {
        table->reloadData();
        table->setIsLoading(false);
        // A library mixtape already has Edit in this place, which the action button would replace.
        if (!isMixtapeDownloaded_) {
            navigationItem()->setRightBarButtonItem(
                ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::action, weak_from_this(),
                                                  [this](ui::BarButtonItem&) { downloadButtonTapped(); }),
                true);
        }
    } else {
        table->loadingLabel()->setText(kNotReleasedText);
    }
    if (!hadCover) {
        loadCover(*fetched, CoverPath::firstFetch);
    }
}

// ---- Cover loading

void ORVMixtapeViewController::loadCover(const ORVMixtape& record, CoverPath path) {
    // Without an address the load could only fail, after cancelling the one in flight.
    if (!record.frontCoverURL()) {
        return;
    }
    // The first fetch names the cover now; the appearance path names it when it arrives.
    std::optional<std::string> key;
    if (path == CoverPath::firstFetch && mixtape_) {
        key = coverKey(mixtape_->identifier());
    }
    // Only success changes the header. The failure handler is empty, so a failed load leaves the
    // image view's picture as it was.
    net::ImageLoader::setImageWithURLRequest(
        mixtapeInfoView_->albumImageView(), net::ImageLoader::imageRequestWithURL(record.frontCoverURL()),
        nullptr,
        [screen = self(), key, path](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                                     std::shared_ptr<ui::Image> image) {
            // The appearance path passes no key, so the name comes from the record the screen
            // holds when the image arrives.
            const std::string name =
                key ? *key : coverKey(screen->mixtape_ ? screen->mixtape_->identifier() : 0);
            screen->showLoadedCover(image, name, path);
        },
        [](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&, const net::Error&) {});
}

void ORVMixtapeViewController::showLoadedCover(const std::shared_ptr<ui::Image>& image,
                                               const std::string& key, CoverPath path) {
    if (!image) {
        return;
    }
    // Stored before blurring: showHeaderCover blurs what it reads, so a blurred copy would be
    // blurred twice, and a tweet would attach the blurred picture.
    ORVCachedImageController::cacheImage(image, key);
    auto blurred = services::stackBlur(*image, kCoverBlurRadius);
    const auto& imageView = mixtapeInfoView_->albumImageView();
    if (path == CoverPath::firstFetch) {
        // Hidden before the image is set, so the cover fades in from nothing instead of flashing
        // first. The appearance path leaves the alpha alone and shows the cover at once.
        imageView->setAlpha(0);
    }
    imageView->setImage(std::move(blurred));
    if (path == CoverPath::firstFetch) {
        // Although imageView is a reference, the capture copies the shared pointer, so the view
        // outlives this call for as long as the block is kept.
        ui::View::animateWithDuration(kCoverFadeDuration, [imageView] { imageView->setAlpha(1); });
    }
}

// ---- Rows

int ORVMixtapeViewController::numberOfSectionsInTableView(ui::TableView&) { return 1; }

int ORVMixtapeViewController::numberOfRowsInSection(ui::TableView&, int) {
    return mixtape_ ? static_cast<int>(mixtape_->tracks().size()) : 0;
}

double ORVMixtapeViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

// Gives null for no record or a row outside the list: with 3 tracks, rows 0 to 2 give a track and
// row 3 gives null. Negative rows must be turned away before the cast, which would make -1 a huge
// index.
std::shared_ptr<ORVTrack> ORVMixtapeViewController::trackAt(int row) const {
    if (!mixtape_ || row < 0) {
        return nullptr;
    }
    const ORVTrackList tracks = mixtape_->tracks();
    return static_cast<std::size_t>(row) < tracks.size() ? tracks[static_cast<std::size_t>(row)] : nullptr;
}

std::shared_ptr<ui::TableViewCell>
ORVMixtapeViewController::cellForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<ORVTrackCell>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = ORVTrackCell::create(ui::TableViewCellStyle::defaultStyle, kCellIdentifier);
    }
    const auto track = trackAt(indexPath.row);
    // A reused cell still carries the texts of its former row, so both are cleared when there is
    // no track to show.
    if (!track) {
        cell->titleLabel()->setText("");
        cell->durationLabel()->setText("");
        return cell;
    }
    cell->titleLabel()->setText(std::to_string(track->position()) + ". " + track->title().value_or(""));
    cell->durationLabel()->setText(ORV_timeFormatted(track->duration()));
    return cell;
}

void ORVMixtapeViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                       const ui::IndexPath& indexPath) {
    // Comes before the checks, so the highlight goes away even when there is nothing to play.
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto track = trackAt(indexPath.row);
    auto* navigation = navigationController();
    if (!track || navigation == nullptr) {
        return;
    }
    ORVPresentPlayer(*navigation, ORVPlayerPresenter::mixtapeTrackRow, std::move(track));
}

// ---- Editing

bool ORVMixtapeViewController::canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return isMixtapeDownloaded_;
}

void ORVMixtapeViewController::commitEditingStyle(ui::TableView& tableView,
                                                  ui::TableViewCellEditingStyle style,
                                                  const ui::IndexPath& indexPath) {
    if (style != ui::TableViewCellEditingStyle::deleteStyle) {
        return;
    }
    // The track holds its mixtape (and so its siblings) until the end of the deletion.
    const auto track = trackAt(indexPath.row);
    if (!track) {
        return;
    }
    const auto kept = track->mixtape();
    auto& library = ORVLibraryController::sharedLibraryController();
    library.removeTrackFromLibrary(*track);

    ORVTrackList remaining = mixtape_->tracks();
    // Compares the objects themselves, not their titles or positions, so a second track with equal
    // data stays in the list.
    std::erase_if(remaining, [&](const std::shared_ptr<ORVTrack>& t) { return t.get() == track.get(); });
    const bool none = remaining.empty();
    // The record shrinks before the table is told, so numberOfRowsInSection already gives the new
    // count when the row goes: 4 after deleting one of 5.
    mixtape_->setTracks(remaining);
    tableView.deleteRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::automatic);

    if (none) {
        // A track that names no mixtape skips the library removal, but the screen still pops
        // because it has no rows left.
        if (kept) {
            library.removeMixtapeFromLibrary(*kept);
        }
        if (auto* navigation = navigationController()) {
            navigation->popViewControllerAnimated(true);
        }
    }
}

// ---- The pull-down clamp

void ORVMixtapeViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const ui::Point offset = scrollView.contentOffset();
    // An offset of -130 is set back to -100. If that change calls this method again, -100 is not
    // below the limit and the clamp stops there.
    if (offset.y < kPullLimit) {
        scrollView.setContentOffset({offset.x, kPullLimit});
    }
}

// ---- The action sheet, sharing and downloading

void ORVMixtapeViewController::downloadButtonTapped() {
    // The order here fixes the indexes clickedButtonAtIndex expects: with Twitter, 0 shares and 1
    // downloads; without it, 0 downloads. A button added here needs its case there.
    std::vector<std::string> buttons;
    if (isTwitterAvailable()) {
        buttons.push_back(kShareButtonTitle);
    }
    buttons.push_back(kDownloadButtonTitle);
    auto sheet = ui::ActionSheet::create(std::nullopt, self(), "Cancel", std::move(buttons));
    const ui::Rect bounds = view()->bounds();
    sheet->showFromRect({0, bounds.height(), bounds.width(), 0}, *view(), true);
}

void ORVMixtapeViewController::clickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
    if (isTwitterAvailable()) {
        if (buttonIndex == 0) {
            shareOnTwitter();
        } else if (buttonIndex == 1) {
            downloadMixtape();
        }
    } else if (buttonIndex == 0) {
        downloadMixtape();
    }
}

void ORVMixtapeViewController::shareOnTwitter() {
    auto composer =
        services::ComposeViewController::composeViewControllerForServiceType(services::ServiceType::twitter);
    if (!composer || !mixtape_) {
        return;
    }
    // Either attachment may be missing, with no cover in the store or no short URL on the record;
    // the composer then opens with the text alone.
    if (tweetAttachment(*mixtape_) == TweetAttachment::cachedCover) {
        if (auto cover =
                ORVCachedImageController::cachedImageWithIdentifier(coverKey(mixtape_->identifier()))) {
            composer->addImage(std::move(cover));
        }
    } else if (mixtape_->shortURL()) {
        composer->addURL(*mixtape_->shortURL());
    }
    composer->setInitialText(tweetText(*mixtape_));
    presentViewController(composer, true);
}

void ORVMixtapeViewController::downloadMixtape() {
    auto picker = ORVMixtapeTrackDownloadViewController::create(ui::TableViewStyle::plain);
    auto navigation = std::make_shared<ui::NavigationController>(picker);
    // The record and the delegate are set before presenting, so the picker has both by the time it
    // is shown.
    picker->setMixtape(mixtape_);
    picker->setDelegate(self());
    presentViewController(navigation, true);
}

void ORVMixtapeViewController::didSelectTracks(ORVMixtapeTrackDownloadViewController&,
                                               const ORVTrackList& tracks) {
    // The list is the picker's own; keep the tracks while the picker goes.
    const ORVTrackList chosen = tracks;
    dismissViewControllerAnimated(true);
    ui::AlertView::create("Mixtape Downloading",
                          "This mixtape has started downloading. Find it in your Library.", {}, "Ok")
        ->show();
    // Only the thumbnail needs the record; the chosen tracks are queued with or without it, after
    // the thumbnail call.
    if (mixtape_) {
        writeCoverThumbnailForMixtape(mixtape_->identifier());
    }
    auto& downloader = ORVTrackDownloadController::sharedDownloader();
    for (const auto& track : chosen) {
        downloader.downloadTrack(track);
    }
}
