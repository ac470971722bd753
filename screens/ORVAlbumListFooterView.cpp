/*
 * Builds the "Loading..." row once in the constructor and only moves it afterwards. The row's size
 * is fixed from the spinner and the fitted label, and layoutSubviews reads that size back from
 * loadingView_ to place the row.
 */
#include "screens/ORVAlbumListFooterView.h"

#include "ui/ActivityIndicatorView.h"
#include "ui/Label.h"

#include <cmath>

ORVAlbumListFooterView::ORVAlbumListFooterView(const ui::Rect& frame) : ui::CollectionReusableView(frame) {
    spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::gray);

    label_ = std::make_shared<ui::Label>(ui::Rect{0, 0, 10, 20});
    label_->setText("Loading...");
    label_->setFont(ui::Font::fontWithName("Helvetica-Bold", 12).value());
    // Fitted after the text and font are set, because the row's width and the label's place below
    // are taken from this size.
    label_->sizeToFit();
    label_->setBackgroundColor(ui::Color::clearColor());
    label_->setTextColor(ui::Color::white(0.2));

    const ui::Rect spinnerFrame = spinner_->frame();
    const ui::Size labelSize = label_->frame().size;
    loadingView_ =
        std::make_shared<ui::View>(ui::Rect{0, 0, spinnerFrame.size.width + 5 + labelSize.width, kRowHeight});
    // 25 is a 20-point spinner plus the 5-point gap, while the row's width uses the spinner's
    // actual width; a spinner of another size needs both to agree.
    label_->setFrame(
        {25, std::round((kRowHeight - labelSize.height) / 2), labelSize.width, labelSize.height});
    loadingView_->addSubview(spinner_);
    loadingView_->addSubview(label_);
    addSubview(loadingView_);
    spinner_->startAnimating();
}

ORVAlbumListFooterView::~ORVAlbumListFooterView() = default;

void ORVAlbumListFooterView::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    const ui::Size size = bounds().size;
    const ui::Size row = loadingView_->frame().size;
    // In a 40-point footer y is (40 - 20) / 2 - 10 = 0, the very top.
    loadingView_->setFrame({std::round((size.width - row.width) / 2),
                            std::round((size.height - row.height) / 2) - 10, row.width, row.height});
}
