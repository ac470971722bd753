#pragma once

// The table of the application's table screens. It carries one white cover, in front of the
// rows, that hides them while the screen loads (a centred "Loading..." label) or has nothing to
// show (an image over a text, both set by the screen). The cover and its three views are made on
// first use, at the latest by the first layout pass. A covering call (setIsLoading(true),
// setHasContent(false)) puts the cover up at the table's frame, stops scrolling and hides the
// separators, remembering the separator style it found; an uncovering call (setIsLoading(false),
// setHasContent(true)) takes the whole cover away, whatever it shows, and puts that style back.
// So two covering calls in a row remember "none", and the next uncovering call leaves the
// separators hidden; screens that show rows again set the style themselves. Main thread only.

#include "ui/TableView.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
} // namespace ui

class ORVTableView : public ui::TableView {
  public:
    // Sizes of the empty-state image and of the labels' margins.
    static constexpr double kDetailImageSide = 200;
    static constexpr double kLabelMargin = 50;

    explicit ORVTableView(const ui::Rect& frame = {}, ui::TableViewStyle style = ui::TableViewStyle::plain);
    ~ORVTableView() override;

    // White, flexible in width and height; its frame is the table's frame when it goes up.
    const std::shared_ptr<ui::View>& coverView();
    void setCoverView(std::shared_ptr<ui::View> view) { coverView_ = std::move(view); }
    // "Loading...", centred, bold 14-point grey text.
    const std::shared_ptr<ui::Label>& loadingLabel();
    // 200 x 200, clear, all four margins flexible; the screens set its image.
    const std::shared_ptr<ui::ImageView>& detailImageView();
    // No text until a screen gives one; the screens may resize it.
    const std::shared_ptr<ui::Label>& detailLabel();
    void setDetailLabel(std::shared_ptr<ui::Label> label) { detailLabel_ = std::move(label); }

    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    bool hasContent() const { return hasContent_; }
    void setHasContent(bool hasContent);
    // The separator style the next uncovering call puts back.
    ui::TableViewCellSeparatorStyle originalSeparatorStyle() const { return originalSeparatorStyle_; }
    void setOriginalSeparatorStyle(ui::TableViewCellSeparatorStyle style) { originalSeparatorStyle_ = style; }

    // After the table's own layout: the cover at the table's frame, the empty-state image centred
    // 20 points above the middle with the text 25 points below it, the loading label in the
    // middle of what the top inset leaves.
    void layoutSubviews() override;

  private:
    void cover();
    void uncover();

    std::shared_ptr<ui::View> coverView_;
    std::shared_ptr<ui::Label> loadingLabel_;
    std::shared_ptr<ui::ImageView> detailImageView_;
    std::shared_ptr<ui::Label> detailLabel_;
    bool isLoading_ = false;
    bool hasContent_ = false;
    ui::TableViewCellSeparatorStyle originalSeparatorStyle_;
};
