/*
 * Computes the overlap and the bounding box of two rectangles, and writes points, sizes and
 * rectangles to a stream as text.
 */
#include "ui/Geometry.h"

#include <algorithm>

namespace ui {

Rect Rect::intersection(const Rect& o) const {
    const double x0 = std::max(minX(), o.minX());
    const double y0 = std::max(minY(), o.minY());
    const double x1 = std::min(maxX(), o.maxX());
    const double y1 = std::min(maxY(), o.maxY());
    // Rectangles that merely touch do not overlap: x spans 0 to 10 and 10 to 20 give x0 = x1 = 10,
    // hence the zero rectangle.
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& o) const {
    // When both are empty, o comes back as it is, origin included.
    if (isEmpty()) {
        return o;
    }
    if (o.isEmpty()) {
        return *this;
    }
    const double x0 = std::min(minX(), o.minX());
    const double y0 = std::min(minY(), o.minY());
    return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
}

std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << "(" << s.width << " x " << s.height << ")";
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

} // namespace ui
