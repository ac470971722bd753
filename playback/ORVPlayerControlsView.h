#pragma once

// The bottom panel of the Now Playing screen, 140 points high and as wide as the screen: the
// track title as a scrolling line, the artist line, the pause and play buttons in one spot in the
// middle (the player shows one of them), the previous and next buttons 50 points to either side
// and the repeat button at the left. Every subview is built and placed once, from the width the
// panel is made with and the sizes of the application's images; only the repeat button moves
// again, when a tap changes its image. The panel keeps the repeat button's own flag and image;
// the player fills the texts, switches pause and play, enables previous and next and adds its
// own targets to the buttons. Main thread only.

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollingLabel.h"
#include "ui/View.h"

#include <memory>

class ORVPlayerControlsView : public ui::View {
    struct Key {
        explicit Key() = default;
    };

  public:
    static constexpr double kHeight = 140;
    // The gap between the middle button and the previous and next buttons.
    static constexpr double kSkipButtonSpacing = 50;
    // The colour of the panel's texts.
    static ui::Color textColor() { return ui::Color::rgb(107, 123, 151); }

    // Builds the panel for the frame's width (its height is set later, by sizeToFit).
    static std::shared_ptr<ORVPlayerControlsView> create(const ui::Rect& frame);
    ORVPlayerControlsView(Key, const ui::Rect& frame);

    const std::shared_ptr<ui::ScrollingLabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& artistLabel() const { return artistLabel_; }
    const std::shared_ptr<ui::Button>& pauseButton() const { return pauseButton_; }
    const std::shared_ptr<ui::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<ui::Button>& previousButton() const { return previousButton_; }
    const std::shared_ptr<ui::Button>& nextButton() const { return nextButton_; }
    const std::shared_ptr<ui::Button>& repeatButton() const { return repeatButton_; }

    // The repeat button's own flag, which picks its image (flipped by each tap).
    bool isRepeating() const { return isRepeating_; }
    void setIsRepeating(bool repeating) { isRepeating_ = repeating; }

    // The repeat button's touch-up-inside action: flips the flag, shows the matching image and
    // places the button again for that image's size.
    void repeatButtonTapped(ui::Control& sender);

    // The superview's width (0 without one) and 140 points.
    ui::Size sizeThatFits(ui::Size size) const override;

  private:
    void build();
    void placeRepeatButton();

    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::ScrollingLabel> titleLabel_;
    std::shared_ptr<ui::Label> artistLabel_;
    std::shared_ptr<ui::Button> pauseButton_;
    std::shared_ptr<ui::Button> playButton_;
    std::shared_ptr<ui::Button> previousButton_;
    std::shared_ptr<ui::Button> nextButton_;
    std::shared_ptr<ui::Button> repeatButton_;
    bool isRepeating_ = false;
};
