#include "ui/ImageView.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image)
    : View(Rect{{0, 0}, image ? image->size() : Size{}}), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

void ImageView::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    if (!image_) {
        return;
    }
    // An image larger than the bounds (aspect fill, centre) spills over unless the view clips.
    ctx.drawImage(*image_, rectForContentMode(contentMode(), image_->size(), bounds()));
}

} // namespace ui
