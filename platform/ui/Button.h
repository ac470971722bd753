#pragma once

// A button: a control that shows an image (and a background image stretched to its bounds) per
// control state, the normal state's standing in for states without one of their own. The image
// lies centred, shrunk to fit when it is larger than the bounds. While highlighted it darkens its
// image (unless there is a highlighted image), and a button that shows touches draws a soft white
// glow over its centre; disabled, it fades its image. sizeToFit sizes it to its image. Main
// thread only.

#include "ui/Control.h"
#include "ui/Display.h"

#include <map>
#include <memory>

namespace ui {

class Image;

enum class ButtonType { custom, system };

class Button : public Control {
  public:
    static constexpr double kGlowRadius = 20;

    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    explicit Button(ButtonType type = ButtonType::custom, const Rect& frame = {});

    ButtonType buttonType() const { return type_; }

    void setImage(std::shared_ptr<Image> image, ControlState state);
    // The state's own image, else the normal state's (or nullptr).
    std::shared_ptr<Image> imageForState(ControlState state) const;
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool shows) {
        showsTouch_ = shows;
        Display::setNeedsDisplay();
    }
    bool adjustsImageWhenHighlighted() const { return adjustsWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) {
        adjustsWhenHighlighted_ = adjusts;
        Display::setNeedsDisplay();
    }
    bool adjustsImageWhenDisabled() const { return adjustsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool adjusts) {
        adjustsWhenDisabled_ = adjusts;
        Display::setNeedsDisplay();
    }

    // The larger of the current image's and background image's sizes (0 x 0 without either).
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    static std::shared_ptr<Image> lookUp(const std::map<ControlState, std::shared_ptr<Image>>& images,
                                         ControlState state);
    void drawImage(GraphicsContext& ctx, const Image& image) const;
    void drawGlow(GraphicsContext& ctx) const;

    ButtonType type_;
    std::map<ControlState, std::shared_ptr<Image>> images_;
    std::map<ControlState, std::shared_ptr<Image>> backgroundImages_;
    bool showsTouch_ = false;
    bool adjustsWhenHighlighted_ = true;
    bool adjustsWhenDisabled_ = true;
};

} // namespace ui
