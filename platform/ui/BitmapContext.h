#pragma once

// An offscreen image being drawn: a transparent bitmap of a size in points and a scale (pixels =
// points x scale, rounded), with a GraphicsContext in points over it. image() hands out what has
// been drawn so far. Used for thumbnails, view snapshots and screenshots; one thread at a time.

#include "ui/GraphicsContext.h"

#include <memory>

namespace ui {

class Image;

class BitmapContext {
  public:
    explicit BitmapContext(Size size, double scale = 1.0);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    GraphicsContext& context() { return context_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    double scale() const { return scale_; }

    // A copy of the pixels drawn so far, with the context's scale; nullptr if cairo failed.
    std::shared_ptr<Image> image() const;

  private:
    int pixelWidth_;
    int pixelHeight_;
    double scale_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
    GraphicsContext context_;
};

} // namespace ui
