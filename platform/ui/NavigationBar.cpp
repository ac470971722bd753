/*
 * Shows the top of a stack of navigation items as a title, up to two buttons and a painted
 * background. setItems stores the stack and watches the items that affect the display; a change in
 * one of them leads to reloadItemViews, which discards the buttons and builds new ones. Frames are
 * set later, in layoutSubviews, which also applies the current colours again. Colours are looked
 * up on use, first in the bar, then in the shared appearance, then in the platform default.
 * Handlers hold the bar weakly, so it must be owned by a shared_ptr before items are set.
 */
#include "ui/NavigationBar.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"

#include <algorithm>

namespace ui {

namespace {

bool modern() { return core::Platform::isIOS7OrLater(); }

constexpr double kFadeInDuration = 0.3;
constexpr double kTitleFontSize = 17;
constexpr double kOldTitleFontSize = 20;
constexpr double kTranslucentAlpha = 0.92;

Color defaultTint() { return modern() ? Color::rgb(0, 122, 255) : Color::rgb(109, 132, 162); }

void fadeIn(View& view) {
    // The alpha drops to 0 outside the animation block, so that the change to 1 is the part that
    // is animated.
    view.setAlpha(0);
    View::animateWithDuration(kFadeInDuration, [&view] { view.setAlpha(1); });
}

} // namespace

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame), translucent_(modern()), titleLabel_(std::make_shared<Label>()) {
    setAutoresizingMask(AutoresizingMask::flexibleWidth);
    setBackgroundColor(Color::clearColor());
    titleLabel_->setTextAlignment(TextAlignment::center);
    titleLabel_->setBackgroundColor(Color::clearColor());
    titleLabel_->setFont(Font::boldSystemFontOfSize(modern() ? kTitleFontSize : kOldTitleFontSize));
    styleTitle();
    addSubview(titleLabel_);
}

NavigationBar::Appearance& NavigationBar::appearance() {
    // One instance serves every bar. Writing to it asks for no redraw or layout, so bars on screen
    // pick up new values in their next pass.
    static Appearance proxy;
    return proxy;
}

Color NavigationBar::tintColor() const {
    return tintColor_.value_or(appearance().tintColor.value_or(defaultTint()));
}

std::optional<Color> NavigationBar::barTintColor() const {
    return barTintColor_ ? barTintColor_ : appearance().barTintColor;
}

std::optional<Color> NavigationBar::titleTextColor() const {
    return titleTextColor_ ? titleTextColor_ : appearance().titleTextColor;
}

void NavigationBar::styleTitle() {
    titleLabel_->setTextColor(
        titleTextColor().value_or(modern() ? Color::blackColor() : Color::whiteColor()));
}

NavigationBar::~NavigationBar() {
    // The items are shared and may outlive the bar.
    for (auto& item : items_) {
        item->setChangeHandler({});
    }
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated) {
    Display::setNeedsDisplay();
    // The old handlers are cleared before the new ones are set; in the other order, an item
    // present in both lists would lose its new handler.
    for (auto& item : items_) {
        item->setChangeHandler({});
    }
    items_ = std::move(items);
    // The top item and the one below it name what is shown.
    for (std::size_t i = items_.size() >= 2 ? items_.size() - 2 : 0; i < items_.size(); ++i) {
        // Three items start the loop at index 1, a single one at 0, and an empty list skips it.
        watch(items_[i]);
    }
    reloadItemViews(animated);
}

void NavigationBar::watch(const std::shared_ptr<NavigationItem>& item) {
    // The bar owns the item and the item owns this handler, so a strong pointer would form a cycle
    // and keep both alive. Once the bar is gone, the handler does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    item->setChangeHandler([weak](bool animated) {
        if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock())) {
            bar->reloadItemViews(animated);
        }
    });
}

void NavigationBar::styleButton(BarButton& button) const {
    const Color tint = tintColor();
    button.setTintColor(tint);
    button.setPlateColor(tint.interpolate(Color::blackColor(), 0.25));
}

