/*
 * Builds the seek strip and lays it out in two stages: the constructor creates the subviews with
 * provisional frames, and layoutSubviews places them from the current bounds. Both time labels
 * come from one helper, so they share size and style. The duration label must be placed before the
 * slider, whose width is measured up to it.
 */
#include "playback/ORVPlayerProgressView.h"

#include "ui/Image.h"

namespace {

std::shared_ptr<ui::Label> timeLabel() {
    auto label = std::make_shared<ui::Label>(
        ui::Rect{0, 0, ORVPlayerProgressView::kLabelWidth, ORVPlayerProgressView::kHeight});
    label->setTextColor(ui::Color::rgb(114, 114, 114));
    label->setFont(ui::Font::boldSystemFontOfSize(12));
    label->setTextAlignment(ui::TextAlignment::center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText("0:00");
    return label;
}

} // namespace

std::shared_ptr<ORVPlayerProgressView> ORVPlayerProgressView::create(const ui::Rect& frame) {
    auto view = std::make_shared<ORVPlayerProgressView>(Key{}, frame);
    // Asks for a layout pass, since until then both labels sit at x 0 and the slider spans the
    // full width.
    view->setNeedsLayout();
    return view;
}

ORVPlayerProgressView::ORVPlayerProgressView(Key, const ui::Rect& frame) : ui::View(frame) {
    backgroundView_ = std::make_shared<ui::ImageView>(ui::Image::imageNamed("seek-background.png"));
    addSubview(backgroundView_);

    progressSlider_ = std::make_shared<ui::Slider>(ui::Rect{0, 0, frame.width(), kHeight});
    progressSlider_->setMinimumTrackTintColor(ui::Color::rgb(57, 22, 91));

    durationLabel_ = timeLabel();
    positionLabel_ = timeLabel();

    addSubview(positionLabel_);
    addSubview(progressSlider_);
    addSubview(durationLabel_);
}

void ORVPlayerProgressView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Rect b = bounds();
    ui::Rect duration = durationLabel_->frame();
    duration.origin.x = b.width() - duration.width();
    durationLabel_->setFrame(duration);

    const ui::Rect position = positionLabel_->frame();
    ui::Rect slider = progressSlider_->frame();
    slider.origin.x = position.maxX();
    // The slider takes what the labels leave: in a strip 320 wide with labels of 40, it runs from
    // x 40 to x 280 and is 240 wide.
    slider.size.width = duration.x() - slider.x();
    slider.origin.y = ui::R((b.height() - slider.height()) / 2);
    progressSlider_->setFrame(slider);
}
