/*
 * Builds the bar's subviews once and afterwards changes them in place. The owner writes texts and
 * cover through the accessors and calls setHasArtist to choose between the two-line and one-line
 * layouts, while the touch overrides swap only the background image.
 */
#include "shell/ORVNowPlayingBarView.h"

#include "ui/Font.h"
#include "ui/Image.h"

namespace {

const ui::Rect kCoverFrame{5, 5, 30, 30};
const ui::Rect kTitleFrame{45, 1, 240, 22};
const ui::Rect kArtistFrameAtCreation{45, 22, 240, 18};
// The artist line is created at y 22 and moves to y 21 at the first setHasArtist(true).
const ui::Rect kArtistFrame{45, 21, 240, 18};

std::shared_ptr<ui::Label> barLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

} // namespace

ORVNowPlayingBarView::ORVNowPlayingBarView(const ui::Rect& frame) : ui::Control(frame) {
    // Uses bounds, not frame: the subview lives in the bar's own coordinates, so it starts at 0, 0
    // wherever the bar sits.
    backgroundImageView_ = std::make_shared<ui::ImageView>(bounds());
    backgroundImageView_->setImage(ui::Image::imageNamed(kBackgroundImageName));
    coverImageView_ = std::make_shared<ui::ImageView>(kCoverFrame);
    titleLabel_ = barLabel(kTitleFrame, ui::Font::boldSystemFontOfSize(16), ui::Color::whiteColor());
    artistLabel_ = barLabel(kArtistFrameAtCreation, ui::Font::systemFontOfSize(14), ui::Color::white(0.9));

    // The order of adding is the drawing order; the background goes first or it would cover the
    // rest.
    addSubview(backgroundImageView_);
    addSubview(coverImageView_);
    addSubview(titleLabel_);
    addSubview(artistLabel_);

    setBackgroundColor(ui::Color::redColor());
}

void ORVNowPlayingBarView::setHasArtist(bool hasArtist) {
    artistLabel_->setHidden(!hasArtist);
    if (hasArtist) {
        titleLabel_->setFrame(kTitleFrame);
        artistLabel_->setFrame(kArtistFrame);
    } else {
        // For a bar 40 points high the title becomes (45, 0, 240, 40). The hidden artist line
        // keeps its frame, and the other branch restores both frames.
        titleLabel_->setFrame({kTitleFrame.x(), 0, kTitleFrame.width(), frame().height()});
    }
}

void ORVNowPlayingBarView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesBegan(touches, event);
    showBackground(kPressedBackgroundImageName);
}

void ORVNowPlayingBarView::touchesEnded(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesEnded(touches, event);
    showBackground(kBackgroundImageName);
}

void ORVNowPlayingBarView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) {
    ui::Control::touchesCancelled(touches, event);
    showBackground(kBackgroundImageName);
}

void ORVNowPlayingBarView::showBackground(const char* imageName) {
    // setBackgroundImageView can store a null pointer, in which case touches change no image.
    if (backgroundImageView_) {
        backgroundImageView_->setImage(ui::Image::imageNamed(imageName));
    }
}

std::shared_ptr<ui::Image> ORVNowPlayingBarView::screenshot() { return snapshotImage(1.0); }
