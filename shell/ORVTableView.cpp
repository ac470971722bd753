/*
 * Lays a single cover view over the table for two states, loading and empty, and takes it away
 * again. Both setters share cover() and uncover() and differ in what they put on the cover, while
 * layoutSubviews computes all positions. The accessors create each view on demand, so the other
 * methods can use them without null tests. The separator style passes through
 * originalSeparatorStyle_, which must be read before the style is set to none.
 */
#include "shell/ORVTableView.h"

#include "ui/Font.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cmath>

namespace {

// Zero lines means no limit, so long texts wrap. The widths given at creation are provisional;
// layoutSubviews sets the real ones.
std::shared_ptr<ui::Label> coverLabel(const ui::Rect& frame) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTextAlignment(ui::TextAlignment::center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setFont(ui::Font::boldSystemFontOfSize(14));
    label->setTextColor(ui::Color::white(0.6));
    label->setNumberOfLines(0);
    return label;
}

} // namespace

// The base is constructed first, so separatorStyle() already has its initial value; an uncovering
// call with no covering call before it puts that value back.
ORVTableView::ORVTableView(const ui::Rect& frame, ui::TableViewStyle style)
    : ui::TableView(frame, style), originalSeparatorStyle_(separatorStyle()) {}

ORVTableView::~ORVTableView() = default;

const std::shared_ptr<ui::View>& ORVTableView::coverView() {
    if (!coverView_) {
        coverView_ = std::make_shared<ui::View>(frame());
        coverView_->setBackgroundColor(ui::Color::whiteColor());
        coverView_->setAutoresizingMask(ui::AutoresizingMask::flexibleWidth |
                                        ui::AutoresizingMask::flexibleHeight);
    }
    return coverView_;
}

const std::shared_ptr<ui::Label>& ORVTableView::loadingLabel() {
    if (!loadingLabel_) {
        loadingLabel_ = coverLabel({0, 0, 0, 20});
        loadingLabel_->setText("Loading...");
    }
    return loadingLabel_;
}

const std::shared_ptr<ui::ImageView>& ORVTableView::detailImageView() {
    if (!detailImageView_) {
        detailImageView_ =
            std::make_shared<ui::ImageView>(ui::Rect{0, 0, kDetailImageSide, kDetailImageSide});
        detailImageView_->setBackgroundColor(ui::Color::clearColor());
        detailImageView_->setAutoresizingMask(
            ui::AutoresizingMask::flexibleLeftMargin | ui::AutoresizingMask::flexibleRightMargin |
            ui::AutoresizingMask::flexibleTopMargin | ui::AutoresizingMask::flexibleBottomMargin);
    }
    return detailImageView_;
}

const std::shared_ptr<ui::Label>& ORVTableView::detailLabel() {
    if (!detailLabel_) {
        detailLabel_ = coverLabel({kLabelMargin, 0, 0, 20});
    }
    return detailLabel_;
}

void ORVTableView::cover() {
    const auto& view = coverView();
    addSubview(view);
    // The cover may have been made earlier at another frame, so it is brought to the current one
    // each time.
    view->setFrame(frame());
    setScrollEnabled(false);
}

void ORVTableView::uncover() {
    coverView()->removeFromSuperview();
    setScrollEnabled(true);
    setSeparatorStyle(originalSeparatorStyle_);
}

void ORVTableView::setIsLoading(bool loading) {
    isLoading_ = loading;
    if (loading) {
        cover();
        coverView()->addSubview(loadingLabel());
        // Saved before the next line overwrites it; in the reverse order uncover() would restore
        // none.
        originalSeparatorStyle_ = separatorStyle();
        setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
    } else {
        // The label leaves the cover too, so a later empty-state cover does not still say
        // "Loading...".
        loadingLabel()->removeFromSuperview();
        uncover();
    }
}

void ORVTableView::setHasContent(bool hasContent) {
    hasContent_ = hasContent;
    if (!hasContent) {
        cover();
        coverView()->addSubview(detailImageView());
        coverView()->addSubview(detailLabel());
        originalSeparatorStyle_ = separatorStyle();
        setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
    } else {
        uncover();
    }
}

void ORVTableView::layoutSubviews() {
    ui::TableView::layoutSubviews();
    const ui::Rect tableFrame = frame();
    const double width = tableFrame.size.width;
    const double height = tableFrame.size.height;

    // The local name hides the accessor, hence the explicit this.
    const auto& coverView = this->coverView();
    coverView->setFrame(tableFrame);

    const auto& image = detailImageView();
    ui::Rect imageFrame = image->frame();
    // In a 320 x 460 table the image lands at x (320 - 200) / 2 = 60 and y (460 - 200 - 40) / 2 =
    // 110. Rounding keeps whole points for odd sizes: a width of 375 gives 87.5, which becomes 88.
    imageFrame.origin = {std::round((width - kDetailImageSide) / 2),
                         std::round((height - kDetailImageSide - 40) / 2)};
    image->setFrame(imageFrame);

    // Only y and width are overwritten, so a height set by a screen survives. With the numbers
    // above, y is 110 + 200 + 25 = 335 and the width 320 - 100 = 220.
    const auto& detail = detailLabel();
    ui::Rect detailFrame = detail->frame();
    detailFrame.origin.y = imageFrame.origin.y + kDetailImageSide + 25;
    detailFrame.size.width = coverView->frame().size.width - 2 * kLabelMargin;
    detail->setFrame(detailFrame);

    const double loadingHeight = 50;
    // Half of what remains after the label's height and the top inset: with bounds 460 high, an
    // inset of 60 gives y 175, no inset gives 205.
    loadingLabel()->setFrame({kLabelMargin,
                              std::round((bounds().size.height - loadingHeight - contentInset().top) / 2),
                              coverView->frame().size.width - 2 * kLabelMargin, loadingHeight});
}
