#pragma once

// The 40-point strip that a section's navigation stack shows under its navigation bar while a
// track is loaded: the track's small cover, its title and, when there is one, an artist line, over
// a background image that turns to its pressed twin while a finger is on the bar. A tap sends the
// bar's touch-up-inside actions. The bar keeps no track of its own: its navigation controller
// writes the texts and the cover into the subviews. It also renders itself into an image (a
// snapshot that stands in for the bar while the real one is hidden). Main thread only.

#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <memory>

namespace ui {
class Image;
}

class ORVNowPlayingBarView : public ui::Control {
  public:
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 40;
    static constexpr const char* kBackgroundImageName = "now-playing-bar-background.png";
    static constexpr const char* kPressedBackgroundImageName = "now-playing-bar-background-pressed.png";

    // The bar with its four subviews, bottom to top: the background image (the bounds at
    // creation), the cover (5, 5, 30, 30), the title (45, 1, 240, 22), the artist line
    // (45, 22, 240, 18, shown); the bar's own red background shows only where the image does not.
    explicit ORVNowPlayingBarView(const ui::Rect& frame);

    // With an artist the line shows at y 21 under the title; without one it is hidden and the
    // title takes the bar's whole height, centred.
    void setHasArtist(bool hasArtist);

    // The control's own handling first; then the pressed background from touch down until the
    // touch ends or is taken away (a moving touch changes nothing, inside or outside).
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    // A new image of the bar as it is drawn now, of its bounds' size at scale 1 (320 x 40 pixels
    // whatever the screen's scale; a hidden bar draws nothing into it). The bar keeps no
    // reference to it.
    std::shared_ptr<ui::Image> screenshot();

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    void setBackgroundImageView(std::shared_ptr<ui::ImageView> view) {
        backgroundImageView_ = std::move(view);
    }
    const std::shared_ptr<ui::ImageView>& coverImageView() const { return coverImageView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& artistLabel() const { return artistLabel_; }

  private:
    void showBackground(const char* imageName);

    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::ImageView> coverImageView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> artistLabel_;
};
