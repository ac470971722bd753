#pragma once

// A text field: one line of editable text in a font and colour, with a placeholder shown while
// the text is empty, an optional background image stretched to its bounds, an optional left view
// and a clear button. A tap makes it the window's first responder (it edits while it is first),
// and a tap while it edits puts the caret where it falls;
// it then takes the text and editing keys the window passes on (KeyInput.h) at its caret, which
// always stands on a grapheme cluster boundary: backspace, delete and the arrows step over whole
// clusters ("e" with a combining accent goes with one backspace), home and end go to the ends.
// While editing, the caret is drawn and kept in view: a text wider than the text rectangle
// scrolls so that the caret stays inside it. Editing sends the control events editing did begin,
// editing changed (only for edits of the user: typing, deleting, the clear button; never for
// setText), editing did end, and editing did end on exit for the return key; a delegate (held
// weakly) may refuse to begin or end editing, a change, a clear or a return. The autocapitalisation
// and autocorrection settings are kept for the platform's keyboard; text is taken as typed. Main
// thread only.

#include "ui/Control.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/KeyInput.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class Button;
class Image;
class TextField;

// A run of a text's bytes (UTF-8).
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// When an overlay view (the left view, the clear button) shows.
enum class TextFieldViewMode { never = 0, whileEditing = 1, unlessEditing = 2, always = 3 };

enum class TextAutocapitalizationType { none = 0, words = 1, sentences = 2, allCharacters = 3 };
enum class TextAutocorrectionType { defaultType = 0, no = 1, yes = 2 };

class TextFieldDelegate {
  public:
    virtual ~TextFieldDelegate() = default;

    virtual bool textFieldShouldBeginEditing(TextField& /*textField*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*textField*/) {}
    virtual bool textFieldShouldEndEditing(TextField& /*textField*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*textField*/) {}
    // An edit of the user would replace the range of the text with the replacement.
    virtual bool shouldChangeCharactersInRange(TextField& /*textField*/, TextRange /*range*/,
                                               std::string_view /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& /*textField*/) { return true; }
    // The return key; answering true sends editing did end on exit.
    virtual bool textFieldShouldReturn(TextField& /*textField*/) { return true; }
};

class TextField : public Control, public KeyInput {
  public:
    static constexpr double kCaretWidth = 2;
    static constexpr double kClearButtonSide = 19;
    static constexpr double kOverlaySpacing = 4; // between the text and an overlay view

    explicit TextField(const Rect& frame = {});
    ~TextField() override;

    // ---- Content and look
    const std::string& text() const { return text_; }
    // Replaces the text (made valid UTF-8) and puts the caret at its end; sends no event.
    void setText(std::string_view text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string_view placeholder);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) {
        textColor_ = color;
        Display::setNeedsDisplay();
    }
    const Color& placeholderColor() const { return placeholderColor_; }
    void setPlaceholderColor(const Color& color) {
        placeholderColor_ = color;
        Display::setNeedsDisplay();
    }
    // The caret's colour.
    const Color& tintColor() const { return tintColor_; }
    void setTintColor(const Color& color) {
        tintColor_ = color;
        Display::setNeedsDisplay();
    }
    // Stretched to the bounds, under the text (nullptr: none).
    const std::shared_ptr<Image>& background() const { return background_; }
    void setBackground(std::shared_ptr<Image> image) {
        background_ = std::move(image);
        Display::setNeedsDisplay();
    }

    // A view of the caller's at the left edge, vertically centred, kept at its size; it becomes a
    // subview of the field (nullptr: none).
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view);
    TextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(TextFieldViewMode mode);
    // The clear button shows only while there is text, under this mode; a tap on it empties the
    // text (an edit of the user) and makes the field first responder.
    TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(TextFieldViewMode mode);
    const std::shared_ptr<Button>& clearButton() const { return clearButton_; }

    TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) {
        autocapitalization_ = type;
        Display::setNeedsDisplay();
    }
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) {
        autocorrection_ = type;
        Display::setNeedsDisplay();
    }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) {
        delegate_ = std::move(delegate);
        Display::setNeedsDisplay();
    }

    // ---- Editing
    bool isEditing() const { return editing_; }
    // The caret as a byte offset into the text.
    std::size_t caretOffset() const { return caret_; }
    // How far the text is scrolled left to keep the caret in view (0 when it fits).
    double textScrollOffset() const { return scroll_; }
    // The caret's rectangle in the field's bounds (drawn only while editing).
    Rect caretRect() const;

    // ---- Placement (subclasses may place things otherwise)
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect leftViewRectForBounds(const Rect& bounds) const;
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;

    // ---- First responder and text input
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() override;
    bool hasText() const override { return !text_.empty(); }
    void insertText(std::string_view text) override;
    void deleteBackward() override;
    void keyPressed(Key key) override;

    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  protected:
    void endTracking(const Touch& touch, const Event& event) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

  private:
    // Replaces the range with the replacement as an edit of the user: asks the delegate, then
    // sends editing changed.
    void replaceRange(TextRange range, std::string_view replacement);
    void moveCaret(std::size_t offset);
    void returnPressed();
    void clearButtonTapped();
    bool shows(TextFieldViewMode mode) const;
    // Places the overlay views and scrolls the caret into view.
    void updateOverlays();
    void scrollCaretIntoView();
    double caretX() const; // from the start of the text

    std::string text_;
    std::string placeholder_;
    Font font_;
    Color textColor_ = Color::blackColor();
    Color placeholderColor_ = Color::white(0.7);
    Color tintColor_ = Color::rgb(0, 122, 255);
    std::shared_ptr<Image> background_;
    std::shared_ptr<View> leftView_;
    TextFieldViewMode leftViewMode_ = TextFieldViewMode::never;
    TextFieldViewMode clearButtonMode_ = TextFieldViewMode::never;
    std::shared_ptr<Button> clearButton_;
    std::shared_ptr<void> clearTarget_; // the clear button's target, alive as long as the field
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::sentences;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::defaultType;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    std::size_t caret_ = 0;
    double scroll_ = 0;
};

} // namespace ui
