#pragma once

// The bar along the bottom of a tab bar controller: kHeight points high, one slot of equal width
// per item, each showing the item's image (drawn from its alpha) over its title, in the tint
// colour for the selected item and grey for the others. A tap that lifts on another item than the
// selected one runs the selection handler with that item's index (the tab bar controller then
// selects it). The class's appearance proxy (appearance()) gives the tint and bar tint of every
// tab bar, made before or after, that has none of its own. Main thread only.

#include "ui/Display.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class TabBarItem;

class TabBar : public View {
  public:
    static constexpr double kHeight = 49;

    // Colours for every tab bar that has none of its own; an unset one leaves the platform's default.
    struct Appearance {
        std::optional<Color> tintColor;
        std::optional<Color> barTintColor;
    };
    static Appearance& appearance();

    explicit TabBar(const Rect& frame = {});

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    // The selected item's index; -1 for none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index) {
        selected_ = index;
        Display::setNeedsDisplay();
    }

    // The selected item's colour: its own, else the proxy's, else the platform's.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color) {
        tintColor_ = std::move(color);
        Display::setNeedsDisplay();
    }
    // The bar's colour from iOS 7 on (its own, else the proxy's); none: the platform's light grey.
    std::optional<Color> barTintColor() const;
    void setBarTintColor(std::optional<Color> color) {
        barTintColor_ = std::move(color);
        Display::setNeedsDisplay();
    }
    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool translucent) {
        translucent_ = translucent;
        Display::setNeedsDisplay();
    }

    void setSelectionHandler(std::function<void(int index)> handler) {
        selectionHandler_ = std::move(handler);
    }

    // Where the item at the index lies in the bar.
    Rect rectForItemAtIndex(int index) const;
    // The index of the item under the point (in the bar's bounds), or -1.
    int indexOfItemAtPoint(Point point) const;

    void drawRect(GraphicsContext& ctx, const Rect& rect) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  private:
    void drawItem(GraphicsContext& ctx, const TabBarItem& item, const Rect& slot, const Color& color) const;

    std::vector<std::shared_ptr<TabBarItem>> items_;
    int selected_ = -1;
    int pressed_ = -1; // where the touch came down
    std::optional<Color> tintColor_;
    std::optional<Color> barTintColor_;
    bool translucent_;
    std::function<void(int)> selectionHandler_;
};

} // namespace ui
