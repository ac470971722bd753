/*
 * Edits one line of UTF-8 text at a byte-offset caret and draws it scrolled so that the caret
 * stays visible. Typing, deleting and the clear button meet in replaceRange(), which asks the
 * delegate, changes text_ and caret_, then sends the event; setText() bypasses it. Changes of
 * text, font, view mode or editing state must end in updateOverlays(), because the overlays shown
 * decide the text rectangle, and that decides the scroll. The first responder callbacks switch
 * editing_, which placement, scrolling and drawing read.
 */
#include "ui/TextField.h"
#include "ui/Display.h"

#include "core/Strings.h"
#include "ui/BitmapContext.h"
#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/PangoText.h"
#include "ui/Screen.h"
#include "ui/TextLayout.h"
#include "ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kClearCircleDiameter = 14;

// The clear button's image: a grey disc with a white cross, at the main screen's scale.
std::shared_ptr<Image> clearButtonImage() {
    const double d = kClearCircleDiameter;
    BitmapContext bitmap({d, d}, Screen::mainScreen().scale());
    GraphicsContext& ctx = bitmap.context();
    ctx.fillRect({0, 0, d, d}, Color::white(0.56), d / 2);
    cairo_t* cr = ctx.cairo();
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The cross runs from 4.48 to 9.52 in the 14-point disc.
    const double a = d * 0.32, b = d - a;
    cairo_move_to(cr, a, a);
    cairo_line_to(cr, b, b);
    cairo_move_to(cr, b, a);
    cairo_line_to(cr, a, b);
    cairo_stroke(cr);
    return bitmap.image();
}

