/*
 * Keeps a row of buttons in step with a list of items, colours them and paints the bar behind
 * them. setItems and the items' change handlers lead to reloadButtons, which rebuilds the buttons
 * and asks for a layout; layoutSubviews then shares out the width. buttons_ runs parallel to
 * items_, so the two are read with one index and must change together. Colours are looked up when
 * needed, falling back to the shared proxy and then to a default for the platform version.
 */
#include "ui/Toolbar.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/GraphicsContext.h"

namespace ui {

namespace {

bool modern() { return core::Platform::isIOS7OrLater(); }

constexpr double kTranslucentAlpha = 0.92;

} // namespace

Toolbar::Toolbar(const Rect& frame) : View(frame), translucent_(modern()) {
    setBackgroundColor(Color::clearColor());
}

Toolbar::Appearance& Toolbar::appearance() {
    static Appearance proxy;
    return proxy;
}

Color Toolbar::tintColor() const {
    return tintColor_.value_or(
        appearance().tintColor.value_or(modern() ? Color::rgb(0, 122, 255) : Color::rgb(109, 132, 162)));
}

std::optional<Color> Toolbar::barTintColor() const {
    return barTintColor_ ? barTintColor_ : appearance().barTintColor;
}

void Toolbar::styleButtons() {
    const Color tint = tintColor();
    for (auto& button : buttons_) {
        if (button) {
            button->setTintColor(tint);
            button->setPlateColor(tint.interpolate(Color::blackColor(), 0.25));
        }
    }
}

Toolbar::~Toolbar() {
    // Items are shared and may outlive the bar, so their handlers are taken off.
    for (auto& item : items_) {
        item->setChangeHandler({});
    }
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated) {
    Display::setNeedsDisplay();
    (void)animated;
    // Old handlers go before new ones are set; the other way round, an item in both lists would
    // lose its new handler.
    for (auto& item : items_) {
        item->setChangeHandler({});
    }
    items_ = std::move(items);
    // The bar holds the items, so a strong pointer in their handlers would form a cycle and keep
    // the bar alive.
    std::weak_ptr<View> weak = weak_from_this();
    for (auto& item : items_) {
        item->setChangeHandler([weak] {
            if (auto bar = std::static_pointer_cast<Toolbar>(weak.lock())) {
                bar->reloadButtons();
            }
        });
    }
    reloadButtons();
}

void Toolbar::reloadButtons() {
    for (auto& button : buttons_) {
        if (button) {
            button->removeFromSuperview();
        }
    }
    buttons_.clear();
    for (auto& item : items_) {
        if (item->isSpace()) {
            // The empty entry keeps button i at item i, which buttonForItem and layoutSubviews
            // rely on.
            buttons_.push_back(nullptr);
            continue;
        }
        auto button = std::make_shared<BarButton>(item);
        addSubview(button);
        buttons_.push_back(std::move(button));
    }
    styleButtons();
    setNeedsLayout();
}

void Toolbar::setTintColor(std::optional<Color> color) {
    Display::setNeedsDisplay();
    tintColor_ = std::move(color);
    styleButtons();
}

std::shared_ptr<BarButton> Toolbar::buttonForItem(const BarButtonItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) {
            return buttons_[i];
        }
    }
    return nullptr;
}

Size Toolbar::sizeThatFits(Size size) const {
    return {superview() != nullptr ? superview()->bounds().width() : size.width, kHeight};
}

void Toolbar::layoutSubviews() {
    // The proxy may have changed since the buttons were made.
    styleButtons();
    const Rect b = bounds();
    const double pad = BarButton::kPadding;
    // The widths of the items' content (a button's without its padding).
    std::vector<double> widths(items_.size(), 0);
    double fixed = 0;
    int flexible = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isFlexibleSpace()) {
            ++flexible;
        } else if (items_[i]->isSpace()) {
            widths[i] = items_[i]->width();
        } else {
            widths[i] = buttons_[i]->sizeThatFits({}).width - 2 * pad;
        }
        fixed += widths[i];
    }
    const double spacing = items_.size() > 1 ? kItemSpacing * static_cast<double>(items_.size() - 1) : 0;
    // In a 320-point bar with buttons of 40 and 60 points around a flexible space, rest is 320 -
    // 16 - 16 - 100 = 188, and the last button's content ends at 312, one margin from the edge.
    // When the items need more than the bar has, rest is 0 and they run on past it.
    const double rest = std::max(0.0, b.width() - 2 * kEdgeMargin - spacing - fixed);
    const double share = flexible > 0 ? rest / flexible : 0;
    double x = kEdgeMargin;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const double width = items_[i]->isFlexibleSpace() ? share : widths[i];
        if (buttons_[i]) {
            // The frame reaches pad beyond the content on both sides, so margins and spacing are
            // measured to the content.
            buttons_[i]->setFrame({x - pad, 0, width + 2 * pad, kHeight});
        }
        x += width + kItemSpacing;
    }
}

void Toolbar::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    if (modern()) {
        Color fill = barTintColor().value_or(Color::rgb(247, 247, 247));
        if (translucent_) {
            fill = fill.withAlpha(fill.alpha() * kTranslucentAlpha);
        }
        ctx.fillRect(b, fill);
        ctx.fillRect({b.x(), b.y(), b.width(), 0.5}, Color::white(0, 0.3));
        return;
    }
    ctx.fillRect(b, tintColor().interpolate(Color::whiteColor(), 0.2));
    ctx.fillRect({b.x(), b.y(), b.width(), 1}, Color::white(0, 0.5));
}

} // namespace ui
