/*
 * Fills the grid with a single list of popular mixtapes, with no paging. Each appearance and
 * loadFirstBatch go through loadPopularList, while refreshData makes the same request with the
 * refresh control running around it. Both completions hold the screen until they have run, so it
 * may already be off its stack by then.
 */
#include "screens/ORVPopularViewController.h"

#include "ui/NavigationItem.h"
#include "ui/RefreshControl.h"

ORVPopularViewController::ORVPopularViewController(std::shared_ptr<ui::CollectionViewLayout> layout)
    : ORVAlbumListViewController(std::move(layout)) {}

ORVPopularViewController::~ORVPopularViewController() = default;

void ORVPopularViewController::viewDidLoad() {
    ORVAlbumListViewController::viewDidLoad();
    navigationItem()->setTitle("Popular Mixtapes");
}

void ORVPopularViewController::viewDidAppear(bool animated) {
    ORVAlbumListViewController::viewDidAppear(animated);
    loadPopularList();
}

void ORVPopularViewController::loadFirstBatch() { loadPopularList(); }

void ORVPopularViewController::loadPopularList() {
    auto self = std::static_pointer_cast<ORVPopularViewController>(shared_from_this());
    ORVMixtape::popularMixtapesWithBlock(
        [self](const ORVMixtapeList& mixtapes, const std::optional<net::Error>& error) {
            // Set before the error test, so the list counts as ended after a failure too.
            self->setIsAtBottomOfList(true);
            if (error) {
                self->showErrorCover();
                return;
            }
            self->setMixtapes(mixtapes);
            self->setHasContent(true);
            self->collectionView()->reloadData();
        });
}

void ORVPopularViewController::refreshData() {
    auto self = std::static_pointer_cast<ORVPopularViewController>(shared_from_this());
    refreshControl()->beginRefreshing();
    ORVMixtape::popularMixtapesWithBlock(
        [self](const ORVMixtapeList& mixtapes, const std::optional<net::Error>& error) {
            // A failed refresh empties the grid, whereas a failed loadPopularList returns before
            // touching the list. The refresh control stops in both cases, before the error cover
            // is shown.
            self->setMixtapes(error ? ORVMixtapeList{} : mixtapes);
            self->collectionView()->reloadData();
            self->refreshControl()->endRefreshing();
            if (error) {
                self->showErrorCover();
            }
        });
}
