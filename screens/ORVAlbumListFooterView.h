#pragma once

// The footer of the mixtape grids while more pages may follow: a 20-point row, centred across
// the footer at its top, holding a small grey spinner that turns for the footer's whole life and
// the label "Loading..." 25 points from the row's left. Main thread only.

#include "ui/CollectionReusableView.h"

#include <memory>

namespace ui {
class ActivityIndicatorView;
class Label;
} // namespace ui

class ORVAlbumListFooterView : public ui::CollectionReusableView {
  public:
    static constexpr double kRowHeight = 20;

    explicit ORVAlbumListFooterView(const ui::Rect& frame = {});
    ~ORVAlbumListFooterView() override;

    // The row that holds the spinner and the label.
    const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
    void setLoadingView(std::shared_ptr<ui::View> view) { loadingView_ = std::move(view); }
    const std::shared_ptr<ui::ActivityIndicatorView>& spinner() const { return spinner_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }

    // The row centred across the footer, 10 points above its middle.
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    std::shared_ptr<ui::Label> label_;
};
