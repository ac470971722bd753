#pragma once

// The strip above the player's controls panel (30 points high): the seek slider between the
// elapsed-time label at the left and the duration label at the right, over a background image.
// The player sets the slider's value and maximum in seconds and writes both labels. Its layout
// keeps the duration label against the right edge and stretches the slider between the labels.
// Main thread only.

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Slider.h"
#include "ui/View.h"

#include <memory>

class ORVPlayerProgressView : public ui::View {
    struct Key {
        explicit Key() = default;
    };

  public:
    static constexpr double kHeight = 30;
    static constexpr double kLabelWidth = 40;

    static std::shared_ptr<ORVPlayerProgressView> create(const ui::Rect& frame);
    ORVPlayerProgressView(Key, const ui::Rect& frame);

    const std::shared_ptr<ui::Slider>& progressSlider() const { return progressSlider_; }
    const std::shared_ptr<ui::Label>& positionLabel() const { return positionLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }

    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::ImageView> backgroundView_;
    std::shared_ptr<ui::Slider> progressSlider_;
    std::shared_ptr<ui::Label> positionLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
};
