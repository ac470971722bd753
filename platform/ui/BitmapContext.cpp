/*
 * Owns a cairo surface and a context scaled so that drawing in points lands on its pixels, and
 * copies that surface when an image is asked for.
 */
#include "ui/BitmapContext.h"

#include "ui/Image.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// For example, 10.4 points at scale 2 are 20.8, so 21 pixels.
int pixels(double points, double scale) {
    return static_cast<int>(std::clamp(std::round(points * scale), 0.0, double{Image::kMaxSide}));
}
} // namespace

// Members initialise in the order the header declares them, so the pixel sizes work out the
// fallback scale themselves: scale_ is not set yet.
BitmapContext::BitmapContext(Size size, double scale)
    : pixelWidth_(pixels(size.width, scale > 0 ? scale : 1.0)),
      pixelHeight_(pixels(size.height, scale > 0 ? scale : 1.0)), scale_(scale > 0 ? scale : 1.0),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_)),
      cr_(cairo_create(surface_)), context_(cr_) {
    cairo_scale(cr_, scale_, scale_);
}

BitmapContext::~BitmapContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> BitmapContext::image() const {
    cairo_surface_flush(surface_);
    // A separate surface keeps later drawing out of an image already handed out.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth_, pixelHeight_);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return Image::fromSurface(copy, scale_);
}

} // namespace ui
