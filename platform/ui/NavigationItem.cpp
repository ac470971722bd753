#include "ui/NavigationItem.h"

#include "ui/BarButtonItem.h"

namespace ui {

void NavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed(false);
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    left_ = std::move(item);
    changed(animated);
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated) {
    right_ = std::move(item);
    changed(animated);
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    back_ = std::move(item);
    changed(false);
}

void NavigationItem::setHidesBackButton(bool hides, bool animated) {
    hidesBackButton_ = hides;
    changed(animated);
}

void NavigationItem::changed(bool animated) const {
    if (changed_) {
        changed_(animated);
    }
}

} // namespace ui
