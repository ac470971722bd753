#pragma once

// A toolbar: a 44-point bar of bar button items laid out left to right, kEdgeMargin inside its
// edges and kItemSpacing apart; flexible spaces share whatever width the other items leave, fixed
// spaces take their width. sizeToFit makes it as wide as its superview (its own width without
// one) and 44 high. Items are drawn in the tint colour over the bar tint; from iOS 7 on it is
// translucent by default, with a hairline along its top. The class's appearance proxy
// (appearance()) gives the tint and bar tint of every toolbar, made before or after, that has none
// of its own. Main thread only.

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

    // Colours for every toolbar that has none of its own; an unset one leaves the platform's default.
    struct Appearance {
        std::optional<Color> tintColor;
        std::optional<Color> barTintColor;
    };
    static Appearance& appearance();

    explicit Toolbar(const Rect& frame = {});
    ~Toolbar() override;

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) {
        translucent_ = translucent;
        Display::setNeedsDisplay();
    }
    // The items' colour (before iOS 7: the bar's too): its own, else the proxy's, else the platform's.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    // The bar's colour from iOS 7 on (its own, else the proxy's); none: the platform's light grey.
    std::optional<Color> barTintColor() const;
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
    void styleButtons();

    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<std::shared_ptr<BarButton>> buttons_; // one per item; nullptr for spaces
    bool translucent_;
    std::optional<Color> tintColor_;
    std::optional<Color> barTintColor_;
};

} // namespace ui
