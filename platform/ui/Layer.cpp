/*
 * Paints a box through Cairo and maintains the tree of sublayers. renderInContext passes the
 * layer's own values to render, which fixes the painting order, calls back for the content and
 * recurses into the sublayers. drawShadow rasterises the shape into an alpha mask in device
 * pixels, blurs it and keeps it in shadowMask_ for later passes. Setters and tree changes only ask
 * for a redraw through changed(). A parent shares ownership of its sublayers, while superlayer_ is
 * a plain pointer that has to be cleared when the link ends.
 */
#include "ui/Layer.h"

#include "ui/Display.h"

#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace ui {

namespace {

// Widths of three box blurs whose succession approximates a Gaussian of standard deviation sigma.
std::vector<int> boxWidthsForGauss(double sigma) {
    constexpr int n = 3;
    // The ideal width is rarely an odd whole number, so the nearest odd widths below and above it
    // are mixed. For sigma 3, ideal is about 6.08, lower 5, upper 7 and mIdeal 1.5, which rounds
    // to 2, giving 5, 5, 7. Odd widths keep each blur centred on its pixel.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double mIdeal =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = static_cast<int>(std::round(mIdeal));
    std::vector<int> widths;
    for (int i = 0; i < n; ++i) {
        widths.push_back(i < m ? lower : upper);
    }
    return widths;
}

// One box blur of the given odd width along a line of `count` values `step` apart; outside is 0.
void boxBlurLine(unsigned char* line, int count, int step, int width, std::vector<int>& scratch) {
    const int r = width / 2;
    // The line is overwritten in place, so the sums must read from a copy of the original values.
    scratch.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = line[static_cast<std::ptrdiff_t>(i) * step];
    }
    int sum = 0;
    for (int i = 0; i <= r && i < count; ++i) {
        sum += scratch[static_cast<std::size_t>(i)];
    }
    for (int i = 0; i < count; ++i) {
        line[static_cast<std::ptrdiff_t>(i) * step] = static_cast<unsigned char>((sum + width / 2) / width);
        const int add = i + r + 1;
        const int drop = i - r;
        if (add < count) {
            sum += scratch[static_cast<std::size_t>(add)];
        }
        if (drop >= 0) {
            sum -= scratch[static_cast<std::size_t>(drop)];
        }
    }
}

void gaussianBlurA8(cairo_surface_t* surface, double sigma) {
    // Below this sigma the mask stays sharp.
    if (sigma < 0.2) {
        return;
    }
    // Cairo requires a flush before its pixels are accessed directly, and the mark_dirty call
    // below once they have been changed.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<int> scratch;
    // A two-dimensional box blur splits into a pass over the rows and one over the columns. Rows
    // lie stride bytes apart, which can be more than the width. A box of width 1 would change
    // nothing and is skipped.
    for (int width : boxWidthsForGauss(sigma)) {
        if (width < 2) {
            continue;
        }
        for (int y = 0; y < h; ++y) {
            boxBlurLine(data + static_cast<std::ptrdiff_t>(y) * stride, w, 1, width, scratch);
        }
        for (int x = 0; x < w; ++x) {
            boxBlurLine(data + x, h, stride, width, scratch);
        }
    }
    cairo_surface_mark_dirty(surface);
}

struct DeviceBox {
    double x0, y0, x1, y1;
};

// All four corners are transformed because under a rotation any of them may become an extreme of
// the box.
DeviceBox userToDeviceBox(cairo_t* cr, double x0, double y0, double x1, double y1) {
    double xs[4] = {x0, x1, x0, x1};
    double ys[4] = {y0, y0, y1, y1};
    DeviceBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        box.x0 = std::min(box.x0, xs[i]);
        box.y0 = std::min(box.y0, ys[i]);
        box.x1 = std::max(box.x1, xs[i]);
        box.y1 = std::max(box.y1, ys[i]);
    }
    return box;
}

} // namespace

Layer::~Layer() {
    // Sublayers are shared and may outlive this layer, so their back pointers must not be left
    // dangling.
    for (auto& sub : sublayers_) {
        sub->superlayer_ = nullptr;
    }
    if (shadowMask_.surface != nullptr) {
        cairo_surface_destroy(shadowMask_.surface);
    }
}

void Layer::changed() { Display::setNeedsDisplay(); }

