/*
 * Builds the player's control panel in one pass and handles taps on the repeat button. The layout
 * is a chain in which each piece is placed from the frame of an earlier one: title, artist line,
 * pause button, play button, previous and next, then repeat. The order of the steps in build
 * therefore matters. After that, a tap on repeat flips the flag, swaps the image and runs the last
 * link of the chain again through placeRepeatButton.
 */
#include "playback/ORVPlayerControlsView.h"

#include "ui/Image.h"

namespace {

using ui::R;

// The button comes back sized to its image, and build reads that size to work out positions.
std::shared_ptr<ui::Button> imageButton(const char* imageName) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setImage(ui::Image::imageNamed(imageName), ui::ControlState::normal);
    button->sizeToFit();
    return button;
}

} // namespace

std::shared_ptr<ORVPlayerControlsView> ORVPlayerControlsView::create(const ui::Rect& frame) {
    auto view = std::make_shared<ORVPlayerControlsView>(Key{}, frame);
    // Building waits until the shared pointer exists, because build calls shared_from_this, which
    // cannot work inside the constructor.
    view->build();
    return view;
}

ORVPlayerControlsView::ORVPlayerControlsView(Key, const ui::Rect& frame) : ui::View(frame) {
    setAutoresizingMask(ui::AutoresizingMask::flexibleWidth);
}

void ORVPlayerControlsView::build() {
    const double W = frame().width();

    backgroundView_ = std::make_shared<ui::ImageView>(ui::Image::imageNamed("player-controls-bg.png"));
    addSubview(backgroundView_);

    // Ten points are left free on either side: a panel 320 wide gives a title 300 wide.
    titleLabel_ = std::make_shared<ui::ScrollingLabel>(ui::Rect{10, 10, W - 20, 30});
    titleLabel_->setTextColor(textColor());
    titleLabel_->setFont(ui::Font::boldSystemFontOfSize(22));
    titleLabel_->setTextAlignment(ui::TextAlignment::center);
    titleLabel_->setLineBreakMode(ui::LineBreakMode::truncateTail);
    titleLabel_->setBackgroundColor(ui::Color::clearColor());
    // Asked for as on a plain label; the scrolling label keeps its size all the same.
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(0.7);
    titleLabel_->setScrollType(ui::ScrollType::continuous);
    titleLabel_->setPauseInterval(5.0);
    titleLabel_->setGap(60);
    titleLabel_->setFadeLength(6);
    titleLabel_->setAnimationCurve(ui::AnimationOptions::curveLinear);

    const ui::Rect title = titleLabel_->frame();
    // Starts where the title ends, at 10 + 30 = 40, and so ends at 60.
    artistLabel_ = std::make_shared<ui::Label>(ui::Rect{10, title.maxY(), W - 20, 20});
    artistLabel_->setFont(ui::Font::systemFontOfSize(16));
    artistLabel_->setTextColor(textColor());
    artistLabel_->setTextAlignment(ui::TextAlignment::center);
    artistLabel_->setBackgroundColor(ui::Color::clearColor());

    addSubview(titleLabel_);
    addSubview(artistLabel_);

    // The middle button is centred in the band between the artist line and the panel's bottom.
    pauseButton_ = imageButton("pause.png");
    const ui::Size pause = pauseButton_->frame().size;
    const double artistBottom = artistLabel_->frame().maxY();
    // Uses kHeight because the frame's own height may not be set yet. With the artist line ending
    // at 60, a button 40 high gets (140 - 60 - 40) / 2 = 20 points above it and starts at y 80.
    pauseButton_->setFrame({R((W - pause.width) / 2),
                            artistBottom + R((kHeight - artistBottom - pause.height) / 2), pause.width,
                            pause.height});
    addSubview(pauseButton_);

    playButton_ = ui::Button::buttonWithType(ui::ButtonType::custom);
    playButton_->setImage(ui::Image::imageNamed("play.png"), ui::ControlState::normal);
    // Takes the pause button's exact frame, whatever the size of its own image, so switching
    // between the two moves nothing. It starts hidden, leaving pause on show.
    playButton_->setFrame(pauseButton_->frame());
    playButton_->setHidden(true);
    addSubview(playButton_);
    playButton_->setShowsTouchWhenHighlighted(true);
    pauseButton_->setShowsTouchWhenHighlighted(true);

    // Previous and next sit 50 points beside the middle button, centred on its height.
    const ui::Rect middle = playButton_->frame();
    previousButton_ = imageButton("previous-track.png");
    const ui::Size previous = previousButton_->frame().size;
    // The button's own width is subtracted too, so the gap is measured from its right edge: with
    // the middle button at x 140 and a width of 30, it starts at 60 and ends at 90.
    previousButton_->setFrame({middle.x() - previous.width - kSkipButtonSpacing,
                               middle.y() + R((pause.height - previous.height) / 2), previous.width,
                               previous.height});
    nextButton_ = imageButton("next-track.png");
    const ui::Size next = nextButton_->frame().size;
    // Reuses the previous button's y, so the two share a top edge.
    nextButton_->setFrame({middle.x() + pause.width + kSkipButtonSpacing, previousButton_->frame().y(),
                           next.width, next.height});
    previousButton_->setShowsTouchWhenHighlighted(true);
    nextButton_->setShowsTouchWhenHighlighted(true);
    addSubview(previousButton_);
    addSubview(nextButton_);

    repeatButton_ = imageButton("repeat-disabled.png");
    // Needs the previous button's final frame, so it cannot move further up.
    placeRepeatButton();
    addSubview(repeatButton_);
    // The panel owns the button and the button keeps this action, so a strong reference here would
    // form a cycle and neither would be freed.
    std::weak_ptr<ORVPlayerControlsView> weak =
        std::static_pointer_cast<ORVPlayerControlsView>(shared_from_this());
    repeatButton_->addTarget(
        weak,
        [weak](ui::Control& sender) {
            if (auto self = weak.lock()) {
                self->repeatButtonTapped(sender);
            }
        },
        ui::ControlEvents::touchUpInside);
}

// Centred between the panel's left edge and the previous button, and on the previous button's
// height, for the size of the repeat button's current image.
void ORVPlayerControlsView::placeRepeatButton() {
    // Measured afresh on each call, since the enabled and disabled images may differ in size. With
    // the previous button at x 60, an image 30 wide is placed at x 15.
    repeatButton_->sizeToFit();
    const ui::Size size = repeatButton_->frame().size;
    const ui::Rect previous = previousButton_->frame();
    repeatButton_->setFrame({R((previous.x() - size.width) / 2),
                             R(previous.y() + (previous.height() - size.height) / 2), size.width,
                             size.height});
}

void ORVPlayerControlsView::repeatButtonTapped(ui::Control&) {
    isRepeating_ = !isRepeating_;
    repeatButton_->setImage(
        ui::Image::imageNamed(isRepeating_ ? "repeat-enabled.png" : "repeat-disabled.png"),
        ui::ControlState::normal);
    // Has to follow setImage, because the placement measures the image now showing.
    placeRepeatButton();
}

// The proposed size is ignored. Without a superview the width is 0, so the panel should be added
// to its parent before it is sized to fit.
ui::Size ORVPlayerControlsView::sizeThatFits(ui::Size) const {
    return {superview() != nullptr ? superview()->bounds().width() : 0, kHeight};
}
