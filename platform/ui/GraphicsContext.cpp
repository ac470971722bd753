#include "ui/GraphicsContext.h"

#include "ui/BezierPath.h"
#include "ui/Image.h"

#include <algorithm>
#include <array>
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

namespace {

// One of the three parts of a resizable image along one axis: where it lies in the image (pixels)
// and in the rectangle drawn into (points).
struct Span {
    int source = 0, sourceLength = 0;
    double target = 0, targetLength = 0;
};

// The start cap, the stretched middle and the end cap along one axis. Caps keep their size in
// points; when the rectangle is shorter than both caps together, they shrink in proportion and
// the middle vanishes. An image without middle pixels stretches the last pixel of its start cap.
std::array<Span, 3> ninePartSpans(int pixels, double scale, double startCap, double endCap, double target,
                                  double length) {
    const int start = std::clamp(static_cast<int>(std::lround(startCap * scale)), 0, pixels);
    const int end = std::clamp(static_cast<int>(std::lround(endCap * scale)), 0, pixels - start);
    double startPoints = start / scale, endPoints = end / scale;
    if (startPoints + endPoints > length) {
        const double f = length / (startPoints + endPoints);
        startPoints *= f;
        endPoints *= f;
    }
    int middle = start, middleLength = pixels - start - end;
    if (middleLength == 0) {
        middle = std::max(start - 1, 0);
        middleLength = 1;
    }
    return {{{0, start, target, startPoints},
             {middle, middleLength, target + startPoints, length - startPoints - endPoints},
             {pixels - end, end, target + length - endPoints, endPoints}}};
}

} // namespace

void GraphicsContext::drawNineParts(const Image& image, const Rect& rect, double alpha) {
    const EdgeInsets& caps = image.capInsets();
    const auto columns =
        ninePartSpans(image.pixelWidth(), image.scale(), caps.left, caps.right, rect.x(), rect.width());
    const auto rows =
        ninePartSpans(image.pixelHeight(), image.scale(), caps.top, caps.bottom, rect.y(), rect.height());
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            if (row.sourceLength == 0 || column.sourceLength == 0 || row.targetLength <= 0 ||
                column.targetLength <= 0) {
                continue;
            }
            // Each part samples only its own pixels, so a stretched edge takes in none of its corner's.
            cairo_surface_t* part = cairo_surface_create_for_rectangle(
                image.surface(), column.source, row.source, column.sourceLength, row.sourceLength);
            cairo_save(cr_);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, column.target, row.target, column.targetLength, row.targetLength);
            cairo_clip(cr_);
            cairo_translate(cr_, column.target, row.target);
            cairo_scale(cr_, column.targetLength / column.sourceLength, row.targetLength / row.sourceLength);
            cairo_set_source_surface(cr_, part, 0, 0);
            cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
            cairo_paint_with_alpha(cr_, alpha);
            cairo_restore(cr_);
            cairo_surface_destroy(part);
        }
    }
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha) {
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0) {
        return;
    }
    if (image.isResizable()) {
        drawNineParts(image, rect, alpha);
        return;
    }
    // An image drawn smaller than its pixels (without rotation) is reduced once to the device
    // size and kept, rather than filtered down again at every draw.
    cairo_surface_t* reduced = nullptr;
    cairo_matrix_t matrix;
    cairo_get_matrix(cr_, &matrix);
    if (matrix.xy == 0 && matrix.yx == 0) {
        const double deviceWidth = std::abs(rect.width() * matrix.xx);
        const double deviceHeight = std::abs(rect.height() * matrix.yy);
        reduced = image.reducedSurface(static_cast<int>(std::lround(deviceWidth)),
                                       static_cast<int>(std::lround(deviceHeight)));
    }
    cairo_surface_t* source = reduced != nullptr ? reduced : image.surface();
    const int width = cairo_image_surface_get_width(source);
    const int height = cairo_image_surface_get_height(source);
    cairo_save(cr_);
    cairo_translate(cr_, rect.x(), rect.y());
    cairo_scale(cr_, rect.width() / width, rect.height() / height);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, width, height);
    cairo_clip(cr_);
    cairo_set_source_surface(cr_, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    if (reduced != nullptr) {
        cairo_surface_destroy(reduced);
    }
}

void GraphicsContext::fillImageMask(const Image& image, const Rect& rect, const Color& color) {
    if (rect.isEmpty() || image.pixelWidth() == 0 || image.pixelHeight() == 0 || color.isClear()) {
        return;
    }
    cairo_save(cr_);
    cairo_translate(cr_, rect.x(), rect.y());
    cairo_scale(cr_, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
    cairo_set_source_rgba(cr_, color.red(), color.green(), color.blue(), color.alpha());
    cairo_mask_surface(cr_, image.surface(), 0, 0);
    cairo_restore(cr_);
}

} // namespace ui
