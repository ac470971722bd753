/*
 * Builds a search bar out of a text field, a Cancel button with its own label, and a scope bar
 * that draws and tracks its segments itself. Events from the field and the button pass through
 * FieldEvents to the bar's delegate, while a tap on a segment goes through scopeTapped. Setters
 * store their state in the bar, then call placeSubviews for geometry or applyFieldLook for images,
 * which itself ends in a new placement. The scope bar reads titles, selection and tint from the
 * bar each time it draws, so it holds no copies that could go stale.
 */
#include "ui/SearchBar.h"
#include "ui/Display.h"

#include "ui/BitmapContext.h"
#include "ui/Button.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/TextLayout.h"
#include "ui/Touch.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kBarWidth = 320;
constexpr double kCancelHeight = 30;
constexpr double kScopeSegmentHeight = 29;
constexpr double kFieldCornerRadius = 5;
constexpr double kIconInset = 6; // the search icon from the field's left edge
constexpr double kFieldFontSize = 14;
constexpr double kCancelFontSize = 17;
constexpr double kScopeFontSize = 13;
const char* const kCancelTitle = "Cancel";

Color defaultBarColor() { return Color::rgb(201, 201, 206); }
Color iconGray() { return Color::white(0.56); }

// The search icon without an image of the caller's: a magnifying glass, at the screen's scale.
std::shared_ptr<Image> defaultSearchIcon() {
    // The shapes are measured to fit the 13-point square with their line widths: the circle
    // reaches from 5.25 - 4.25 - 0.75 = 0.25 to 10.25, and the handle's round cap ends at 12 +
    // 0.875 = 12.875.
    const double side = 13;
    BitmapContext bitmap({side, side}, Screen::mainScreen().scale());
    cairo_t* cr = bitmap.context().cairo();
    const Color gray = iconGray();
    cairo_set_source_rgba(cr, gray.red(), gray.green(), gray.blue(), gray.alpha());
    cairo_set_line_width(cr, 1.5);
    cairo_arc(cr, 5.25, 5.25, 4.25, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.75);
    cairo_move_to(cr, 8.5, 8.5);
    cairo_line_to(cr, 12, 12);
    cairo_stroke(cr);
    return bitmap.image();
}

// The image for the state, else the normal state's.
template <class Key>
std::shared_ptr<Image> lookUp(const std::map<Key, std::shared_ptr<Image>>& images, const Key& key,
                              const Key& normal) {
    // An entry holding a null image counts as absent, so setting null for a state brings the
    // normal state's image back for it.
    if (auto it = images.find(key); it != images.end() && it->second) {
        return it->second;
    }
    if (auto it = images.find(normal); it != images.end()) {
        return it->second;
    }
    return nullptr;
}

// The bar's field: the search icon stands a little in from the left edge.
class SearchField : public TextField {
  public:
    using TextField::TextField;
    Rect leftViewRectForBounds(const Rect& bounds) const override {
        Rect r = TextField::leftViewRectForBounds(bounds);
        // Only the origin moves; the icon keeps the size the base class gave it.
        r.origin.x += kIconInset;
        return r;
    }
};

} // namespace

// The field's delegate and the target of the bar's controls; it lives as long as the bar, so
// that a field or button kept beyond the bar calls nothing.
class SearchBar::FieldEvents : public TextFieldDelegate {
  public:
    explicit FieldEvents(SearchBar& bar) : bar_(bar) {}

    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_.delegate();
        // Without a delegate, or once it has been destroyed, editing is allowed.
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_.delegate()) {
            d->searchBarTextDidBeginEditing(bar_);
        }
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldEndEditing(bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_.delegate()) {
            d->searchBarTextDidEndEditing(bar_);
        }
    }
    bool textFieldShouldReturn(TextField&) override {
        if (auto d = bar_.delegate()) {
            d->searchBarSearchButtonClicked(bar_);
        }
        return true;
    }
    void textChanged() {
        if (auto d = bar_.delegate()) {
            // The delegate may drop the last outside reference to the bar during the call. This
            // one keeps the bar, and the text reference passed along, alive until the call
            // returns. It requires the bar to be owned by a shared_ptr.
            auto keep = bar_.shared_from_this();
            d->textDidChange(bar_, bar_.text());
        }
    }
    void cancelTapped() {
        if (auto d = bar_.delegate()) {
            auto keep = bar_.shared_from_this();
            d->searchBarCancelButtonClicked(bar_);
        }
    }

  private:
    SearchBar& bar_;
};

