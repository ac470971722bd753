/*
 * Fills the grid from mixtapes_ and turns reachability changes, appearances and filled last tiles
 * into calls of the loading hooks. A reachability change stores networkStatus_ and viewWillAppear
 * acts on the stored value; both go through networkBecameReachable, which chooses between showing
 * the list and asking for it. A feed answers through setMixtapes, setHasContent and
 * setIsAtBottomOfList. Since setMixtapes does not tell the grid, the feed must call reloadData
 * after it.
 */
#include "screens/ORVAlbumListViewController.h"

#include "core/NotificationCenter.h"
#include "net/ReachabilityMonitor.h"
#include "screens/ORVAlbumCollectionViewCell.h"
#include "screens/ORVAlbumListFooterView.h"
#include "screens/ORVCatalogueReachability.h"
#include "screens/ORVMixtapeViewController.h"
#include "shell/ORVAppDelegate.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/RefreshControl.h"

#include <cmath>

namespace {

// One string for registering in viewDidLoad and for dequeuing, so the two cannot drift apart.
const std::string kCellIdentifier(ORVAlbumListViewController::kCellReuseIdentifier);
const std::string kFooterIdentifier(ORVAlbumListViewController::kFooterReuseIdentifier);

// The artist line of a tile: "<artist> & <coartist>", or the artist alone.
std::string artistLine(const ORVMixtape& mixtape) {
    // A null artist or one without a name gives an empty string, so a missing artist with the
    // coartist "B" reads " & B".
    const auto name = [](const std::shared_ptr<ORVArtist>& artist) {
        return artist ? artist->name().value_or("") : std::string();
    };
    if (mixtape.coartist()) {
        return name(mixtape.artist()) + " & " + name(mixtape.coartist());
    }
    return name(mixtape.artist());
}

} // namespace

ORVAlbumListViewController::ORVAlbumListViewController(std::shared_ptr<ui::CollectionViewLayout> layout)
    : layout_(std::move(layout)) {}

// The observer captured a plain pointer to this screen, so it is removed before anything else is
// taken down. The grid and refresh control are shared pointers that others may still hold, hence
// they are also detached from the view and the grid loses its data source and delegate.
ORVAlbumListViewController::~ORVAlbumListViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this, net::ReachabilityChangedNotification);
    if (collectionView_) {
        collectionView_->removeFromSuperview();
        collectionView_->setDataSource({});
        collectionView_->setDelegate({});
    }
    if (refreshControl_) {
        refreshControl_->removeFromSuperview();
    }
}

void ORVAlbumListViewController::viewDidLoad() {
    ORVViewController::viewDidLoad();
    // The screen stops observing when it goes, so the observer may call it through a plain pointer.
    core::NotificationCenter::defaultCenter().addObserver(
        this, net::ReachabilityChangedNotification, nullptr,
        [this](const core::Notification&) { reachabilityDidChangeNotification(); });

    const auto& root = view();
    collectionView_ = std::make_shared<ui::CollectionView>(root->bounds(), layout_);
    collectionView_->setAutoresizingMask(ui::AutoresizingMask::flexibleWidth |
                                         ui::AutoresizingMask::flexibleHeight);
    // shared_from_this needs a shared pointer that already owns the screen, which is why this
    // wiring happens here and not in the constructor.
    const auto self = std::static_pointer_cast<ORVAlbumListViewController>(shared_from_this());
    collectionView_->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(self));
    collectionView_->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    root->addSubview(collectionView_);
    // Applies a margin that setTopMargin received before the grid existed, when it could only be
    // stored.
    placeGrid();

    collectionView_->registerClass<ORVAlbumCollectionViewCell>(kCellIdentifier);
    collectionView_->registerClassForSupplementaryViewOfKind<ORVAlbumListFooterView>(
        ui::CollectionElementKindSectionFooter, kFooterIdentifier);
    collectionView_->setBackgroundColor(ui::Color::white(0.98));

    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withImage(ui::Image::imageNamed("list.png"), ui::BarButtonItemStyle::bordered,
                                     weak_from_this(), [this](ui::BarButtonItem&) { revealButtonTapped(); }));

    refreshControl_ = std::make_shared<ui::RefreshControl>();
    refreshControl_->setTintColor(ui::Color::rgb(58, 2, 91));
    refreshControl_->addTarget(
        weak_from_this(), [this](ui::Control&) { refreshData(); }, ui::ControlEvents::valueChanged);
    collectionView_->addSubview(refreshControl_);
    refreshControl_->sizeToFit();
}

// Runs at every appearance, so coming back to a screen whose list is empty, for example after a
// failed refresh, asks for the first page again if the stored status is reachable. The grid is
// placed again because the view's bounds may have changed since loading.
void ORVAlbumListViewController::viewWillAppear(bool animated) {
    ORVViewController::viewWillAppear(animated);
    if (networkStatus_ != 0) {
        networkBecameReachable();
    }
    placeGrid();
}

