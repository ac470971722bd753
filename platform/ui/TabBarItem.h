#pragma once

// What a tab bar shows for one view controller: a title and an image (drawn from the image's
// alpha in the bar's tint colour while selected, grey otherwise). Each view controller has one
// (ViewController::tabBarItem), titled with the controller's title. The tab bar that shows it
// hears of its changes. Main thread only.

#include "ui/Display.h"
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Image;

class TabBarItem {
  public:
    TabBarItem() = default;
    TabBarItem(std::string title, std::shared_ptr<Image> image)
        : title_(std::move(title)), image_(std::move(image)) {}
    TabBarItem(const TabBarItem&) = delete;
    TabBarItem& operator=(const TabBarItem&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) {
        title_ = std::move(title);
        changed();
        Display::setNeedsDisplay();
    }
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) {
        image_ = std::move(image);
        changed();
        Display::setNeedsDisplay();
    }
    int tag() const { return tag_; }
    void setTag(int tag) {
        tag_ = tag;
        Display::setNeedsDisplay();
    }

    // For the tab bar: one function told of every change.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  private:
    void changed() const {
        if (changed_) {
            changed_();
        }
    }

    std::string title_;
    std::shared_ptr<Image> image_;
    int tag_ = 0;
    std::function<void()> changed_;
};

} // namespace ui
