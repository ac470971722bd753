#pragma once

// The "Upcoming" grid: the catalogue's mixtapes that are not out yet, in pages of 10
// (ORVFeedPaging). Its first page is asked for by every appearance that finds the list empty, and
// by the grid's own triggers only while the list is empty; once it holds mixtapes only paging and
// a pull change it. A tile tap tells when the mixtape drops ("Listen to <title> when it drops on
// <date>!" with the short date style, or "... when it drops soon!" without a date) in an alert
// with the one button "Ok", and opens nothing. Screens pushed on it get the back button "Back".
// Made with std::make_shared and its own layout. Main thread only.

#include "screens/ORVAlbumListViewController.h"
#include "screens/ORVFeedPaging.h"

class ORVUpcomingViewController : public ORVAlbumListViewController {
  public:
    explicit ORVUpcomingViewController(std::shared_ptr<ui::CollectionViewLayout> layout);
    ~ORVUpcomingViewController() override;

    void viewDidLoad() override;
    // The grid's, then the first page while the list is empty.
    void viewDidAppear(bool animated) override;

    // Only while the list is empty.
    void loadFirstBatch() override;
    void loadNextBatch() override;
    void refreshData() override;

    // The release alert of the tapped tile's mixtape.
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;
    // The alert's message for the mixtape.
    static std::string releaseMessage(const ORVMixtape& mixtape);

    const ORVFeedPaging& paging() const { return paging_; }

  private:
    std::shared_ptr<ORVAlbumListViewController> self();

    ORVFeedPaging paging_;
};
