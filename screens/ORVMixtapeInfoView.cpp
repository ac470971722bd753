/*
 * Stacks the mixtape header's views once, in the constructor. The image view is added first and
 * the labels after it, so the text draws over the cover. The dimming view is a child of the image
 * view, so the image view's alpha and clipping apply to the black layer too. Outside code has to
 * go through create, because only the class can name Key, while std::make_shared can still reach
 * the public constructor.
 */
#include "screens/ORVMixtapeInfoView.h"

namespace {

void styleLabel(ui::Label& label) {
    label.setBackgroundColor(ui::Color::clearColor());
    label.setTextColor(ui::Color::white(0.9));
    label.setShadowColor(ui::Color::blackColor());
    label.setShadowOffset({0, -1});
}

} // namespace

std::shared_ptr<ORVMixtapeInfoView> ORVMixtapeInfoView::create(const ui::Rect& frame) {
    return std::make_shared<ORVMixtapeInfoView>(Key{}, frame);
}

ORVMixtapeInfoView::ORVMixtapeInfoView(Key, const ui::Rect& frame) : ui::View(frame) {
    const ui::Rect b = bounds();
    // With bounds starting at y 0 the title covers 5 to 35, and the artist line starts at 30 + 10
    // = 40 and ends at 65.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{b.x() + 10, b.y() + 5, b.width() - 20, 30});
    // The artist line sits the title's height plus 10 from the top, whatever the title's y.
    artistLabel_ = std::make_shared<ui::Label>(
        ui::Rect{b.x() + 10, titleLabel_->frame().height() + 10, b.width() - 20, 25});

    albumImageView_ = std::make_shared<ui::ImageView>(b);
    albumImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
    addSubview(albumImageView_);
    albumImageView_->setClipsToBounds(true);

    dimmingView_ = std::make_shared<ui::View>(b);
    dimmingView_->setBackgroundColor(ui::Color::rgb(0, 0, 0));
    dimmingView_->setAlpha(0.5);
    albumImageView_->addSubview(dimmingView_);

    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(kTitleMinimumScaleFactor);
    titleLabel_->setFont(ui::Font::boldSystemFontOfSize(kTitleFontSize));
    artistLabel_->setFont(ui::Font::systemFontOfSize(kArtistFontSize));
    styleLabel(*titleLabel_);
    styleLabel(*artistLabel_);

    setBackgroundColor(ui::Color::blackColor());
    addSubview(titleLabel_);
    addSubview(artistLabel_);
}
