/*
 * Looks up the images for the current control state and paints them in layers: the background over
 * the whole bounds, the image centred on it, then the glow. The lookup wants an exact state and
 * otherwise falls back to the normal image. Fading and darkening make up for a state without an
 * image of its own, so they are left out when there is one.
 */
#include "ui/Button.h"
#include "ui/Display.h"

#include "ui/GraphicsContext.h"
#include "ui/Image.h"

#include <algorithm>
#include <numbers>

namespace ui {

namespace {

constexpr double kHighlightDarkening = 0.3; // black over the image's pixels
constexpr double kDisabledAlpha = 0.4;
constexpr double kGlowAlpha = 0.8; // at the glow's centre

// States are bit flags, so a button both highlighted and disabled passes the test for either.
bool has(ControlState state, ControlState flag) {
    return (static_cast<unsigned>(state) & static_cast<unsigned>(flag)) != 0;
}

} // namespace

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }

Button::Button(ButtonType type, const Rect& frame) : Control(frame), type_(type) {}

std::shared_ptr<Image> Button::lookUp(const std::map<ControlState, std::shared_ptr<Image>>& images,
                                      ControlState state) {
    // Matches the whole combination of flags, not single ones. A null entry counts as missing, so
    // setting nullptr for a state brings back the normal image.
    if (auto found = images.find(state); found != images.end() && found->second) {
        return found->second;
    }
    if (auto normal = images.find(ControlState::normal); normal != images.end()) {
        return normal->second;
    }
    return nullptr;
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    Display::setNeedsDisplay();
    images_[state] = std::move(image);
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const { return lookUp(images_, state); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    Display::setNeedsDisplay();
    backgroundImages_[state] = std::move(image);
}

std::shared_ptr<Image> Button::backgroundImageForState(ControlState state) const {
    return lookUp(backgroundImages_, state);
}

Size Button::sizeThatFits(Size) const {
    Size size;
    // Each axis is taken on its own: a 20 x 40 image over a 30 x 10 background gives 30 x 40.
    for (const auto& image : {currentImage(), currentBackgroundImage()}) {
        if (image) {
            size.width = std::max(size.width, image->size().width);
            size.height = std::max(size.height, image->size().height);
        }
    }
    return size;
}

void Button::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    if (const auto background = currentBackgroundImage()) {
        ctx.drawImage(*background, bounds());
    }
    if (const auto image = currentImage()) {
        drawImage(ctx, *image);
    }
    if (showsTouch_ && isHighlighted()) {
        drawGlow(ctx);
    }
}

void Button::drawImage(GraphicsContext& ctx, const Image& image) const {
    const Rect b = bounds();
    const Size natural = image.size();
    // Guards the divisions below against an empty image.
    if (natural.width <= 0 || natural.height <= 0) {
        return;
    }
    // The 1.0 stops small images from growing. An 80 x 40 image in 40 x 40 bounds shrinks by 0.5
    // to 40 x 20 and lies 10 points below the top.
    const double shrink = std::min({1.0, b.width() / natural.width, b.height() / natural.height});
    const Size size{natural.width * shrink, natural.height * shrink};
    const Rect target{b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height};

    const ControlState current = state();
    const bool ownImage = images_.count(current) != 0 && current != ControlState::normal;
    const bool fade = has(current, ControlState::disabled) && adjustsWhenDisabled_ && !ownImage;
    ctx.drawImage(image, target, fade ? kDisabledAlpha : 1.0);
    if (has(current, ControlState::highlighted) && adjustsWhenHighlighted_ && !ownImage) {
        // Darkens only where the image has pixels.
        cairo_t* cr = ctx.cairo();
        cairo_save(cr);
        cairo_translate(cr, target.x(), target.y());
        // The mask is measured in pixels and the target in points: an image 40 pixels wide on a 20
        // point target needs a scale of 0.5.
        cairo_scale(cr, target.width() / image.pixelWidth(), target.height() / image.pixelHeight());
        cairo_set_source_rgba(cr, 0, 0, 0, kHighlightDarkening);
        cairo_mask_surface(cr, image.surface(), 0, 0);
        cairo_restore(cr);
    }
}

void Button::drawGlow(GraphicsContext& ctx) const {
    const Rect b = bounds();
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    // The white fades evenly from the centre outwards, so its alpha is 0.4 halfway to the edge.
    cairo_pattern_t* glow =
        cairo_pattern_create_radial(b.midX(), b.midY(), 0, b.midX(), b.midY(), kGlowRadius);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, kGlowAlpha);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_set_source(cr, glow);
    // Drops any path left in the context, which the fill would otherwise paint too.
    cairo_new_path(cr);
    cairo_arc(cr, b.midX(), b.midY(), kGlowRadius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    // The context holds its own reference to the pattern as its source, so this only gives up
    // ours.
    cairo_pattern_destroy(glow);
    cairo_restore(cr);
}

} // namespace ui
