/*
 * Connects the grid to the catalogue's new releases: the constructor gives paging_ the function
 * that fetches them, and viewDidLoad and the three overrides only choose which paging_ step runs
 * on this grid.
 */
#include "screens/ORVNewReleasesViewController.h"

#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"

ORVNewReleasesViewController::ORVNewReleasesViewController(std::shared_ptr<ui::CollectionViewLayout> layout)
    : ORVAlbumListViewController(std::move(layout)), paging_(&ORVMixtape::newReleasesAtOffset) {}

ORVNewReleasesViewController::~ORVNewReleasesViewController() = default;

// Gives paging_ the grid as its base type. It needs a shared_ptr that already owns the screen, so
// paging can't start in the constructor.
std::shared_ptr<ORVAlbumListViewController> ORVNewReleasesViewController::self() {
    return std::static_pointer_cast<ORVAlbumListViewController>(shared_from_this());
}

void ORVNewReleasesViewController::viewDidLoad() {
    ORVAlbumListViewController::viewDidLoad();
    navigationItem()->setTitle("New Releases");
    navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::withTitle("Back", ui::BarButtonItemStyle::bordered, {}, nullptr));
    paging_.loadFirstPage(self());
}

void ORVNewReleasesViewController::loadFirstBatch() { paging_.loadFirstPage(self()); }
void ORVNewReleasesViewController::loadNextBatch() { paging_.loadNextPage(self()); }
void ORVNewReleasesViewController::refreshData() { paging_.refresh(self()); }
