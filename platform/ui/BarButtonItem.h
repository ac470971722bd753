#pragma once

// A bar button item: what a navigation bar or a toolbar shows as one button, a title or an image
// drawn in the bar's tint colour (or the item's own), in one of three styles (plain, bordered,
// done: the title in bold), or one of the system's items (action, edit, done, flexible and fixed
// space). A tap sends its action with the item as the sender while its target lives (the target
// is held weakly; an item without a target always sends). The bar that shows the item hears of
// changes to it and lays itself out again. Not a view: the bars make the buttons that draw items.
// Main thread only.

#include "ui/Color.h"
#include "ui/Display.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class Image;

enum class BarButtonItemStyle { plain = 0, bordered = 1, done = 2 };

// The numbers are the platform's own.
enum class BarButtonSystemItem {
    done = 0,
    cancel = 1,
    edit = 2,
    save = 3,
    add = 4,
    flexibleSpace = 5,
    fixedSpace = 6,
    action = 9,
};

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
  public:
    using Action = std::function<void(BarButtonItem& sender)>;

    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style,
                                                    std::weak_ptr<const void> target, Action action);
    static std::shared_ptr<BarButtonItem> withImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                    std::weak_ptr<const void> target, Action action);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item,
                                                         std::weak_ptr<const void> target, Action action);
    // A flexible or fixed space (its width 0 until set).
    static std::shared_ptr<BarButtonItem> space(BarButtonSystemItem item);

    BarButtonItem() = default;
    BarButtonItem(const BarButtonItem&) = delete;
    BarButtonItem& operator=(const BarButtonItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    // The system item it was made as, if any.
    const std::optional<BarButtonSystemItem>& systemItem() const { return systemItem_; }
    bool isFlexibleSpace() const { return systemItem_ == BarButtonSystemItem::flexibleSpace; }
    bool isSpace() const { return isFlexibleSpace() || systemItem_ == BarButtonSystemItem::fixedSpace; }
    // The width of a fixed space, or of a button when more than 0 (else it fits its content).
    double width() const { return width_; }
    void setWidth(double width);
    // Its own tint; none: the bar's.
    const std::optional<Color>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<Color> color);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int tag() const { return tag_; }
    void setTag(int tag) {
        tag_ = tag;
        Display::setNeedsDisplay();
    }

    void setTarget(std::weak_ptr<const void> target);
    void setAction(Action action) {
        action_ = std::move(action);
        Display::setNeedsDisplay();
    }
    bool hasTarget() const { return hasTarget_; }
    // The target, while it lives.
    std::shared_ptr<const void> target() const { return target_.lock(); }
    // Sends the action now (what a tap on its button does): nothing while disabled, without an
    // action, or once a target it had has died.
    void sendAction();

    // For the bars: one function told of every change (the bar that shows the item sets it).
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void changed() const;

    std::string title_;
    std::shared_ptr<Image> image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::plain;
    std::optional<BarButtonSystemItem> systemItem_;
    double width_ = 0;
    std::optional<Color> tintColor_;
    bool enabled_ = true;
    int tag_ = 0;
    std::weak_ptr<const void> target_;
    bool hasTarget_ = false;
    Action action_;
    std::function<void()> changed_;
};

} // namespace ui