void Layer::setOpacity(double opacity) {
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void Layer::setShadowOpacity(double opacity) {
    shadowOpacity_ = std::clamp(opacity, 0.0, 1.0);
    changed();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, sublayers_.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
    assert(layer && layer.get() != this);
    // The argument may refer to an element of the very vector the removal erases from, so a copy
    // holds the layer. The index is clamped after the removal: moving one of three sublayers to
    // index 3 of the same parent inserts it at 2.
    auto keep = layer;
    keep->removeFromSuperlayer();
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    changed();
    keep->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
    if (superlayer_ == nullptr) {
        return;
    }
    auto& siblings = superlayer_->sublayers_;
    // The parent's vector may hold the last reference; without this one, the erase could destroy
    // the layer before superlayer_ is cleared.
    auto keep = shared_from_this();
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    changed();
    superlayer_ = nullptr;
}

void Layer::drawInContext(GraphicsContext&) {}

void Layer::renderInContext(GraphicsContext& ctx) {
    if (hidden_) {
        return;
    }
    // Drawn on its own, a layer has an unshifted bounds origin and nothing above its sublayers.
    render(
        ctx, Box{frame_, {0, 0}, opacity_, backgroundColor_}, [&] { drawInContext(ctx); }, [] {});
}

void Layer::render(GraphicsContext& ctx, const Box& box, const std::function<void()>& content,
                   const std::function<void()>& above) {
    if (box.opacity <= 0) {
        return;
    }
    cairo_t* cr = ctx.cairo();
    ctx.save();
    ctx.translate(box.frame.x(), box.frame.y());
    // A partly transparent box is drawn opaque into a group and composited once. Applying the
    // opacity to each part instead would let the background show through the content and the
    // sublayers.
    const bool group = box.opacity < 1;
    if (group) {
        cairo_push_group(cr);
    }
    const Rect local{0, 0, box.frame.width(), box.frame.height()};
    drawShadow(ctx, local, box.background);
    ctx.fillRect(local, box.background, cornerRadius_);

    ctx.save();
    if (masksToBounds_) {
        ctx.clipToRect(local, cornerRadius_);
    }
    ctx.translate(-box.boundsOrigin.x, -box.boundsOrigin.y);
    content();
    // Iterating over a copy keeps the loop valid and the sublayers alive if drawing changes the
    // list.
    for (const auto& sub : std::vector<std::shared_ptr<Layer>>(sublayers_)) {
        sub->renderInContext(ctx);
    }
    above();
    // Ends the clip and the bounds shift, so that the border is drawn over the content in the
    // box's own coordinates.
    ctx.restore();

    ctx.strokeInside(local, borderWidth_, borderColor_, cornerRadius_);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, box.opacity);
    }
    ctx.restore();
}

void Layer::drawShadow(GraphicsContext& ctx, const Rect& localBounds, const Color& background) {
    if (masksToBounds_ || shadowOpacity_ <= 0 || shadowColor_.alpha() <= 0) {
        return;
    }
    BezierPath shape;
    if (shadowPath_) {
        shape = *shadowPath_;
    } else if (!background.isClear()) {
        shape = BezierPath::bezierPathWithRoundedRect(localBounds, cornerRadius_);
    }
    if (shape.isEmpty()) {
        return;
    }
    cairo_t* cr = ctx.cairo();
    ctx.save();
    ctx.translate(shadowOffset_.width, shadowOffset_.height);
    // The blur works on device pixels, so the radius is scaled. A radius of 3 at scale 2 gives
    // sigma 6 and a margin of 19, more than the 16 pixels that box widths 11, 11 and 13 reach
    // together.
    const double sigma = std::max(0.0, shadowRadius_) * ctx.scale();
    const double margin = std::ceil(3 * sigma) + 1;

    // The mask covers the blurred shape where it can be seen: the shape's device box and the
    // clip's, each widened by the blur's reach so that the blur near a clipped edge stays right.
    cairo_new_path(cr);
    shape.addToCairo(cr);
    double px0, py0, px1, py1, cx0, cy0, cx1, cy1;
    cairo_path_extents(cr, &px0, &py0, &px1, &py1);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    const DeviceBox pathBox = userToDeviceBox(cr, px0, py0, px1, py1);
    const DeviceBox clipBox = userToDeviceBox(cr, cx0, cy0, cx1, cy1);
    const double x0 = std::floor(std::max(pathBox.x0, clipBox.x0) - margin);
    const double y0 = std::floor(std::max(pathBox.y0, clipBox.y0) - margin);
    const double x1 = std::ceil(std::min(pathBox.x1, clipBox.x1) + margin);
    const double y1 = std::ceil(std::min(pathBox.y1, clipBox.y1) + margin);
    cairo_new_path(cr);
    // Nothing is drawn when the shape and the clip are too far apart to meet, or when the mask
    // would exceed 100 million pixels at a byte each.
    if (x1 <= x0 || y1 <= y0 || (x1 - x0) * (y1 - y0) > 1e8) {
        ctx.restore();
        return;
    }

    const int width = static_cast<int>(x1 - x0);
    const int height = static_cast<int>(y1 - y0);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    // Shifts the transform so that device pixel (x0, y0) lands on the mask's first pixel. As x0
    // and y0 are whole, an unclipped shape moved from 10.25 to 14.25 keeps the same offset and
    // reuses its mask.
    matrix.x0 -= x0;
    matrix.y0 -= y0;
    ShadowMask& cached = shadowMask_;
    const bool same = cached.surface != nullptr && cached.shape == shape && cached.xx == matrix.xx &&
                      cached.yx == matrix.yx && cached.xy == matrix.xy && cached.yy == matrix.yy &&
                      cached.dx == matrix.x0 && cached.dy == matrix.y0 && cached.width == width &&
                      cached.height == height && cached.sigma == sigma;
    // Colour and opacity are absent from the comparison because the mask holds coverage only;
    // changing them needs no new blur.
    if (!same) {
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
        cairo_t* m = cairo_create(mask);
        cairo_set_matrix(m, &matrix);
        shape.addToCairo(m);
        cairo_set_source_rgba(m, 0, 0, 0, 1);
        cairo_fill(m);
        cairo_destroy(m);
        gaussianBlurA8(mask, sigma);
        if (cached.surface != nullptr) {
            cairo_surface_destroy(cached.surface);
        }
        cached = ShadowMask{shape,     matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0,
                            matrix.y0, width,     height,    sigma,     mask};
    }

    // The mask is already in device pixels, so the user transform must not apply to it again.
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, shadowColor_.red(), shadowColor_.green(), shadowColor_.blue(),
                          shadowColor_.alpha() * shadowOpacity_);
    cairo_mask_surface(cr, cached.surface, x0, y0);
    ctx.restore();
}

} // namespace ui
