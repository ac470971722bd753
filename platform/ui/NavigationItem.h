#pragma once

// What a navigation bar shows for one screen: its title, the items at the left and right, and the
// back item that the screen above it shows as its back button (none: the back button shows this
// item's title, or "Back" without one). Each view controller has one (ViewController::
// navigationItem). The bar that shows the item hears of its changes; the animated setters let it
// fade the new items in. Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace ui {

class BarButtonItem;

class NavigationItem {
  public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}
    NavigationItem(const NavigationItem&) = delete;
    NavigationItem& operator=(const NavigationItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool animated = false);
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides, bool animated = false);

    // For the bars: one function told of every change, with whether it is animated.
    void setChangeHandler(std::function<void(bool animated)> handler) { changed_ = std::move(handler); }

  private:
    void changed(bool animated) const;

    std::string title_;
    std::shared_ptr<BarButtonItem> left_;
    std::shared_ptr<BarButtonItem> right_;
    std::shared_ptr<BarButtonItem> back_;
    bool hidesBackButton_ = false;
    std::function<void(bool)> changed_;
};

} // namespace ui
