#pragma once

// The button that a navigation bar or a toolbar makes for one bar button item (or for its back
// button): a control that draws the item's title or image in the tint colour (the item's own, else
// the bar's), faded while highlighted or disabled, and sends the item's action on touch up
// inside. From iOS 7 on every style draws as plain text (done in bold); before, bordered and done
// items sit on a rounded plate darker than the bar. A back button draws a chevron before its
// title. sizeThatFits answers the content's size with the padding on both sides; the bars place
// the content kPadding inside the button's edges. Main thread only.

#include "ui/Control.h"
#include "ui/Display.h"
#include "ui/Font.h"

#include <memory>
#include <string>

namespace ui {

class BarButtonItem;

class BarButton : public Control {
  public:
    // Space between the button's edges and its title or image.
    static constexpr double kPadding = 6;

    // A button for the item (its action is sent on touch up inside).
    explicit BarButton(std::shared_ptr<BarButtonItem> item);
    // A back button with the title; the owner adds the action.
    static std::shared_ptr<BarButton> backButton(std::string title);

    const std::shared_ptr<BarButtonItem>& item() const { return item_; }
    bool isBackButton() const { return back_; }
    // The title shown (the item's, or the back button's).
    const std::string& title() const;

    // The colour the content is drawn in when nothing else says (the bar's tint).
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& color) {
        tint_ = color;
        Display::setNeedsDisplay();
    }
    // The plate of bordered items before iOS 7.
    const Color& plateColor() const { return plate_; }
    void setPlateColor(const Color& color) {
        plate_ = color;
        Display::setNeedsDisplay();
    }

    // The font of the title.
    Font titleFont() const;
    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    BarButton();
    bool hasPlate() const;
    Color contentColor() const;
    void drawActionIcon(GraphicsContext& ctx, const Rect& box, const Color& color) const;
    void drawChevron(GraphicsContext& ctx, double x, const Color& color) const;

    std::shared_ptr<BarButtonItem> item_;
    std::string backTitle_;
    bool back_ = false;
    Color tint_ = Color::rgb(0, 122, 255);
    Color plate_ = Color::rgb(80, 100, 130);
};

} // namespace ui
