#pragma once

// The screen behind the mixtape feeds: a vertically scrolling grid of mixtape tiles with
// pull-to-refresh, a "Loading..." footer while more pages may follow, a white cover with an
// error image and text while the catalogue cannot be reached, and the now-playing bar's hooks.
// It owns the grid, the list of mixtapes and its covers and decides when data is wanted; what is
// asked for, and what becomes of the answer, is each feed's business through three hooks that do
// nothing here: loadFirstBatch (the list is empty and the catalogue reachable), loadNextBatch
// (the last tile was filled and the list has not ended; sent every time, also while a page is
// still on its way) and refreshData (the refresh control was pulled).
//
// The reachability status is read from the application delegate's monitor when its change
// notification arrives, and kept; it starts at "not reachable", so a screen that loads after the
// monitor's last change asks for nothing on appearance. The grid keeps the top margin the
// section navigation stack gives it: its frame is always the view's bounds less that margin,
// whichever of setTopMargin and viewWillAppear comes last. A tile tap opens the mixtape screen.
// Screens are made with std::make_shared (the grid, made when the view loads, holds the screen
// weakly as data source and delegate) and live as long as their navigation stack. Main thread
// only.

#include "catalog/ORVMixtape.h"
#include "shell/ORVViewController.h"
#include "ui/CollectionView.h"

#include <memory>
#include <string_view>

namespace ui {
class Image;
class ImageView;
class Label;
class RefreshControl;
class View;
} // namespace ui

class ORVAlbumListViewController : public ORVViewController,
                                   public ORVNowPlayingBarSnapshotHooks,
                                   public ui::CollectionViewDataSource,
                                   public ui::CollectionViewDelegate {
  public:
    static constexpr std::string_view kCellReuseIdentifier = "AnWhat";
    static constexpr std::string_view kFooterReuseIdentifier = "AnFooter";
    static constexpr ui::Size kFooterSize{320, 40};
    static constexpr double kDetailImageSide = 200;
    static constexpr const char* kErrorText = "An error occured. Ensure you have a network connection.";

    // The layout is kept for the grid that viewDidLoad makes; the footer shows from the start.
    explicit ORVAlbumListViewController(std::shared_ptr<ui::CollectionViewLayout> layout);
    ~ORVAlbumListViewController() override;

    // Observes the reachability monitor's changes; makes the grid with its tile and footer
    // classes, the menu button and the refresh control.
    void viewDidLoad() override;
    // Reachable: the cover goes over a non-empty list, an empty one asks for its first page. The
    // grid takes the view's bounds less the top margin in every case.
    void viewWillAppear(bool animated) override;
    // A tap on the status bar scrolls the grid to its top.
    void viewDidAppear(bool animated) override;

    void reachabilityDidChangeNotification();
    // Opens or closes the sidebar.
    void revealButtonTapped();

    // ---- The feeds' hooks; nothing here.
    virtual void loadFirstBatch() {}
    virtual void loadNextBatch() {}
    virtual void refreshData() {}

    // ---- Data source and delegate of the grid.
    int numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    int numberOfItemsInSection(ui::CollectionView& collectionView, int section) override;
    // The mixtape's tile; filling the last tile of a list that has not ended sends loadNextBatch.
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    // The "Loading..." footer while it is shown, else none.
    std::shared_ptr<ui::CollectionReusableView>
    viewForSupplementaryElementOfKind(ui::CollectionView& collectionView, const std::string& kind,
                                      const ui::IndexPath& indexPath) override;
    // Pushes the mixtape screen of the tapped tile's mixtape.
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                  const ui::IndexPath& indexPath) override;

    // ---- State the feeds use.
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::CollectionViewLayout>& collectionViewLayout() const { return layout_; }
    const ORVMixtapeList& mixtapes() const { return mixtapes_; }
    void setMixtapes(ORVMixtapeList mixtapes) { mixtapes_ = std::move(mixtapes); }
    const std::shared_ptr<ui::RefreshControl>& refreshControl() const { return refreshControl_; }

    bool footerShown() const { return footerShown_; }
    // Shows or hides the footer (its size in the layout: 320 x 40 or zero).
    void setIsFooterVisible(bool visible);
    bool isAtBottomOfList() const { return isAtBottomOfList_; }
    // Ends the list (no more pages asked for, the footer hidden) or opens it again.
    void setIsAtBottomOfList(bool atBottom);

    bool hasContent() const { return hasContent_; }
    // True takes the white cover away; false puts it over everything in the view, made the first
    // time with the image 20 points above the middle and the label 25 points below the image.
    void setHasContent(bool hasContent);
    // The error cover: the cover with "error.png" and kErrorText.
    void showErrorCover();
    const std::shared_ptr<ui::ImageView>& detailImageView();
    const std::shared_ptr<ui::Label>& detailLabel();
    const std::shared_ptr<ui::View>& alertOverlayView() const { return alertOverlayView_; }

    // The last reachability status received (0: not reachable).
    int networkStatus() const { return networkStatus_; }

    // ---- The now-playing bar's hooks.
    // The grid's frame becomes the view's bounds less the margin; the margin is kept.
    void setTopMargin(double margin) override;
    double topMargin() const { return topMargin_; }
    void pushNowPlayingBarImage(std::shared_ptr<ui::Image> image) override;
    void popNowPlayingBarImage() override;
    const std::shared_ptr<ui::ImageView>& nowPlayingBarImageView() const { return nowPlayingBarImageView_; }

  private:
    // The screen a tile tap pushes: a mixtape screen of the plain style showing the mixtape.
    static std::shared_ptr<ui::ViewController> mixtapeScreenFor(const std::shared_ptr<ORVMixtape>& mixtape);
    void placeGrid();
    void networkBecameReachable();

    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::CollectionViewLayout> layout_;
    ORVMixtapeList mixtapes_;
    std::shared_ptr<ui::RefreshControl> refreshControl_;
    bool footerShown_ = true;
    bool isAtBottomOfList_ = false;
    bool hasContent_ = false;
    std::shared_ptr<ui::ImageView> detailImageView_;
    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<ui::View> alertOverlayView_;
    int networkStatus_ = 0;
    double topMargin_ = 0;
    std::shared_ptr<ui::ImageView> nowPlayingBarImageView_;
};