void ORVAlbumListViewController::viewDidAppear(bool animated) {
    ORVViewController::viewDidAppear(animated);
    if (collectionView_) {
        collectionView_->setScrollsToTop(true);
    }
}

// The notification's content is ignored and the status read afresh. Losing the connection covers a
// filled grid too, but mixtapes_ is kept, so the tiles can be shown again without a new request.
void ORVAlbumListViewController::reachabilityDidChangeNotification() {
    networkStatus_ = static_cast<int>(ORVCatalogueReachabilityStatus());
    if (networkStatus_ != 0) {
        networkBecameReachable();
    } else {
        showErrorCover();
    }
}

// With an empty list a cover already up stays until the feed's answer removes it. Nothing here
// remembers a first load under way, so a second appearance or change may send loadFirstBatch
// again.
void ORVAlbumListViewController::networkBecameReachable() {
    if (!mixtapes_.empty()) {
        setHasContent(true);
    } else {
        loadFirstBatch();
    }
}

void ORVAlbumListViewController::revealButtonTapped() {
    auto delegate = ui::Application::sharedApplication().delegate();
    // With a delegate of another kind the tap does nothing.
    if (auto* application = dynamic_cast<ORVAppDelegate*>(delegate.get())) {
        application->revealSideNavigation();
    }
}

int ORVAlbumListViewController::numberOfSectionsInCollectionView(ui::CollectionView&) { return 1; }

int ORVAlbumListViewController::numberOfItemsInSection(ui::CollectionView&, int) {
    return static_cast<int>(mixtapes_.size());
}

std::shared_ptr<ui::CollectionViewCell>
ORVAlbumListViewController::cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                   const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ORVAlbumCollectionViewCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, indexPath));
    // An index outside the list returns the dequeued cell unfilled; it also keeps the row from
    // being cast to a huge unsigned number when negative.
    if (!cell || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mixtapes_.size()) {
        return cell;
    }
    const auto& mixtape = mixtapes_[static_cast<std::size_t>(indexPath.row)];
    cell->setFrontCoverURL(mixtape->frontCoverURL(), mixtape->identifier());
    cell->titleLabel()->setText(mixtape->title().value_or(""));
    cell->artistLabel()->setText(artistLine(*mixtape));
    cell->setReleaseDate(mixtape->releasedAt());

    // With 10 mixtapes row 9 asks for more; after 10 are appended row 19 does. The hook can be
    // called repeatedly for the same list size, so an override has to cope with repeats, as
    // ORVFeedPaging does with its in-flight flag.
    if (static_cast<std::size_t>(indexPath.row) + 1 == mixtapes_.size() && !isAtBottomOfList_) {
        loadNextBatch();
    }
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> ORVAlbumListViewController::viewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) {
    if (!footerShown_ || kind != ui::CollectionElementKindSectionFooter) {
        return nullptr;
    }
    return collectionView.dequeueReusableSupplementaryViewOfKind(kind, kFooterIdentifier, indexPath);
}

void ORVAlbumListViewController::didSelectItemAtIndexPath(ui::CollectionView&,
                                                          const ui::IndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mixtapes_.size()) {
        return;
    }
    // Outside a navigation stack the tap has no effect.
    auto* navigation = navigationController();
    auto screen = mixtapeScreenFor(mixtapes_[static_cast<std::size_t>(indexPath.row)]);
    if (navigation != nullptr && screen) {
        navigation->pushViewController(std::move(screen), true);
    }
}

std::shared_ptr<ui::ViewController>
ORVAlbumListViewController::mixtapeScreenFor(const std::shared_ptr<ORVMixtape>& mixtape) {
    auto screen = ORVMixtapeViewController::create(ui::TableViewStyle::plain);
    screen->setMixtape(mixtape);
    return screen;
}

// The flag decides whether a footer view is supplied and the layout's size decides whether room is
// kept for it, so both change here together. With a layout that is not a flow layout only the flag
// changes.
void ORVAlbumListViewController::setIsFooterVisible(bool visible) {
    footerShown_ = visible;
    if (auto* flow = dynamic_cast<ui::CollectionViewFlowLayout*>(layout_.get())) {
        flow->setFooterReferenceSize(visible ? kFooterSize : ui::Size{});
    }
}

// The footer follows the flag: it shows exactly when another page may still be asked for, until
// setIsFooterVisible is called on its own.
void ORVAlbumListViewController::setIsAtBottomOfList(bool atBottom) {
    isAtBottomOfList_ = atBottom;
    setIsFooterVisible(!atBottom);
}