// The text without line breaks: a field holds one line.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Testing single bytes is enough, as UTF-8 never uses these values inside a longer
        // character. Breaks vanish without a space: "a\r\nb" becomes "ab".
        if (c != '\n' && c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

TextField::TextField(const Rect& frame)
    : Control(frame), font_(Font::systemFontOfSize(Font::labelFontSize())),
      clearButton_(std::make_shared<Button>(ButtonType::custom)), clearTarget_(std::make_shared<int>(0)) {
    clearButton_->setImage(clearButtonImage(), ControlState::normal);
    clearButton_->setHidden(true);
    // shared_from_this() can't be used in a constructor, so clearTarget_ stands in as the target.
    // It dies with the field, after which the action holding the raw this is skipped.
    clearButton_->addTarget(
        clearTarget_, [this](Control&) { clearButtonTapped(); }, ControlEvents::touchUpInside);
    addSubview(clearButton_);
    updateOverlays();
}

TextField::~TextField() = default;

// ---- Content and look

void TextField::setText(std::string_view text) {
    Display::setNeedsDisplay();
    text_ = oneLine(detail::validUTF8(text));
    caret_ = text_.size();
    scroll_ = 0;
    updateOverlays();
}

void TextField::setPlaceholder(std::string_view placeholder) {
    Display::setNeedsDisplay();
    placeholder_ = detail::validUTF8(placeholder);
}

void TextField::setFont(const Font& font) {
    Display::setNeedsDisplay();
    font_ = font;
    updateOverlays();
}

void TextField::setLeftView(std::shared_ptr<View> view) {
    Display::setNeedsDisplay();
    if (view == leftView_) {
        return;
    }
    // The caller may have moved the old view to another parent since; it must not be pulled out of
    // there.
    if (leftView_ && leftView_->superview() == this) {
        leftView_->removeFromSuperview();
    }
    leftView_ = std::move(view);
    if (leftView_) {
        insertSubview(leftView_, 0);
    }
    updateOverlays();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
    Display::setNeedsDisplay();
    leftViewMode_ = mode;
    updateOverlays();
}

void TextField::setClearButtonMode(TextFieldViewMode mode) {
    Display::setNeedsDisplay();
    clearButtonMode_ = mode;
    updateOverlays();
}

// ---- Placement

bool TextField::shows(TextFieldViewMode mode) const {
    switch (mode) {
    case TextFieldViewMode::never:
        return false;
    case TextFieldViewMode::whileEditing:
        return editing_;
    case TextFieldViewMode::unlessEditing:
        return !editing_;
    case TextFieldViewMode::always:
        return true;
    }
    return false;
}

Rect TextField::leftViewRectForBounds(const Rect& bounds) const {
    if (!leftView_) {
        return {};
    }
    const Size size = leftView_->frame().size;
    // Only the offset is rounded, so the view keeps its size: height 19 in bounds of 30 gives 5.5,
    // placed at 6.
    return {bounds.minX(), bounds.minY() + std::round((bounds.height() - size.height) / 2), size.width,
            size.height};
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const {
    const double side = kClearButtonSide;
    return {bounds.maxX() - side - kOverlaySpacing, bounds.minY() + std::round((bounds.height() - side) / 2),
            side, side};
}

// With bounds 200 wide, a left view of 20 and the clear button showing, the text runs from 24 to
// 173: the button starts at 177 and 4 points stay free on each side.
Rect TextField::textRectForBounds(const Rect& bounds) const {
    double left = bounds.minX();
    double right = bounds.maxX();
    if (leftView_ && shows(leftViewMode_)) {
        left = leftViewRectForBounds(bounds).maxX() + kOverlaySpacing;
    }
    // Must match the hidden test in updateOverlays(), or the text would run under the button or
    // leave an empty gap.
    if (!text_.empty() && shows(clearButtonMode_)) {
        right = clearButtonRectForBounds(bounds).minX() - kOverlaySpacing;
    }
    return {left, bounds.minY(), std::max(0.0, right - left), bounds.height()};
}

void TextField::updateOverlays() {
    const Rect b = bounds();
    if (leftView_) {
        leftView_->setHidden(!shows(leftViewMode_));
        leftView_->setFrame(leftViewRectForBounds(b));
    }
    clearButton_->setHidden(text_.empty() || !shows(clearButtonMode_));
    clearButton_->setFrame(clearButtonRectForBounds(b));
    // Comes last and also runs on each layout, so a resized field brings its caret back into view.
    scrollCaretIntoView();
}

void TextField::layoutSubviews() { updateOverlays(); }

double TextField::caretX() const {
    if (text_.empty()) {
        return 0;
    }
    return TextLayout(text_, font_, {}).caretOffset(caret_);
}

void TextField::scrollCaretIntoView() {
    if (!editing_) {
        scroll_ = 0;
        return;
    }
    // Room for the caret bar is taken off, so a caret behind the last character still fits. With a
    // width of 100 and a text of 150, a caret at the end scrolls to 50; moving it to 30 scrolls
    // back to 30.
    const double width = textRectForBounds(bounds()).width() - kCaretWidth;
    const double x = caretX();
    const double textWidth = text_.empty() ? 0 : TextLayout(text_, font_, {}).exactWidth();
    if (x - scroll_ > width) {
        scroll_ = x - width;
    } else if (x < scroll_) {
        scroll_ = x;
    }
    // No empty room at the right while the text could fill it.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, textWidth - width));
    // Matters when the rectangle has no room: width is then -2, and a caret at 150 would give a
    // scroll of 152, past the caret.
    scroll_ = std::min(scroll_, std::max(0.0, x));
}

Rect TextField::caretRect() const {
    const Rect textRect = textRectForBounds(bounds());
    const double height = std::ceil(font_.lineHeight());
    const double x = textRect.minX() + caretX() - scroll_;
    return {std::round(x), std::round(textRect.midY() - height / 2), kCaretWidth, height};
}

// ---- First responder

bool TextField::becomeFirstResponder() {
    // Answered before the delegate is asked, so a field already editing is not asked to begin
    // again.
    if (isFirstResponder()) {
        return true;
    }
    if (!canBecomeFirstResponder() || window() == nullptr) {
        return false;
    }
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) {
        return false;
    }
    return Control::becomeFirstResponder();
}

bool TextField::canResignFirstResponder() {
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(*this);
}

void TextField::didBecomeFirstResponder() {
    // An action or the delegate may drop the last other reference to the field. This needs the
    // field to be owned by a shared_ptr.
    auto keep = shared_from_this();
    editing_ = true;
    caret_ = text_.size();
    updateOverlays();
    sendActionsForControlEvents(ControlEvents::editingDidBegin);
    // An action of the event above may already have ended editing; the delegate must not hear of a
    // beginning after the end.
    if (auto d = delegate(); d && editing_) {
        d->textFieldDidBeginEditing(*this);
    }
}

void TextField::didResignFirstResponder() {
    // Without a beginning there is no end to report.
    if (!editing_) {
        return;
    }
    auto keep = shared_from_this();
    editing_ = false;
    updateOverlays();
    sendActionsForControlEvents(ControlEvents::editingDidEnd);
    if (auto d = delegate()) {
        d->textFieldDidEndEditing(*this);
    }
}

void TextField::endTracking(const Touch& touch, const Event&) {
    if (!isTouchInside()) {
        return;
    }
    // The first tap only starts editing, with the caret at the end of the text.
    if (!isFirstResponder()) {
        becomeFirstResponder();
        return;
    }
    // A tap while editing puts the caret where it fell.
    if (!text_.empty()) {
        const Rect textRect = textRectForBounds(bounds());
        // From field to text coordinates: a tap at 60, with the text starting at 24 and scrolled
        // by 50, falls at 86.
        const double x = touch.locationInView(this).x - textRect.minX() + scroll_;
        // For "e" with a combining accent (3 bytes), index 1 goes forward to 3 and back to 0. The
        // end is handled apart, since stepping back from it would land before the last cluster.
        const std::size_t index = TextLayout(text_, font_, {}).indexForCaretOffset(x);
        // On the boundary that begins the cluster the index falls in.
        moveCaret(index >= text_.size()
                      ? text_.size()
                      : core::previousGraphemeBoundary(text_, core::nextGraphemeBoundary(text_, index)));
    }
}

// ---- Text input

void TextField::insertText(std::string_view text) {
    // Only a lone break counts as the return key; breaks within longer text are dropped below.
    if (text == "\n" || text == "\r") {
        returnPressed();
        return;
    }
    const std::string line = oneLine(detail::validUTF8(text));
    // Text made only of breaks would otherwise ask the delegate and send a change for nothing.
    if (!line.empty()) {
        replaceRange({caret_, 0}, line);
    }
}

void TextField::deleteBackward() {
    if (caret_ == 0) {
        return;
    }
    const std::size_t from = core::previousGraphemeBoundary(text_, caret_);
    replaceRange({from, caret_ - from}, "");
}

void TextField::keyPressed(Key key) {
    switch (key) {
    case Key::backspace:
        deleteBackward();
        break;
    case Key::deleteForward:
        if (caret_ < text_.size()) {
            const std::size_t to = core::nextGraphemeBoundary(text_, caret_);
            replaceRange({caret_, to - caret_}, "");
        }
        break;
    case Key::left:
        moveCaret(core::previousGraphemeBoundary(text_, caret_));
        break;
    case Key::right:
        moveCaret(core::nextGraphemeBoundary(text_, caret_));
        break;
    case Key::home:
        moveCaret(0);
        break;
    case Key::end:
        moveCaret(text_.size());
        break;
    case Key::returnKey:
        returnPressed();
        break;
    }
}

void TextField::replaceRange(TextRange range, std::string_view replacement) {
    auto keep = shared_from_this();
    // The location is clamped first, because the unsigned subtraction for the length would wrap if
    // it lay past the end. In a text of 5 bytes, {3, 9} becomes {3, 2}, which is what the delegate
    // sees.
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    if (auto d = delegate(); d && !d->shouldChangeCharactersInRange(*this, range, replacement)) {
        return;
    }
    text_.replace(range.location, range.length, replacement);
    // Set before the overlays and the event, so handlers find text, caret and scroll in agreement.
    caret_ = range.location + replacement.size();
    updateOverlays();
    sendActionsForControlEvents(ControlEvents::editingChanged);
}

// Clamps to the text but doesn't look for cluster boundaries; callers pass an offset that is on
// one.
void TextField::moveCaret(std::size_t offset) {
    caret_ = std::min(offset, text_.size());
    scrollCaretIntoView();
}

void TextField::returnPressed() {
    auto keep = shared_from_this();
    auto d = delegate();
    // Without a delegate the event is sent. The text stays as it is, and nothing here gives up
    // first responder.
    if (!d || d->textFieldShouldReturn(*this)) {
        sendActionsForControlEvents(ControlEvents::editingDidEndOnExit);
    }
}

void TextField::clearButtonTapped() {
    auto keep = shared_from_this();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) {
        return;
    }
    // A refused clear leaves the focus alone, so this comes after the question; a field that can't
    // begin editing keeps its text.
    if (!isFirstResponder() && !becomeFirstResponder()) {
        return;
    }
    // Beginning to edit runs handlers that may have emptied the text. The clearing then also
    // passes the delegate's check for changes.
    if (!text_.empty()) {
        replaceRange({0, text_.size()}, "");
    }
}

// ---- Drawing

void TextField::drawRect(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds();
    if (background_) {
        ctx.drawImage(*background_, b);
    }
    const Rect textRect = textRectForBounds(b);
    ctx.save();
    // Keeps scrolled text from painting over the left view and the clear button's room.
    ctx.clipToRect(textRect);
    const bool empty = text_.empty();
    if (!empty || !placeholder_.empty()) {
        TextLayout layout(empty ? placeholder_ : text_, font_, {});
        const double y = textRect.midY() - layout.size().height / 2;
        // Only real text scrolls: starting at 24 with a scroll of 50, it is drawn from -26.
        layout.draw(ctx, {textRect.minX() - (empty ? 0 : scroll_), y},
                    empty ? placeholderColor_ : textColor_);
    }
    if (editing_) {
        ctx.fillRect(caretRect(), tintColor_);
    }
    ctx.restore();
}

} // namespace ui
