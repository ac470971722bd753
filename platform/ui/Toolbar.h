#pragma once

// A toolbar: a 44-point bar of bar button items laid out left to right, kEdgeMargin inside its
// edges and kItemSpacing apart; flexible spaces share whatever width the other items leave, fixed
// spaces take their width. sizeToFit makes it as wide as its superview (its own width without
// one) and 44 high. Items are drawn in the tint colour over the bar tint; from iOS 7 on it is
// translucent by default, with a hairline along its top. Main thread only.

#include "ui/Display.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace ui {

class BarButton;
class BarButtonItem;

class Toolbar : public View {
  public:
    static constexpr double kHeight = 44;
    static constexpr double kEdgeMargin = 8;
    static constexpr double kItemSpacing = 8;

    explicit Toolbar(const Rect& frame = {});
    ~Toolbar() override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) {
        translucent_ = translucent;
        Display::setNeedsDisplay();
    }
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);
    // The bar's own colour from iOS 7 on; none: the platform's light grey.
    const std::optional<Color>& barTintColor() const { return barTintColor_; }
    void setBarTintColor(std::optional<Color> color) {
        barTintColor_ = std::move(color);
        Display::setNeedsDisplay();
    }

    // The button that shows the item (nullptr for spaces and items not shown).
    std::shared_ptr<BarButton> buttonForItem(const BarButtonItem* item) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    void reloadButtons();

    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<BarButton>> buttons_; // one per item; nullptr for spaces
    bool translucent_;
    Color tintColor_;
    std::optional<Color> barTintColor_;
};

} // namespace ui