void ORVAlbumListViewController::setHasContent(bool hasContent) {
    hasContent_ = hasContent;
    if (hasContent) {
        if (alertOverlayView_) {
            alertOverlayView_->removeFromSuperview();
        }
        return;
    }
    // The cover is built once and kept after removal, so later calls reuse its frames and only add
    // it again.
    const auto& root = view();
    if (!alertOverlayView_) {
        const ui::Rect bounds = root->bounds();
        alertOverlayView_ = std::make_shared<ui::View>(bounds);
        const auto& image = detailImageView();
        const auto& label = detailLabel();
        alertOverlayView_->addSubview(image);
        alertOverlayView_->addSubview(label);
        const ui::Size imageSize = image->frame().size;
        // In a 320 x 480 view the 200-point image gets x 60 and y (480 - 200 - 40) / 2 = 120. The
        // label then starts at 120 + 200 + 25 = 345 and is 220 wide. The image must be placed
        // first, as the label's y is read from its frame.
        image->setFrame({std::round((bounds.width() - imageSize.width) / 2),
                         std::round((bounds.height() - imageSize.height - 40) / 2), imageSize.width,
                         imageSize.height});
        label->setFrame(
            {50, image->frame().y() + imageSize.height + 25, bounds.width() - 100, label->frame().height()});
        label->setNumberOfLines(0);
        alertOverlayView_->setBackgroundColor(ui::Color::whiteColor());
    }
    // Added at every call, so the cover goes above views added since it was last shown.
    root->addSubview(alertOverlayView_);
}

// The cover goes up first, because its first showing gives the label its width and lifts the line
// limit; the text is set and measured after that.
void ORVAlbumListViewController::showErrorCover() {
    setHasContent(false);
    detailImageView()->setImage(ui::Image::imageNamed("error.png"));
    detailLabel()->setText(kErrorText);
    detailLabel()->sizeToFit();
}

// Made on first use, so a feed can set the picture before any cover exists.
const std::shared_ptr<ui::ImageView>& ORVAlbumListViewController::detailImageView() {
    if (!detailImageView_) {
        detailImageView_ =
            std::make_shared<ui::ImageView>(ui::Rect{0, 0, kDetailImageSide, kDetailImageSide});
        detailImageView_->setBackgroundColor(ui::Color::clearColor());
        detailImageView_->setAutoresizingMask(
            ui::AutoresizingMask::flexibleLeftMargin | ui::AutoresizingMask::flexibleRightMargin |
            ui::AutoresizingMask::flexibleTopMargin | ui::AutoresizingMask::flexibleBottomMargin);
    }
    return detailImageView_;
}

const std::shared_ptr<ui::Label>& ORVAlbumListViewController::detailLabel() {
    if (!detailLabel_) {
        // The zero width is a start value: setHasContent sets the real one and keeps the label's
        // height.
        detailLabel_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 0, 20});
        detailLabel_->setTextAlignment(ui::TextAlignment::center);
        detailLabel_->setBackgroundColor(ui::Color::clearColor());
        detailLabel_->setFont(ui::Font::boldSystemFontOfSize(14));
        detailLabel_->setTextColor(ui::Color::white(0.6));
    }
    return detailLabel_;
}

void ORVAlbumListViewController::setTopMargin(double margin) {
    topMargin_ = margin;
    placeGrid();
}

// Starts from the view's bounds and not from the grid's present frame, so repeated calls do not
// add the margin twice. A 320 x 480 view with margin 44 gives y 44 and height 436. Before the view
// is loaded it returns without touching view().
void ORVAlbumListViewController::placeGrid() {
    if (!collectionView_ || !isViewLoaded()) {
        return;
    }
    ui::Rect frame = view()->bounds();
    frame.origin.y += topMargin_;
    frame.size.height -= topMargin_;
    collectionView_->setFrame(frame);
}

void ORVAlbumListViewController::pushNowPlayingBarImage(std::shared_ptr<ui::Image> image) {
    const auto& root = view();
    // The frame is taken from the first image, or is empty for a null one. Another push before a
    // pop changes the picture but keeps that frame.
    if (!nowPlayingBarImageView_) {
        const ui::Size size = image ? image->size() : ui::Size{};
        nowPlayingBarImageView_ = std::make_shared<ui::ImageView>(ui::Rect{root->bounds().origin, size});
    }
    nowPlayingBarImageView_->setImage(std::move(image));
    root->addSubview(nowPlayingBarImageView_);
}

void ORVAlbumListViewController::popNowPlayingBarImage() {
    if (nowPlayingBarImageView_) {
        nowPlayingBarImageView_->removeFromSuperview();
        // Dropped and not just hidden, so that the next push takes the size of its own image.
        nowPlayingBarImageView_.reset();
    }
}
