/*
 * Three factories fill a default-made item in the same way, and setters change it later. A setter
 * for something a bar lays out or draws asks for a redraw, stores the value and then runs
 * changed(), so the handler already reads the new value. Setting the target or the action skips
 * that handler, as neither alters how the item looks. sendAction is where target, action and the
 * enabled flag come together.
 */
#include "ui/BarButtonItem.h"
#include "ui/Display.h"

namespace ui {

namespace {

// The titles of the system items that show text.
std::string systemTitle(BarButtonSystemItem item) {
    // Items drawn without text, such as add or the spaces, fall to the default and get an empty
    // title.
    switch (item) {
    case BarButtonSystemItem::done:
        return "Done";
    case BarButtonSystemItem::cancel:
        return "Cancel";
    case BarButtonSystemItem::edit:
        return "Edit";
    case BarButtonSystemItem::save:
        return "Save";
    default:
        return "";
    }
}

BarButtonItemStyle systemStyle(BarButtonSystemItem item) {
    return item == BarButtonSystemItem::done || item == BarButtonSystemItem::save
               ? BarButtonItemStyle::done
               : BarButtonItemStyle::bordered;
}

} // namespace

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonItemStyle style,
                                                        std::weak_ptr<const void> target, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    // Goes through the setter because hasTarget_ has to be set along with target_.
    item->setTarget(std::move(target));
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<Image> image,
                                                        BarButtonItemStyle style,
                                                        std::weak_ptr<const void> target, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->setTarget(std::move(target));
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem>
BarButtonItem::withSystemItem(BarButtonSystemItem system, std::weak_ptr<const void> target, Action action) {
    auto item = std::make_shared<BarButtonItem>();
    item->systemItem_ = system;
    item->title_ = systemTitle(system);
    item->style_ = systemStyle(system);
    item->setTarget(std::move(target));
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::space(BarButtonSystemItem system) {
    // With no target and an empty action, sendAction returns early for a space.
    return withSystemItem(system, {}, {});
}

void BarButtonItem::setTitle(std::string title) {
    Display::setNeedsDisplay();
    title_ = std::move(title);
    changed();
}

void BarButtonItem::setImage(std::shared_ptr<Image> image) {
    Display::setNeedsDisplay();
    image_ = std::move(image);
    changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    Display::setNeedsDisplay();
    style_ = style;
    changed();
}

void BarButtonItem::setWidth(double width) {
    Display::setNeedsDisplay();
    width_ = width;
    changed();
}

void BarButtonItem::setTintColor(std::optional<Color> color) {
    Display::setNeedsDisplay();
    tintColor_ = std::move(color);
    changed();
}

void BarButtonItem::setEnabled(bool enabled) {
    Display::setNeedsDisplay();
    enabled_ = enabled;
    changed();
}

void BarButtonItem::setTarget(std::weak_ptr<const void> target) {
    Display::setNeedsDisplay();
    // Read before the move, which leaves the argument empty. The flag later tells a target that
    // has died from one that was never given, as lock() yields null for both.
    hasTarget_ = !target.expired();
    target_ = std::move(target);
}

void BarButtonItem::sendAction() {
    if (!enabled_ || !action_) {
        return;
    }
    // The lock also holds the target alive until the action has returned.
    std::shared_ptr<const void> alive = target_.lock();
    if (hasTarget_ && !alive) {
        return;
    }
    // The action may drop the last reference to this item or call setAction. The extra reference
    // and the copied function keep both valid while the call runs.
    auto keep = weak_from_this().lock();
    auto action = action_;
    action(*this);
}

void BarButtonItem::changed() const {
    if (changed_) {
        changed_();
    }
}

} // namespace ui
