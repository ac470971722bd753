/*
 * Sends page requests and applies their answers to the grid, always setting the list before
 * reloading. The blocks hold the grid but only a plain pointer to this object, so it must outlive
 * every pending answer.
 */
#include "screens/ORVFeedPaging.h"

#include "screens/ORVAlbumListViewController.h"
#include "ui/RefreshControl.h"

void ORVFeedPaging::listReplaced() {
    ++list_;
    pageInFlight_ = false; // the page on its way belongs to the old list and will be dropped
}

// A failure leaves the old list and any next page on its way untouched.
void ORVFeedPaging::loadFirstPage(const std::shared_ptr<ORVAlbumListViewController>& grid) {
    request_(0, kPageSize,
             [this, grid](const ORVMixtapeList& mixtapes, const std::optional<net::Error>& error) {
                 if (error) {
                     grid->showErrorCover();
                     return;
                 }
                 listReplaced();
                 grid->setMixtapes(mixtapes);
                 grid->setHasContent(true);
                 grid->collectionView()->reloadData();
             });
}

void ORVFeedPaging::loadNextPage(const std::shared_ptr<ORVAlbumListViewController>& grid) {
    if (pageInFlight_) {
        return;
    }
    pageInFlight_ = true;
    // Remembers which list the page extends. With 10 mixtapes the offset is 10, and after 10 more
    // it is 20.
    const unsigned askedFor = list_;
    const auto offset = static_cast<std::int32_t>(grid->mixtapes().size());
    request_(offset, kPageSize,
             [this, grid, askedFor](const ORVMixtapeList& mixtapes, const std::optional<net::Error>& error) {
                 // Returns before clearing the flag, which may by now belong to a page of the new
                 // list.
                 if (askedFor != list_) {
                     return;
                 }
                 pageInFlight_ = false;
                 if (error || mixtapes.empty()) {
                     grid->setIsAtBottomOfList(true);
                     return;
                 }
                 ORVMixtapeList list = grid->mixtapes();
                 list.insert(list.end(), mixtapes.begin(), mixtapes.end());
                 grid->setMixtapes(std::move(list));
                 grid->collectionView()->reloadData();
             });
}

void ORVFeedPaging::refresh(const std::shared_ptr<ORVAlbumListViewController>& grid) {
    // Reopens the list before the answer, so the footer returns at once.
    grid->setIsAtBottomOfList(false);
    grid->refreshControl()->beginRefreshing();
    request_(0, kPageSize,
             [this, grid](const ORVMixtapeList& mixtapes, const std::optional<net::Error>& error) {
                 listReplaced();
                 // The emptied list makes the grid's next reachable appearance load the first page
                 // again.
                 grid->setMixtapes(error ? ORVMixtapeList{} : mixtapes);
                 grid->collectionView()->reloadData();
                 grid->refreshControl()->endRefreshing();
                 if (error) {
                     grid->showErrorCover();
                 }
             });
}
