#pragma once

// A path of rectangles and rounded rectangles in points, as layers use it for their shadow shape.
// A plain value, usable on any thread.

#include "ui/Geometry.h"

#include <cairo.h>

#include <vector>

namespace ui {

class BezierPath {
  public:
    static BezierPath bezierPathWithRect(const Rect& rect);
    static BezierPath bezierPathWithRoundedRect(const Rect& rect, double cornerRadius);

    void appendRect(const Rect& rect, double cornerRadius = 0);
    // The smallest rectangle holding the path.
    Rect bounds() const;
    bool isEmpty() const { return parts_.empty(); }
    // Adds the path to cairo's current path, in the context's user space.
    void addToCairo(cairo_t* cr) const;

    bool operator==(const BezierPath&) const = default;

  private:
    struct Part {
        Rect rect;
        double radius = 0;
        bool operator==(const Part&) const = default;
    };
    std::vector<Part> parts_;
};

// Adds a rectangle with rounded corners (radius clamped to half the shorter side) to cairo's path.
void addRoundedRectToCairo(cairo_t* cr, const Rect& rect, double radius);

} // namespace ui
