#include "ui/GraphicsContext.h"

#include "ui/BezierPath.h"
#include "ui/Image.h"

#include <algorithm>
#include <cmath>

namespace ui {

double GraphicsContext::scale() const {
    double dx = 1, dy = 0;
    cairo_user_to_device_distance(cr_, &dx, &dy);
    return std::hypot(dx, dy);
}

void GraphicsContext::clipToRect(const Rect& rect, double cornerRadius) {
    cairo_new_path(cr_);
    addRoundedRectToCairo(cr_, rect, cornerRadius);
    cairo_clip(cr_);
}

void GraphicsContext::fillPath(const Color& color) {
    if (color.isClear()) {
        cairo_new_path(cr_);
        return;
    }
    if (!color.isPattern()) {
        cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
        cairo_fill(cr_);
        return;
    }
    // A pattern tiles its image at the image's scale from the current origin.
    const Image& image = *color.pattern();
    cairo_save(cr_);
    cairo_clip(cr_);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.surface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, image.scale(), image.scale());
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, color.alpha());
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
}

void GraphicsContext::fillRect(const Rect& rect, const Color& color, double cornerRadius) {
    cairo_new_path(cr_);
    addRoundedRectToCairo(cr_, rect, cornerRadius);
    fillPath(color);
}

void GraphicsContext::strokeInside(const Rect& rect, double width, const Color& color, double cornerRadius) {
    if (width <= 0 || color.isClear()) {
        return;
    }
    // The ring between the outer edge and the edge inset by the width, filled even-odd.
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRoundedRectToCairo(cr_, rect, cornerRadius);
    const Rect inner = rect.insetBy(width, width);
    if (!inner.isEmpty()) {
        addRoundedRectToCairo(cr_, inner, std::max(0.0, cornerRadius - width));
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    fillPath(color);
    cairo_restore(cr_);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha) {
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) {
        return;
    }
    const EdgeInsets caps = image.capInsets();
    const Rect whole{0, 0, double(image.pixelWidth()), double(image.pixelHeight())};
    if (caps == EdgeInsets{}) {
        drawImagePart(image, whole, rect, alpha);
        return;
    }
    // Three columns and three rows, in pixels of the image and in points of the rectangle.
    const double s = image.scale();
    const double fitX = std::min(1.0, rect.width() / std::max(caps.left + caps.right, 1e-9));
    const double fitY = std::min(1.0, rect.height() / std::max(caps.top + caps.bottom, 1e-9));
    double srcX[4] = {0, caps.left * s, whole.width() - caps.right * s, whole.width()};
    double srcY[4] = {0, caps.top * s, whole.height() - caps.bottom * s, whole.height()};
    // Caps that cover the whole image leave no middle: the pixel row or column where they meet
    // stretches instead.
    auto keepMiddle = [](double(&edges)[4]) {
        if (edges[2] - edges[1] < 1) {
            edges[1] = std::clamp(std::floor(edges[1]), 0.0, edges[3] - 1);
            edges[2] = edges[1] + 1;
        }
    };
    keepMiddle(srcX);
    keepMiddle(srcY);
    const double dstX[4] = {rect.minX(), rect.minX() + caps.left * fitX, rect.maxX() - caps.right * fitX,
                            rect.maxX()};
    const double dstY[4] = {rect.minY(), rect.minY() + caps.top * fitY, rect.maxY() - caps.bottom * fitY,
                            rect.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const Rect pixels{srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]};
            const Rect target{dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]};
            if (!pixels.isEmpty() && !target.isEmpty()) {
                drawImagePart(image, pixels, target, alpha);
            }
        }
    }
}

void GraphicsContext::drawImagePart(const Image& image, const Rect& pixels, const Rect& rect, double alpha) {
    // A part is drawn from a surface of its own pixels, so that smoothing at its edges repeats
    // them rather than mixing in the neighbouring part's.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(image.surface(), pixels.x(), pixels.y(),
                                                               pixels.width(), pixels.height());
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr_);
    cairo_translate(cr_, rect.x(), rect.y());
    cairo_scale(cr_, rect.width() / pixels.width(), rect.height() / pixels.height());
    cairo_set_source_surface(cr_, part, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    cairo_surface_destroy(part);
}

} // namespace ui
