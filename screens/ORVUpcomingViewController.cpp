/*
 * Joins the album grid to a pager built around a single catalogue call. Each loading method hands
 * the screen itself to paging_, and an empty mixtapes() is the condition for asking for the first
 * page. Taps read the same list and turn the chosen mixtape into an alert's text.
 */
#include "screens/ORVUpcomingViewController.h"

#include "core/DateFormatter.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"

ORVUpcomingViewController::ORVUpcomingViewController(std::shared_ptr<ui::CollectionViewLayout> layout)
    : ORVAlbumListViewController(std::move(layout)), paging_(&ORVMixtape::upcomingMixtapesAtOffset) {}

ORVUpcomingViewController::~ORVUpcomingViewController() = default;

// Gives the pager the screen as its base type. It needs a shared_ptr owner, so it cannot be called
// from the constructor, where shared_from_this would throw.
std::shared_ptr<ORVAlbumListViewController> ORVUpcomingViewController::self() {
    return std::static_pointer_cast<ORVAlbumListViewController>(shared_from_this());
}

void ORVUpcomingViewController::viewDidLoad() {
    ORVAlbumListViewController::viewDidLoad();
    navigationItem()->setTitle("Upcoming");
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::withTitle("Back", ui::BarButtonItemStyle::bordered, {}, nullptr));
}

void ORVUpcomingViewController::viewDidAppear(bool animated) {
    ORVAlbumListViewController::viewDidAppear(animated);
    // Tested at each appearance, so a list that is still empty is asked for again, while a filled
    // one keeps its pages.
    if (mixtapes().empty()) {
        paging_.loadFirstPage(self());
    }
}

void ORVUpcomingViewController::loadFirstBatch() {
    if (mixtapes().empty()) {
        paging_.loadFirstPage(self());
    }
}

void ORVUpcomingViewController::loadNextBatch() { paging_.loadNextPage(self()); }
void ORVUpcomingViewController::refreshData() { paging_.refresh(self()); }

std::string ORVUpcomingViewController::releaseMessage(const ORVMixtape& mixtape) {
    const std::string title = mixtape.title().value_or("");
    // A mixtape titled "Nightfall" without a date skips this branch and gives "Listen to Nightfall
    // when it drops soon!".
    if (const auto date = mixtape.releasedAt()) {
        const auto formatter = core::DateFormatter::withDateStyle(core::DateFormatterStyle::shortStyle);
        return "Listen to " + title + " when it drops on " + formatter.stringFromDate(*date) + "!";
    }
    return "Listen to " + title + " when it drops soon!";
}

void ORVUpcomingViewController::didSelectItemAtIndexPath(ui::CollectionView&,
                                                         const ui::IndexPath& indexPath) {
    // Guards the indexing below: with 10 mixtapes, rows 0 to 9 pass and row 10 shows no alert.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mixtapes().size()) {
        return;
    }
    const auto& mixtape = *mixtapes()[static_cast<std::size_t>(indexPath.row)];
    ui::AlertView::create("", releaseMessage(mixtape), {}, std::string("Ok"))->show();
}
