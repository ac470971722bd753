#pragma once

// A drawing target in points over a cairo context: what views and layers draw into, with the
// helpers they share (colours and pattern colours, rounded rectangles, borders, images stretched
// to a rectangle). It does not own the cairo context. The thread that made the context uses it.

#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cairo.h>

namespace ui {

class Image;

class GraphicsContext {
  public:
    explicit GraphicsContext(cairo_t* cr) : cr_(cr) {}
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    cairo_t* cairo() const { return cr_; }
    // Device pixels per point at the current transform.
    double scale() const;

    void save() { cairo_save(cr_); }
    void restore() { cairo_restore(cr_); }
    void translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
    // Limits later drawing to the rectangle (with rounded corners when radius > 0).
    void clipToRect(const Rect& rect, double cornerRadius = 0);

    // Fills cairo's current path with the colour (solid or pattern) and clears the path.
    void fillPath(const Color& color);
    void fillRect(const Rect& rect, const Color& color, double cornerRadius = 0);
    // A border of the given width drawn inside the rectangle's edge.
    void strokeInside(const Rect& rect, double width, const Color& color, double cornerRadius = 0);
    // Draws the whole image stretched to the rectangle; a resizable image in its nine parts.
    void drawImage(const Image& image, const Rect& rect, double alpha = 1.0);
    // Fills the image's shape (its alpha) stretched to the rectangle with the colour.
    void fillImageMask(const Image& image, const Rect& rect, const Color& color);

  private:
    void drawNineParts(const Image& image, const Rect& rect, double alpha);

    cairo_t* cr_;
};

} // namespace ui
