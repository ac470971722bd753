#pragma once

// An image view: shows one image in its bounds, placed by its content mode (scale to fill by
// default; aspect fit and fill, centre and the edges keep the image's size or proportions, redraw
// fills like scale to fill). Made with an image, it takes the image's size. It takes no touches.
// Its layer's shadow, when it has no shadow path and no background, is cast by the image itself
// (an opaque image's rectangle), so a cover can glow. Main thread only.

#include "ui/View.h"

#include <memory>

namespace ui {

class Image;

class ImageView : public View {
  public:
    explicit ImageView(const Rect& frame = {});
    // A view at (0, 0) with the image's size in points.
    explicit ImageView(std::shared_ptr<Image> image);

    const std::shared_ptr<Image>& image() const { return image_; }
    // Keeps the frame; nullptr shows nothing.
    void setImage(std::shared_ptr<Image> image);

    // The image's size (0 x 0 without one).
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    void drawContentShadow(GraphicsContext& ctx, const Rect& target) const;

    std::shared_ptr<Image> image_;
};

} // namespace ui
