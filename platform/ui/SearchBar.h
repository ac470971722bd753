#pragma once

// A search bar: a text field for a search text (a direct subview, so that code styling the bar
// can find it among the bar's subviews), with a search icon at its left and a clear button while
// editing, an optional "Cancel" button at the right and an optional scope bar of titled
// segments below. Made without a frame it is 320 x 44; sizeThatFits keeps the width and answers
// 44 points of height, 88 with a scope bar. Its text, placeholder and first-responder calls go
// to the field. A delegate (held weakly) hears when editing may begin, begins and ends, when the
// user changes the text (typing, deleting, the clear button; not setText), when the return key
// (the search button) or the Cancel button is pressed, and when a tap selects another scope. The
// look: a background image stretched to the bar (a light grey without one), the field's
// background image (the field takes its height; a white rounded box without one) and the search
// icon per control state (the normal state's standing in for
// the others), the tint colour for the caret, the Cancel title and the selected scope. Main
// thread only.

#include "ui/Control.h"
#include "ui/Display.h"
#include "ui/TextField.h"
#include "ui/View.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Button;
class Image;
class Label;
class SearchBar;

class SearchBarDelegate {
  public:
    virtual ~SearchBarDelegate() = default;

    virtual bool searchBarShouldBeginEditing(SearchBar& /*searchBar*/) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& /*searchBar*/) {}
    virtual bool searchBarShouldEndEditing(SearchBar& /*searchBar*/) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& /*searchBar*/) {}
    // The user changed the text.
    virtual void textDidChange(SearchBar& /*searchBar*/, const std::string& /*searchText*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar& /*searchBar*/) {}
    virtual void searchBarCancelButtonClicked(SearchBar& /*searchBar*/) {}
    // A tap on the scope bar selected another scope.
    virtual void selectedScopeButtonIndexDidChange(SearchBar& /*searchBar*/, int /*selectedScope*/) {}
};

// Which of the bar's icons an image is for.
enum class SearchBarIcon { search = 0, clear = 1 };

class SearchBar : public View {
  public:
    static constexpr double kBarHeight = 44;
    static constexpr double kScopeBarHeight = 44;
    static constexpr double kFieldHeight = 28;
    static constexpr double kMargin = 8;
    static constexpr double kCancelAnimationDuration = 0.25;

    // A frame of zero size becomes 320 x 44 at its origin.
    explicit SearchBar(const Rect& frame = {});
    ~SearchBar() override;

    // ---- Text (the field's)
    const std::string& text() const;
    void setText(std::string_view text);
    const std::string& placeholder() const;
    void setPlaceholder(std::string_view placeholder);
    TextAutocapitalizationType autocapitalizationType() const;
    void setAutocapitalizationType(TextAutocapitalizationType type);
    TextAutocorrectionType autocorrectionType() const;
    void setAutocorrectionType(TextAutocorrectionType type);
    const std::shared_ptr<TextField>& searchField() const { return field_; }

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) {
        delegate_ = std::move(delegate);
        Display::setNeedsDisplay();
    }

    // ---- The Cancel button
    bool showsCancelButton() const { return showsCancel_; }
    // Animated, the field and the button move over kCancelAnimationDuration.
    void setShowsCancelButton(bool shows, bool animated = false);
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }

    // ---- The scope bar
    const std::vector<std::string>& scopeButtonTitles() const { return scopeTitles_; }
    void setScopeButtonTitles(std::vector<std::string> titles);
    // The selected segment (0 by default), kept within the titles when there are some.
    int selectedScopeButtonIndex() const { return selectedScope_; }
    void setSelectedScopeButtonIndex(int index);
    bool showsScopeBar() const { return showsScopeBar_; }
    void setShowsScopeBar(bool shows);
    // Shown when showsScopeBar is set and there are titles.
    bool isScopeBarVisible() const { return showsScopeBar_ && !scopeTitles_.empty(); }
    // The scope bar's view (hidden while it is not shown).
    const std::shared_ptr<View>& scopeBar() const { return scopeBar_; }

    // ---- Look
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color);
    const std::shared_ptr<Image>& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(std::shared_ptr<Image> image) {
        backgroundImage_ = std::move(image);
        Display::setNeedsDisplay();
    }
    void setSearchFieldBackgroundImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> searchFieldBackgroundImageForState(ControlState state) const;
    void setImage(std::shared_ptr<Image> image, SearchBarIcon icon, ControlState state);
    std::shared_ptr<Image> imageForSearchBarIcon(SearchBarIcon icon, ControlState state) const;

    // ---- First responder (the field's)
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  private:
    class FieldEvents;
    class ScopeBar;
    friend class FieldEvents;
    friend class ScopeBar;

    void placeSubviews();
    void applyFieldLook();
    void scopeTapped(int index);
    Rect fieldFrame() const;
    Rect cancelFrame() const;

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<Label> cancelLabel_;
    std::shared_ptr<View> scopeBar_;
    std::shared_ptr<FieldEvents> fieldEvents_; // the field's delegate and the buttons' target
    std::weak_ptr<SearchBarDelegate> delegate_;
    bool showsCancel_ = false;
    std::vector<std::string> scopeTitles_;
    int selectedScope_ = 0;
    bool showsScopeBar_ = false;
    Color tintColor_ = Color::rgb(0, 122, 255);
    std::shared_ptr<Image> backgroundImage_;
    std::map<ControlState, std::shared_ptr<Image>> fieldBackgrounds_;
    std::map<std::pair<SearchBarIcon, ControlState>, std::shared_ptr<Image>> icons_;
};

} // namespace ui
