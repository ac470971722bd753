#pragma once

// The "Popular Mixtapes" grid: the catalogue's popular list, one unpaged answer asked for again at
// every appearance (coming back from a mixtape screen included) and by the grid's own triggers.
// Every answer but a refresh's ends the list (the footer goes, the last tile asks for nothing);
// a pull replaces the list and leaves the footer as it is. Made with std::make_shared and its own
// layout. Main thread only.

#include "screens/ORVAlbumListViewController.h"

class ORVPopularViewController : public ORVAlbumListViewController {
  public:
    explicit ORVPopularViewController(std::shared_ptr<ui::CollectionViewLayout> layout);
    ~ORVPopularViewController() override;

    void viewDidLoad() override;
    // The grid's, then the popular list, every time.
    void viewDidAppear(bool animated) override;

    void loadFirstBatch() override;
    void refreshData() override;

  private:
    void loadPopularList();
};