// The scope bar: one segment per title, the selected one filled with the tint colour; a tap on
// another segment selects it.
class SearchBar::ScopeBar : public Control {
  public:
    explicit ScopeBar(SearchBar& bar) : bar_(&bar) {}
    // Called by the bar's destructor. A scope bar still held elsewhere then draws nothing and
    // ignores taps, since both paths test the pointer first.
    void barGone() { bar_ = nullptr; }

    void drawRect(GraphicsContext& ctx, const Rect&) override {
        if (bar_ == nullptr || bar_->scopeTitles_.empty()) {
            return;
        }
        const Rect b = bounds();
        const Color tint = bar_->tintColor_;
        const auto& titles = bar_->scopeTitles_;
        // Segments share the width equally; the early return above rules out a division by zero. A
        // width of 304 with 4 titles gives 76 each.
        const double width = b.width() / static_cast<double>(titles.size());
        ctx.fillRect(b, Color::whiteColor(), 4);
        const Font font = Font::systemFontOfSize(kScopeFontSize);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const Rect segment{b.minX() + width * static_cast<double>(i), b.minY(), width, b.height()};
            const bool selected = static_cast<int>(i) == bar_->selectedScope_;
            if (selected) {
                ctx.save();
                // The clip has the same corner radius as the white box, so a selected first or
                // last segment doesn't stick out of the rounded corners. The save and restore
                // around it keep the clip off the titles and separators.
                ctx.clipToRect(b, 4);
                ctx.fillRect(segment, tint);
                ctx.restore();
            }
            if (i > 0) {
                // Each segment but the first draws the separator at its own left edge, which gives
                // one line fewer than there are titles.
                ctx.fillRect({segment.minX(), b.minY(), 1, b.height()}, tint);
            }
            TextLayout::Options options;
            // Leaves 2 points free on either side, matching the offset at which the layout is
            // drawn; a longer title is cut with a truncation mark.
            options.width = segment.width() - 4;
            options.numberOfLines = 1;
            options.lineBreakMode = LineBreakMode::truncateTail;
            options.alignment = TextAlignment::center;
            TextLayout layout(titles[i], font, options);
            layout.draw(ctx, {segment.minX() + 2, segment.midY() - layout.size().height / 2},
                        selected ? Color::whiteColor() : tint);
        }
        // Drawn last, so that the border lies over the segment fill and the ends of the
        // separators.
        ctx.strokeInside(b, 1, tint, 4);
    }

  protected:
    void endTracking(const Touch& touch, const Event&) override {
        // A touch that is lifted outside the scope bar selects nothing, so a user can slide off to
        // cancel.
        if (bar_ == nullptr || bar_->scopeTitles_.empty() || !bounds().contains(touch.locationInView(this))) {
            return;
        }
        const double width = bounds().width() / static_cast<double>(bar_->scopeTitles_.size());
        // With 4 segments of 76 points, a touch at x = 160 gives floor(2.1) = 2, the third title.
        // The clamp below covers rounding at the right edge, which could otherwise give an index
        // one past the last.
        const int index = static_cast<int>(std::floor(touch.locationInView(this).x / width));
        bar_->scopeTapped(std::clamp(index, 0, static_cast<int>(bar_->scopeTitles_.size()) - 1));
    }

  private:
    SearchBar* bar_;
};

// The default size replaces only a frame whose whole size equals the empty one; a frame with just
// one side at zero is kept as given.
SearchBar::SearchBar(const Rect& frame)
    : View(frame.size == Size{} ? Rect{frame.origin, {kBarWidth, kBarHeight}} : frame),
      field_(std::make_shared<SearchField>()), cancelButton_(std::make_shared<Button>()),
      cancelLabel_(std::make_shared<Label>()), fieldEvents_(std::make_shared<FieldEvents>(*this)) {
    auto scope = std::make_shared<ScopeBar>(*this);
    scope->setBackgroundColor(Color::clearColor());
    scopeBar_ = scope;

    field_->setDelegate(fieldEvents_);
    field_->setFont(Font::systemFontOfSize(kFieldFontSize));
    field_->setPlaceholderColor(iconGray());
    field_->setClearButtonMode(TextFieldViewMode::whileEditing);
    field_->setLeftViewMode(TextFieldViewMode::always);
    // The view starts without an image, which applyFieldLook fills in. It must be set before that
    // call, and must stay an ImageView, because applyFieldLook casts the left view without a
    // check.
    field_->setLeftView(std::make_shared<ImageView>(nullptr));
    // The handlers hold the events object weakly, so a field or button that outlives the bar
    // doesn't keep it alive. Its reference to the bar would dangle by then; the failed lock stops
    // the call before it is used.
    std::weak_ptr<FieldEvents> events = fieldEvents_;
    field_->addTarget(
        fieldEvents_,
        [events](Control&) {
            if (auto e = events.lock()) {
                e->textChanged();
            }
        },
        ControlEvents::editingChanged);

    cancelLabel_->setText(kCancelTitle);
    cancelLabel_->setFont(Font::systemFontOfSize(kCancelFontSize));
    cancelLabel_->setTextAlignment(TextAlignment::center);
    cancelLabel_->setBackgroundColor(Color::clearColor());
    cancelButton_->addSubview(cancelLabel_);
    cancelButton_->setAlpha(0);
    cancelButton_->addTarget(
        fieldEvents_,
        [events](Control&) {
            if (auto e = events.lock()) {
                e->cancelTapped();
            }
        },
        ControlEvents::touchUpInside);

    addSubview(field_);
    addSubview(cancelButton_);
    addSubview(scopeBar_);
    // Passes the default tint on to the field and the Cancel label, which keep their own colours.
    setTintColor(tintColor_);
    applyFieldLook();
    placeSubviews();
}

