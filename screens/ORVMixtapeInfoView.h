#pragma once

// The header of the mixtape screen: the mixtape's cover filling the view (aspect fill, clipped)
// under a black layer at half alpha, with the title (bold, shrinking to fit down to 0.8 of its
// size) and the artists in light text with a dark shadow over it. It only lays out its views once,
// when it is made, from its bounds; the mixtape screen sets the texts and the image (and the image
// view's alpha). Main thread only.

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

#include <memory>

class ORVMixtapeInfoView : public ui::View {
    struct Key {
        explicit Key() = default;
    };

  public:
    static constexpr double kTitleFontSize = 26;
    static constexpr double kTitleMinimumScaleFactor = 0.8;
    static constexpr double kArtistFontSize = 21;

    static std::shared_ptr<ORVMixtapeInfoView> create(const ui::Rect& frame);
    ORVMixtapeInfoView(Key, const ui::Rect& frame);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    // Only keeps the new label; the one shown stays where it is.
    void setTitleLabel(std::shared_ptr<ui::Label> label) { titleLabel_ = std::move(label); }
    const std::shared_ptr<ui::Label>& artistLabel() const { return artistLabel_; }
    const std::shared_ptr<ui::ImageView>& albumImageView() const { return albumImageView_; }

  private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> artistLabel_;
    std::shared_ptr<ui::ImageView> albumImageView_;
    std::shared_ptr<ui::View> dimmingView_; // the dark layer inside the image view
};
