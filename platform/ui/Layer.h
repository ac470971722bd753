#pragma once

// A layer: the drawn box behind a view (every view has one) or a box of its own added to another
// layer as a sublayer. It carries the box's look: background colour, opacity, border, corner
// radius, clipping to its bounds and a blurred shadow. A view's own layer takes its geometry,
// background, opacity and visibility from the view; a sublayer has its own frame in its
// superlayer's bounds. Sublayers draw above the layer's content, in order, and below the
// subviews of the view that owns the layer. Main thread only.

#include "ui/BezierPath.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class GraphicsContext;

class Layer : public std::enable_shared_from_this<Layer> {
  public:
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame) {
        frame_ = frame;
        changed();
    }
    Rect bounds() const { return {0, 0, frame_.width(), frame_.height()}; }

    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color) {
        backgroundColor_ = color;
        changed();
    }
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) {
        hidden_ = hidden;
        changed();
    }

    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) {
        borderWidth_ = width;
        changed();
    }
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) {
        borderColor_ = color;
        changed();
    }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) {
        cornerRadius_ = radius;
        changed();
    }
    // Clips the content, the sublayers and the subviews to the (rounded) bounds; a clipped layer
    // casts no shadow.
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks) {
        masksToBounds_ = masks;
        changed();
    }

    // The shadow is the shadow path (in the layer's bounds) or, without one, the layer's rounded
    // background when it is not clear, blurred with a Gaussian of standard deviation
    // shadowRadius points, moved by shadowOffset and drawn in shadowColor at shadowOpacity.
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color) {
        shadowColor_ = color;
        changed();
    }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) {
        shadowOffset_ = offset;
        changed();
    }
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius) {
        shadowRadius_ = radius;
        changed();
    }
    const std::optional<BezierPath>& shadowPath() const { return shadowPath_; }
    void setShadowPath(std::optional<BezierPath> path) {
        shadowPath_ = std::move(path);
        changed();
    }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    // Adds the layer on top (taking it from its former superlayer).
    void addSublayer(const std::shared_ptr<Layer>& layer);
    // Inserts at the index (clamped to the number of sublayers); 0 is the bottom.
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void removeFromSuperlayer();

    // Draws this layer and its sublayers at its frame, in the context's current coordinates.
    void renderInContext(GraphicsContext& ctx);

  protected:
    // Something this layer draws has changed: the screen is drawn again.
    static void changed();

    // The layer's own content, in its bounds, above the background; nothing by default.
    virtual void drawInContext(GraphicsContext& ctx);

  private:
    friend class View;

    // What one drawing pass puts where: the frame in the superlayer's (or superview's) bounds,
    // the bounds' origin, and the drawn opacity and background.
    struct Box {
        Rect frame;
        Point boundsOrigin;
        double opacity = 1;
        Color background;
    };
    // Draws the box: shadow, background, then (clipped when the layer masks to its bounds, in
    // bounds coordinates) content(), the sublayers and above(), then the border; all at opacity.
    void render(GraphicsContext& ctx, const Box& box, const std::function<void()>& content,
                const std::function<void()>& above);
    void drawShadow(GraphicsContext& ctx, const Rect& localBounds, const Color& background);

    Rect frame_;
    Color backgroundColor_ = Color::clearColor();
    double opacity_ = 1;
    bool hidden_ = false;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    Color shadowColor_ = Color::blackColor();
    Size shadowOffset_{0, -3};
    double shadowOpacity_ = 0;
    double shadowRadius_ = 3;
    std::optional<BezierPath> shadowPath_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;

    // The last blurred shadow mask and what it was made from, so that a shadow drawn again in the
    // same shape, size, transform (up to a whole-pixel move) and blur is not blurred again.
    struct ShadowMask {
        BezierPath shape;
        double xx = 0, yx = 0, xy = 0, yy = 0, dx = 0, dy = 0; // the shape's transform into the mask
        int width = 0, height = 0;
        double sigma = 0;
        cairo_surface_t* surface = nullptr;
    };
    ShadowMask shadowMask_;
};

} // namespace ui
