#pragma once

// The titles of the buttons of an alert or an action sheet, by index: the other buttons' in the
// order given, then the cancel button's when there is one.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class ButtonTitles {
  public:
    ButtonTitles(std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
        : titles_(std::move(otherButtonTitles)) {
        if (cancelButtonTitle) {
            titles_.push_back(std::move(*cancelButtonTitle));
            cancelIndex_ = static_cast<int>(titles_.size()) - 1;
        }
    }

    int count() const { return static_cast<int>(titles_.size()); }
    // The cancel button's index (the last), or -1 without one.
    int cancelIndex() const { return cancelIndex_; }
    const std::vector<std::string>& all() const { return titles_; }
    // The title of an index; the empty text for an index out of range.
    const std::string& at(int index) const {
        static const std::string none;
        return index >= 0 && index < count() ? titles_[static_cast<std::size_t>(index)] : none;
    }

  private:
    std::vector<std::string> titles_;
    int cancelIndex_ = -1;
};

} // namespace ui