// The scope bar's back pointer is a plain one and must be cleared before the bar goes. The cast
// holds because the constructor stores a ScopeBar here and nothing replaces it.
SearchBar::~SearchBar() { static_cast<ScopeBar&>(*scopeBar_).barGone(); }

// ---- Text

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(std::string_view text) {
    Display::setNeedsDisplay();
    field_->setText(text);
}
const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(std::string_view placeholder) {
    Display::setNeedsDisplay();
    field_->setPlaceholder(placeholder);
}
TextAutocapitalizationType SearchBar::autocapitalizationType() const {
    return field_->autocapitalizationType();
}
void SearchBar::setAutocapitalizationType(TextAutocapitalizationType type) {
    Display::setNeedsDisplay();
    field_->setAutocapitalizationType(type);
}
TextAutocorrectionType SearchBar::autocorrectionType() const { return field_->autocorrectionType(); }
void SearchBar::setAutocorrectionType(TextAutocorrectionType type) {
    Display::setNeedsDisplay();
    field_->setAutocorrectionType(type);
}

// ---- Cancel and scope

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    Display::setNeedsDisplay();
    // Set before any placement, as cancelFrame, fieldFrame and the button's alpha all depend on
    // it.
    showsCancel_ = shows;
    if (animated) {
        auto self = weak_from_this();
        // The new frames and alpha are set inside the block, so that they animate. The weak
        // reference lets the block do nothing if the bar has gone by the time it runs.
        View::animateWithDuration(kCancelAnimationDuration, [self] {
            if (auto bar = std::static_pointer_cast<SearchBar>(self.lock())) {
                bar->placeSubviews();
            }
        });
    } else {
        placeSubviews();
    }
}

void SearchBar::setScopeButtonTitles(std::vector<std::string> titles) {
    Display::setNeedsDisplay();
    scopeTitles_ = std::move(titles);
    // Clamps the old selection to the new titles: with segment 3 selected and two titles left, it
    // becomes 1. This comes before the placement, which may show or hide the scope bar.
    setSelectedScopeButtonIndex(selectedScope_);
    placeSubviews();
}

void SearchBar::setSelectedScopeButtonIndex(int index) {
    Display::setNeedsDisplay();
    // With no titles the size minus one is -1; raising it to 0 keeps the clamp's bounds in order
    // and the selection at 0. The delegate isn't told of a selection made here, only of one made
    // by a tap.
    const int last = std::max(0, static_cast<int>(scopeTitles_.size()) - 1);
    selectedScope_ = std::clamp(index, 0, last);
}

void SearchBar::setShowsScopeBar(bool shows) {
    Display::setNeedsDisplay();
    showsScopeBar_ = shows;
    placeSubviews();
}

void SearchBar::scopeTapped(int index) {
    if (index == selectedScope_) {
        return;
    }
    // Keeps the bar alive should the delegate release it in the callback. The index is stored
    // first, so the delegate already reads the new selection from the bar.
    auto keep = shared_from_this();
    selectedScope_ = index;
    if (auto d = delegate()) {
        d->selectedScopeButtonIndexDidChange(*this, index);
    }
}

// ---- Look

void SearchBar::setTintColor(const Color& color) {
    Display::setNeedsDisplay();
    tintColor_ = color;
    // The field and the label need the colour handed to them, whereas the scope bar looks it up
    // when it draws.
    field_->setTintColor(color);
    cancelLabel_->setTextColor(color);
}

void SearchBar::setSearchFieldBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    Display::setNeedsDisplay();
    fieldBackgrounds_[state] = std::move(image);
    applyFieldLook();
}

std::shared_ptr<Image> SearchBar::searchFieldBackgroundImageForState(ControlState state) const {
    return lookUp(fieldBackgrounds_, state, ControlState::normal);
}

