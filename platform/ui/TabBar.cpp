/*
 * Divides the bar into equal slots, draws an item in each and reports taps through
 * selectionHandler_. Drawing and hit testing both use rectForItemAtIndex, so the touch areas match
 * what is seen. pressed_ carries the touched slot from the start of a touch to its end. The touch
 * code does not change selected_ itself; it only passes the new index to the handler.
 */
#include "ui/TabBar.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/TabBarItem.h"
#include "ui/TextLayout.h"
#include "ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

bool modern() { return core::Platform::isIOS7OrLater(); }

constexpr double kImageTop = 4;
constexpr double kImageMaxHeight = 30;
constexpr double kTitleTop = 35;
constexpr double kTitleFontSize = 10;
constexpr double kTranslucentAlpha = 0.92;

Color unselectedColor() { return Color::rgb(146, 146, 146); }

} // namespace

TabBar::TabBar(const Rect& frame) : View(frame), translucent_(modern()) {
    setBackgroundColor(Color::clearColor());
    setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin);
}

// One object shared by all bars, made on first use. The colour getters read it at each call, so a
// later change reaches bars without a colour of their own when they are next drawn.
TabBar::Appearance& TabBar::appearance() {
    static Appearance proxy;
    return proxy;
}

Color TabBar::tintColor() const {
    // The bar's own colour wins, then the shared appearance, then the platform's default.
    return tintColor_.value_or(
        appearance().tintColor.value_or(modern() ? Color::rgb(0, 122, 255) : Color::whiteColor()));
}

std::optional<Color> TabBar::barTintColor() const {
    return barTintColor_ ? barTintColor_ : appearance().barTintColor;
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
    Display::setNeedsDisplay();
    items_ = std::move(items);
    // An index that still fits is kept even though it may now mean another item; index 3 with two
    // new items becomes 0. The cast keeps the comparison signed, so -1 for no selection stays -1
    // rather than turning into a huge unsigned number.
    if (selected_ >= static_cast<int>(items_.size())) {
        selected_ = items_.empty() ? -1 : 0;
    }
}

Rect TabBar::rectForItemAtIndex(int index) const {
    if (items_.empty() || index < 0 || index >= static_cast<int>(items_.size())) {
        return {};
    }
    const Rect b = bounds();
    // Four items in a 320-point bar get 80 points each, so index 2 starts at 160.
    const double width = b.width() / static_cast<double>(items_.size());
    return {b.x() + width * index, b.y(), width, b.height()};
}

int TabBar::indexOfItemAtPoint(Point point) const {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        if (rectForItemAtIndex(i).contains(point)) {
            return i;
        }
    }
    return -1;
}

void TabBar::touchesBegan(const TouchSet& touches, const Event&) {
    pressed_ = touches.empty() ? -1 : indexOfItemAtPoint(touches.front()->locationInView(this));
}

void TabBar::touchesEnded(const TouchSet& touches, const Event&) {
    const int index = touches.empty() ? -1 : indexOfItemAtPoint(touches.front()->locationInView(this));
    // A tap counts only if the first touch ends in the slot where it began; sliding to another
    // item selects nothing.
    const bool tapped = index >= 0 && index == pressed_;
    pressed_ = -1;
    if (tapped && index != selected_ && selectionHandler_) {
        // The handler may replace selectionHandler_ or release the bar while it runs, so a copy is
        // called and no member is used afterwards.
        auto handler = selectionHandler_;
        handler(index);
    }
}

void TabBar::touchesCancelled(const TouchSet&, const Event&) { pressed_ = -1; }

void TabBar::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    if (modern()) {
        Color fill = barTintColor().value_or(Color::rgb(247, 247, 247));
        if (translucent_) {
            // Multiplying keeps the tint's own transparency: an alpha of 0.5 becomes 0.46.
            fill = fill.withAlpha(fill.alpha() * kTranslucentAlpha);
        }
        ctx.fillRect(b, fill);
        ctx.fillRect({b.x(), b.y(), b.width(), 0.5}, Color::white(0, 0.3));
    } else {
        ctx.fillRect(b, Color::white(0.1));
    }
    const Color tint = tintColor();
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const Rect slot = rectForItemAtIndex(i);
        // Before iOS 7 the selected item also gets a faint rounded panel, drawn first so that its
        // image and title lie on top.
        if (!modern() && i == selected_) {
            ctx.fillRect(slot.insetBy(2, 2), Color::white(1, 0.15), 3);
        }
        drawItem(ctx, *items_[i], slot, i == selected_ ? tint : unselectedColor());
    }
}

void TabBar::drawItem(GraphicsContext& ctx, const TabBarItem& item, const Rect& slot,
                      const Color& color) const {
    if (const auto& image = item.image()) {
        Size size = image->size();
        if (size.height > kImageMaxHeight) {
            // Tall images shrink in proportion, 60 by 45 becoming 40 by 30; smaller ones are not
            // enlarged.
            size = {size.width * kImageMaxHeight / size.height, kImageMaxHeight};
        }
        const Rect target{R(slot.midX() - size.width / 2), slot.y() + kImageTop, size.width, size.height};
        ctx.fillImageMask(*image, target, color);
    }
    if (!item.title().empty()) {
        TextLayout::Options options;
        // Four points less than the slot and drawn two points in, which leaves a margin of two on
        // each side; longer titles are cut off at the end.
        options.width = slot.width() - 4;
        options.numberOfLines = 1;
        options.lineBreakMode = LineBreakMode::truncateTail;
        options.alignment = TextAlignment::center;
        TextLayout title(item.title(), Font::systemFontOfSize(kTitleFontSize), options);
        title.draw(ctx, {slot.x() + 2, slot.y() + kTitleTop}, color);
    }
}

} // namespace ui