void NavigationBar::reloadItemViews(bool animated) {
    // Old buttons go first, along with the handlers on their items, so that an item no longer
    // shown cannot trigger a rebuild.
    for (auto* button : {&leftButton_, &backButton_, &rightButton_}) {
        if (*button) {
            (*button)->removeFromSuperview();
            if ((*button)->item()) {
                (*button)->item()->setChangeHandler({});
            }
            button->reset();
        }
    }
    const auto top = topItem();
    titleLabel_->setText(top ? top->title() : "");
    // An empty stack leaves a bar with a blank title and no buttons.
    if (!top) {
        setNeedsLayout();
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    auto makeItemButton = [&](const std::shared_ptr<BarButtonItem>& item) {
        auto button = std::make_shared<BarButton>(item);
        styleButton(*button);
        // A changed button item rebuilds all the buttons without a fade, whatever the animated
        // flag was when this one was made.
        item->setChangeHandler([weak] {
            if (auto bar = std::static_pointer_cast<NavigationBar>(weak.lock())) {
                bar->reloadItemViews(false);
            }
        });
        addSubview(button);
        if (animated) {
            fadeIn(*button);
        }
        return button;
    };
    // The left item takes precedence, so leftButton_ and backButton_ are not both set after a
    // rebuild.
    if (top->leftBarButtonItem()) {
        leftButton_ = makeItemButton(top->leftBarButtonItem());
    } else if (const auto below = backItem(); below && !top->hidesBackButton()) {
        // A back item with an empty title leads to "Back", not to the title of the item below.
        std::string title = below->backBarButtonItem() ? below->backBarButtonItem()->title() : below->title();
        if (title.empty()) {
            title = "Back";
        }
        backButton_ = BarButton::backButton(std::move(title));
        styleButton(*backButton_);
        backButton_->addAction(
            [weak](Control&) {
                // Locking keeps the bar alive during the call, and the copied handler stays valid
                // even if running it replaces backHandler_.
                auto bar = std::static_pointer_cast<NavigationBar>(weak.lock());
                if (bar && bar->backHandler_) {
                    auto handler = bar->backHandler_;
                    handler();
                }
            },
            ControlEvents::touchUpInside);
        addSubview(backButton_);
    }
    if (top->rightBarButtonItem()) {
        rightButton_ = makeItemButton(top->rightBarButtonItem());
    }
    setNeedsLayout();
}

void NavigationBar::setTranslucent(bool translucent) {
    Display::setNeedsDisplay();
    // The handler runs on a real change only, and after the new value is stored, so it can read
    // isTranslucent().
    if (translucent == translucent_) {
        return;
    }
    translucent_ = translucent;
    if (translucencyHandler_) {
        auto handler = translucencyHandler_;
        handler();
    }
}

void NavigationBar::setTintColor(std::optional<Color> color) {
    Display::setNeedsDisplay();
    tintColor_ = std::move(color);
    // Existing buttons are recoloured in place; a tint change needs no rebuild.
    for (auto* button : {&leftButton_, &backButton_, &rightButton_}) {
        if (*button) {
            styleButton(**button);
        }
    }
}

void NavigationBar::setTitleTextColor(std::optional<Color> color) {
    Display::setNeedsDisplay();
    titleTextColor_ = std::move(color);
    styleTitle();
}

Size NavigationBar::sizeThatFits(Size size) const {
    return {superview() != nullptr ? superview()->bounds().width() : size.width, kHeight};
}

void NavigationBar::layoutSubviews() {
    // The proxy may have changed since the views were made.
    styleTitle();
    for (const auto& button : {leftButton_, backButton_, rightButton_}) {
        if (button) {
            styleButton(*button);
        }
    }
    const Rect b = bounds();
    // Button frames reach past the margin by their inner padding, so that their content, not their
    // frame, lines up with kEdgeMargin.
    const double pad = BarButton::kPadding;
    double left = kEdgeMargin;
    double right = b.width() - kEdgeMargin;
    for (const auto& button : {leftButton_, backButton_}) {
        if (button) {
            const Size size = button->sizeThatFits({});
            // Capping each button at half the bar keeps a long back title from covering the other
            // side.
            const double width = std::min(size.width, b.width() / 2);
            button->setFrame({kEdgeMargin - pad, 0, width, kHeight});
            left = kEdgeMargin - pad + width;
        }
    }
    if (rightButton_) {
        const Size size = rightButton_->sizeThatFits({});
        const double width = std::min(size.width, b.width() / 2);
        rightButton_->setFrame({b.width() - kEdgeMargin + pad - width, 0, width, kHeight});
        right = b.width() - kEdgeMargin + pad - width;
    }
    // The title is centred on the bar, moved aside (and then shortened) where the buttons need room.
    const double titleWidth = std::min(titleLabel_->sizeThatFits({}).width, std::max(0.0, right - left));
    double x = (b.width() - titleWidth) / 2;
    // In a 320-point bar with a left button ending at 120 and no right button, right is 312. A
    // 100-point title would centre at 110 and is moved to 120; a 250-point one is cut to 192 and
    // also starts at 120. The inner max keeps the upper limit from falling below the lower one,
    // which std::clamp does not allow.
    x = std::clamp(x, left, std::max(left, right - titleWidth));
    // Rounding the width up keeps a fraction of a point from being lost to the title.
    titleLabel_->setFrame({R(x), 0, std::ceil(titleWidth), kHeight});
}

void NavigationBar::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    const Rect b = bounds();
    if (modern()) {
        Color fill = barTintColor().value_or(Color::rgb(247, 247, 247));
        if (translucent_) {
            // Scales the fill's own alpha instead of replacing it: 1 becomes 0.92 and 0.5 becomes
            // 0.46.
            fill = fill.withAlpha(fill.alpha() * kTranslucentAlpha);
        }
        ctx.fillRect(b, fill);
        // Painted after the fill so that the hairline lies on top of it.
        ctx.fillRect({b.x(), b.maxY() - 0.5, b.width(), 0.5}, Color::white(0, 0.3));
        return;
    }
    // Before iOS 7: a gloss of the tint, lighter at the top.
    cairo_t* cr = ctx.cairo();
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, b.minY(), 0, b.maxY());
    const Color tint = tintColor();
    const Color top = tint.interpolate(Color::whiteColor(), 0.35);
    const Color bottom = tint.interpolate(Color::blackColor(), 0.1);
    // The stops carry no alpha, so this older look is opaque whatever translucent_ says.
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.red(), top.green(), top.blue());
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.red(), bottom.green(), bottom.blue());
    cairo_save(cr);
    cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_restore(cr);
    // cairo_set_source took its own reference, so this releases the one from creation.
    cairo_pattern_destroy(gradient);
    ctx.fillRect({b.x(), b.maxY() - 1, b.width(), 1}, Color::white(0, 0.5));
}

} // namespace ui
