#pragma once

// The "New Releases" grid: the catalogue's newest mixtapes, in pages of 10 (ORVFeedPaging). It
// asks for its first page as soon as its view has loaded, and again whenever the grid finds its
// list empty with the catalogue reachable; the last tile asks for the next page; a pull starts the
// list over. Screens pushed on it get the back button "Back". Made with std::make_shared and its
// own layout. Main thread only.

#include "screens/ORVAlbumListViewController.h"
#include "screens/ORVFeedPaging.h"

class ORVNewReleasesViewController : public ORVAlbumListViewController {
  public:
    explicit ORVNewReleasesViewController(std::shared_ptr<ui::CollectionViewLayout> layout);
    ~ORVNewReleasesViewController() override;

    // The grid's, the title and back button, then the first page.
    void viewDidLoad() override;

    void loadFirstBatch() override;
    void loadNextBatch() override;
    void refreshData() override;

    const ORVFeedPaging& paging() const { return paging_; }

  private:
    std::shared_ptr<ORVAlbumListViewController> self();

    ORVFeedPaging paging_;
};
