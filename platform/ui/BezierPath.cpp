/*
 * Stores rectangles with their corner radii and replays them into cairo in the order they were
 * added. Radii are kept as given and limited only when drawn.
 */
#include "ui/BezierPath.h"

#include <algorithm>
#include <numbers>

namespace ui {

void addRoundedRectToCairo(cairo_t* cr, const Rect& rect, double radius) {
    // A radius of 20 on a 100 x 30 rectangle becomes 15; a negative one becomes 0 and takes the
    // plain rectangle below.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
        return;
    }
    constexpr double kPi = std::numbers::pi;
    // Without this, cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    // The arcs run from the top right corner round to the top left. Cairo joins them with straight
    // edges, and closing the path adds the top one.
    cairo_arc(cr, rect.maxX() - r, rect.minY() + r, r, -kPi / 2, 0);
    cairo_arc(cr, rect.maxX() - r, rect.maxY() - r, r, 0, kPi / 2);
    cairo_arc(cr, rect.minX() + r, rect.maxY() - r, r, kPi / 2, kPi);
    cairo_arc(cr, rect.minX() + r, rect.minY() + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

BezierPath BezierPath::bezierPathWithRect(const Rect& rect) {
    BezierPath path;
    path.appendRect(rect);
    return path;
}

BezierPath BezierPath::bezierPathWithRoundedRect(const Rect& rect, double cornerRadius) {
    BezierPath path;
    path.appendRect(rect, cornerRadius);
    return path;
}

void BezierPath::appendRect(const Rect& rect, double cornerRadius) { parts_.push_back({rect, cornerRadius}); }

Rect BezierPath::bounds() const {
    Rect out;
    for (const auto& part : parts_) {
        out = out.unionWith(part.rect);
    }
    return out;
}

void BezierPath::addToCairo(cairo_t* cr) const {
    for (const auto& part : parts_) {
        addRoundedRectToCairo(cr, part.rect, part.radius);
    }
}

} // namespace ui