void SearchBar::setImage(std::shared_ptr<Image> image, SearchBarIcon icon, ControlState state) {
    Display::setNeedsDisplay();
    icons_[{icon, state}] = std::move(image);
    applyFieldLook();
}

std::shared_ptr<Image> SearchBar::imageForSearchBarIcon(SearchBarIcon icon, ControlState state) const {
    return lookUp(icons_, std::pair{icon, state}, std::pair{icon, ControlState::normal});
}

void SearchBar::applyFieldLook() {
    const ControlState state = field_->state();
    // An image brings its own shape, so the fill is cleared and the corners squared; without one,
    // the white rounded box is restored. Both branches set all three properties, which lets the
    // look switch either way.
    if (auto background = searchFieldBackgroundImageForState(state)) {
        field_->setBackground(std::move(background));
        field_->setBackgroundColor(Color::clearColor());
        field_->layer().setCornerRadius(0);
    } else {
        field_->setBackground(nullptr);
        field_->setBackgroundColor(Color::whiteColor());
        field_->layer().setCornerRadius(kFieldCornerRadius);
    }
    auto icon = imageForSearchBarIcon(SearchBarIcon::search, state);
    if (!icon) {
        icon = defaultSearchIcon();
    }
    auto iconView = std::static_pointer_cast<ImageView>(field_->leftView());
    iconView->setImage(icon);
    // The view takes the new icon's size, from which the field's layout can then place it.
    iconView->sizeToFit();
    if (auto clear = imageForSearchBarIcon(SearchBarIcon::clear, state)) {
        field_->clearButton()->setImage(std::move(clear), ControlState::normal);
    }
    // The background decides the field's height, so the frame is set first and the field's own
    // contents are laid out within it straight away.
    placeSubviews();
    field_->setNeedsLayout();
    field_->layoutIfNeeded();
}

// ---- First responder

bool SearchBar::canBecomeFirstResponder() const { return field_->canBecomeFirstResponder(); }
bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }
bool SearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

// ---- Layout and drawing

Size SearchBar::sizeThatFits(Size size) const {
    return {size.width, isScopeBarVisible() ? kBarHeight + kScopeBarHeight : kBarHeight};
}

Rect SearchBar::cancelFrame() const {
    const double width = std::ceil(cancelLabel_->sizeThatFits({}).width);
    // Hidden, the button waits just beyond the right edge, so an animated change slides it in. In
    // a bar of 320 with a title 54 wide, x goes from 320 to 320 - 8 - 54 = 258.
    const double x = showsCancel_ ? bounds().width() - kMargin - width : bounds().width();
    return {x, (kBarHeight - kCancelHeight) / 2, width, kCancelHeight};
}

Rect SearchBar::fieldFrame() const {
    double right = bounds().width() - kMargin;
    if (showsCancel_) {
        // The field ends one margin before the button: with the button at 258 it ends at 250 and
        // is 242 wide, against 304 without the button.
        right = cancelFrame().minX() - kMargin;
    }
    // A field with a background image of the caller's is as high as the image.
    double height = kFieldHeight;
    if (const auto& background = field_->background()) {
        // An image taller than the bar is limited to the bar's 44 points; one 30 high puts the
        // field at y = 7.
        height = std::min(background->size().height, kBarHeight);
    }
    return {kMargin, (kBarHeight - height) / 2, std::max(0.0, right - kMargin), height};
}

// Sets all subview frames from the current state and can be repeated freely. It runs on each
// layout as well as from the setters, so a frame given to a subview from outside lasts only until
// the next call.
void SearchBar::placeSubviews() {
    field_->setFrame(fieldFrame());
    const Rect cancel = cancelFrame();
    cancelButton_->setFrame(cancel);
    // Relative to the button, which is the label's parent, hence the zero origin.
    cancelLabel_->setFrame({0, 0, cancel.width(), cancel.height()});
    cancelButton_->setAlpha(showsCancel_ ? 1 : 0);
    scopeBar_->setHidden(!isScopeBarVisible());
    // Centred in the lower 44 points: y = 44 + (44 - 29) / 2 = 51.5. The frame is kept up to date
    // even while the scope bar is hidden.
    scopeBar_->setFrame({kMargin, kBarHeight + (kScopeBarHeight - kScopeSegmentHeight) / 2,
                         std::max(0.0, bounds().width() - 2 * kMargin), kScopeSegmentHeight});
}

void SearchBar::layoutSubviews() { placeSubviews(); }

void SearchBar::drawRect(GraphicsContext& ctx, const Rect&) {
    if (backgroundImage_) {
        ctx.drawImage(*backgroundImage_, bounds());
    } else {
        ctx.fillRect(bounds(), defaultBarColor());
    }
}

} // namespace ui
