/*
 * Stores one screen's bar contents; each setter asks for a redraw, stores its value and only then
 * calls changed, so a handler that reads the item back finds the new value.
 */
#include "ui/NavigationItem.h"
#include "ui/Display.h"

#include "ui/BarButtonItem.h"

namespace ui {

void NavigationItem::setTitle(std::string title) {
    Display::setNeedsDisplay();
    title_ = std::move(title);
    changed(false);
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    Display::setNeedsDisplay();
    left_ = std::move(item);
    changed(animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    Display::setNeedsDisplay();
    right_ = std::move(item);
    changed(animated);
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    Display::setNeedsDisplay();
    back_ = std::move(item);
    changed(false);
}

void NavigationItem::setHidesBackButton(bool hides, bool animated) {
    Display::setNeedsDisplay();
    hidesBackButton_ = hides;
    changed(animated);
}

void NavigationItem::changed(bool animated) const {
    // Without a handler the change is just stored, and can be read through the getters later.
    if (changed_) {
        changed_(animated);
    }
}

} // namespace ui
