#pragma once

// The tile of the mixtape grids, 140 x 186 points: the cover (140 x 140, black behind it, a
// one-point grey border) with the title and the artist line below it, and, for a mixtape that is
// not out yet, a strip across the bottom of the cover with its release date ("MMM d") or "Coming
// Soon". The cell loads its cover from the address it is given through the image loader (the
// loader's memory cache hands a loaded cover over at once; a new address cancels the load in
// flight, so a reused cell shows only its latest cover), showing one placeholder image shared by
// every cell meanwhile; a failed load writes "Failed: <reason>" to the console and keeps the
// placeholder. The cover dims to alpha 0.6 while the cell is touched. The grid sets the texts.
// Main thread only; the image loader calls back there.

#include "core/Date.h"
#include "net/URL.h"
#include "ui/CollectionViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>
#include <optional>

class ORVAlbumCollectionViewCell : public ui::CollectionViewCell {
  public:
    static constexpr double kHighlightedCoverAlpha = 0.6;

    // The collection view makes cells without a frame and then places them; the views inside keep
    // the frames of a 140 x 186 tile.
    explicit ORVAlbumCollectionViewCell(const ui::Rect& frame = {});
    ~ORVAlbumCollectionViewCell() override;

    // The image every cell shows while its cover loads ("album-loading.png"), loaded the first
    // time a cell is made and kept for the process.
    static const std::shared_ptr<ui::Image>& placeholderImage();

    const std::optional<net::URL>& frontCoverURL() const { return frontCoverURL_; }
    // Keeps the address and loads the cover from it (none: the placeholder stays and the load
    // fails). The identifier plays no part.
    void setFrontCoverURL(std::optional<net::URL> url, int mixtapeId);

    const std::optional<core::Date>& releaseDate() const { return releaseDate_; }
    // Keeps the date and sets the strip: a date later than now, or none, shows the strip with the
    // date or "Coming Soon"; a date not later than now shows nothing there.
    void setReleaseDate(std::optional<core::Date> date);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& artistLabel() const { return artistLabel_; }
    const std::shared_ptr<ui::ImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::ImageView>& upcomingOverlayImageView() const {
        return upcomingOverlayImageView_;
    }
    const std::shared_ptr<ui::Label>& releaseDateLabel() const { return releaseDateLabel_; }
    // These setters only keep the new view; the views shown stay where they are.
    void setCoverImageView(std::shared_ptr<ui::ImageView> view) { coverImageView_ = std::move(view); }
    void setUpcomingOverlayImageView(std::shared_ptr<ui::ImageView> view) {
        upcomingOverlayImageView_ = std::move(view);
    }
    void setReleaseDateLabel(std::shared_ptr<ui::Label> label) { releaseDateLabel_ = std::move(label); }

    void setHighlighted(bool highlighted) override;

  private:
    std::optional<net::URL> frontCoverURL_;
    std::optional<core::Date> releaseDate_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> artistLabel_;
    std::shared_ptr<ui::ImageView> coverImageView_;
    std::shared_ptr<ui::ImageView> upcomingOverlayImageView_;
    std::shared_ptr<ui::Label> releaseDateLabel_;
};
