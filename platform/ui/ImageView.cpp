#include "ui/ImageView.h"
#include "ui/Display.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/Layer.h"

namespace ui {

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image)
    : View(Rect{{0, 0}, image ? image->size() : Size{}}), image_(std::move(image)) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    Display::setNeedsDisplay();
    image_ = std::move(image);
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

void ImageView::drawContentShadow(GraphicsContext& ctx, const Rect& target) const {
    const Layer& own = layer();
    if (own.shadowOpacity() <= 0 || own.shadowPath() || !own.backgroundColor().isClear() ||
        own.masksToBounds()) {
        return;
    }
    // A layer of the same shadow, shaped like the drawn image, casts it beneath the image.
    Layer caster;
    const Rect b = bounds();
    caster.setFrame(b);
    caster.setShadowColor(own.shadowColor());
    caster.setShadowOpacity(own.shadowOpacity());
    caster.setShadowRadius(own.shadowRadius());
    caster.setShadowOffset(own.shadowOffset());
    caster.setShadowPath(BezierPath::bezierPathWithRect(target.offsetBy(-b.x(), -b.y())));
    caster.renderInContext(ctx);
}

void ImageView::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    if (!image_) {
        return;
    }
    const Rect target = rectForContentMode(contentMode(), image_->size(), bounds());
    drawContentShadow(ctx, target);
    // An image larger than the bounds (aspect fill, centre) spills over unless the view clips.
    ctx.drawImage(*image_, target);
}

} // namespace ui
