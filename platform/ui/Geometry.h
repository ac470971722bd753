#pragma once

// Points, sizes, rectangles and edge insets in points (doubles), as every view, layer and event of
// the platform measures them, and the rounding the screens use to put things on whole points.
// Plain values, usable on any thread.

#include <cmath>
#include <ostream>

namespace ui {

// v rounded to the nearest whole number, halves away from zero: R(2.5) = 3, R(-2.5) = -3.
inline double R(double v) { return std::round(v); }

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }

    // A rectangle without area (zero or negative width or height).
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    // Points on the left and top edges are inside, points on the right and bottom edges are not.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& o) const { return !intersection(o).isEmpty(); }

    Rect offsetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width, size.height};
    }
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    Rect insetBy(const EdgeInsets& e) const {
        return {origin.x + e.left, origin.y + e.top, size.width - e.left - e.right,
                size.height - e.top - e.bottom};
    }
    // The common part; a zero rectangle when there is none.
    Rect intersection(const Rect& o) const;
    // The smallest rectangle holding both; an empty rectangle does not count.
    Rect unionWith(const Rect& o) const;
};

// The edges a view controller's view may extend under bars (a bit set).
enum class RectEdge : unsigned { none = 0, top = 1, left = 2, bottom = 4, right = 8, all = 15 };
inline RectEdge operator|(RectEdge a, RectEdge b) {
    return static_cast<RectEdge>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

std::ostream& operator<<(std::ostream& out, const Point& p);
std::ostream& operator<<(std::ostream& out, const Size& s);
std::ostream& operator<<(std::ostream& out, const Rect& r);

} // namespace ui
