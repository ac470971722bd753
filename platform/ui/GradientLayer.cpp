/*
 * Paints the layer's bounds with a linear cairo gradient, built anew at each draw from the
 * colours, their offsets and the end points.
 */
#include "ui/GradientLayer.h"

#include "ui/GraphicsContext.h"

namespace ui {

void GradientLayer::drawInContext(GraphicsContext& ctx) {
    if (colors_.empty()) {
        return;
    }
    const Rect b = bounds();
    cairo_t* cr = ctx.cairo();
    cairo_pattern_t* gradient =
        cairo_pattern_create_linear(b.x() + start_.x * b.width(), b.y() + start_.y * b.height(),
                                    b.x() + end_.x * b.width(), b.y() + end_.y * b.height());
    // Locations of a different count than the colours are ignored; three colours then fall at 0,
    // 0.5 and 1. A single colour takes 0, which avoids dividing by zero.
    const bool useLocations = locations_.size() == colors_.size();
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const double offset = useLocations ? locations_[i]
                              : colors_.size() == 1
                                  ? 0.0
                                  : static_cast<double>(i) / static_cast<double>(colors_.size() - 1);
        const Color& c = colors_[i];
        cairo_pattern_add_color_stop_rgba(gradient, offset, c.red(), c.green(), c.blue(), c.alpha());
    }
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_restore(cr);
    // Drops the reference held since creation; cairo_set_source took its own.
    cairo_pattern_destroy(gradient);
}

} // namespace ui
