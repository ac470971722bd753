#pragma once

// The bar across the top of a navigation stack: 44 points high, it shows its top item's title in
// the middle, the item's left bar button item (or, when it has none, a back button titled with the
// item below's back item or title, "Back" without either) at the left and its right item at the
// right. A tap on the back button runs the owner's back handler (the navigation controller pops).
// From iOS 7 on it is translucent by default (the screens may then extend under it), its items
// are drawn in the tint colour (system blue by default) over the bar tint (a light grey by
// default) with a hairline at the bottom; before iOS 7 it is opaque and the tint colours the bar
// itself. Buttons are made again when the items change; they are placed in the layout pass.
// The class's appearance proxy (appearance()) gives the tint, bar tint and title colours of every
// bar, made before or after, that has no colour of its own. Main thread only.

#include "ui/Display.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class BarButton;
class Label;
class NavigationItem;

class NavigationBar : public View {
  public:
    static constexpr double kHeight = 44;
    // The title's and the buttons' content lie this far inside the bar's edges.
    static constexpr double kEdgeMargin = 8;

    // Colours for every bar that has none of its own; an unset one leaves the platform's default.
    struct Appearance {
        std::optional<Color> tintColor;
        std::optional<Color> barTintColor;
        std::optional<Color> titleTextColor;
    };
    static Appearance& appearance();

    explicit NavigationBar(const Rect& frame = {0, 0, 320, kHeight});
    ~NavigationBar() override;

    // The items, bottom first; the last one is shown.
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const;
    // The item below the top one, whose title names the back button.
    std::shared_ptr<NavigationItem> backItem() const;

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent);
    // The colour of the items and the back indicator (before iOS 7: of the bar and its bordered
    // buttons): the bar's own, else the proxy's, else the platform's.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    // The bar's colour from iOS 7 on (its own, else the proxy's); none: the platform's light grey.
    std::optional<Color> barTintColor() const;
    void setBarTintColor(std::optional<Color> color) {
        barTintColor_ = std::move(color);
        Display::setNeedsDisplay();
    }
    // The title's colour (its own, else the proxy's); none: black from iOS 7 on, white before.
    std::optional<Color> titleTextColor() const;
    void setTitleTextColor(std::optional<Color> color);

    // Called when the back button is tapped.
    void setBackButtonHandler(std::function<void()> handler) { backHandler_ = std::move(handler); }
    // Called when translucency changes (the navigation controller sizes its screen again).
    void setTranslucencyHandler(std::function<void()> handler) { translucencyHandler_ = std::move(handler); }

    // The views that show the top item, for whoever needs to find them (nullptr when not shown).
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<BarButton>& leftButton() const { return leftButton_; }
    const std::shared_ptr<BarButton>& backButton() const { return backButton_; }
    const std::shared_ptr<BarButton>& rightButton() const { return rightButton_; }

    // The bar's width (its superview's when it has one) by 44.
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    void watch(const std::shared_ptr<NavigationItem>& item);
    void reloadItemViews(bool animated);
    void styleButton(BarButton& button) const;
    void styleTitle();

    std::vector<std::shared_ptr<NavigationItem>> items_;
    bool translucent_;
    std::optional<Color> tintColor_;
    std::optional<Color> barTintColor_;
    std::optional<Color> titleTextColor_;
    std::function<void()> backHandler_;
    std::function<void()> translucencyHandler_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<BarButton> leftButton_;
    std::shared_ptr<BarButton> backButton_;
    std::shared_ptr<BarButton> rightButton_;
};

} // namespace ui
