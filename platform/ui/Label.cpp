/*
 * Lays out and draws a label's text, shrinking the font of a single line when asked. Setters that
 * affect layout go through layoutChanged, which drops the kept layout and kept font; drawing
 * rebuilds them through displayedFont and layoutForRect. Measuring in sizeThatFits uses the full
 * font and keeps nothing.
 */
#include "ui/Label.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Shrinking steps down in half points until the text fits.
constexpr double kShrinkStep = 0.5;

TextLayout::Options optionsFor(const Label& label, const Rect& rect) {
    TextLayout::Options options;
    options.width = rect.width();
    // A single line gets no height limit, however low the rectangle is.
    if (label.numberOfLines() != 1) {
        options.height = rect.height();
    }
    options.lineBreakMode = label.lineBreakMode();
    options.numberOfLines = label.numberOfLines();
    options.alignment = label.textAlignment();
    return options;
}

} // namespace

Label::Label(const Rect& frame) : View(frame), font_(Font::systemFontOfSize(Font::labelFontSize())) {
    setUserInteractionEnabled(false);
    // Labels are white boxes before iOS 7 and clear from then on.
    setBackgroundColor(core::Platform::isIOS7OrLater() ? Color::clearColor() : Color::whiteColor());
}

void Label::setText(std::string text) {
    Display::setNeedsDisplay();
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    layoutChanged();
}

void Label::setFont(const Font& font) {
    Display::setNeedsDisplay();
    font_ = font;
    layoutChanged();
}

void Label::setTextAlignment(TextAlignment alignment) {
    Display::setNeedsDisplay();
    alignment_ = alignment;
    layoutChanged();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    Display::setNeedsDisplay();
    lineBreakMode_ = mode;
    layoutChanged();
}

void Label::setNumberOfLines(int lines) {
    Display::setNeedsDisplay();
    numberOfLines_ = std::max(0, lines);
    layoutChanged();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    Display::setNeedsDisplay();
    adjustsFontSize_ = adjusts;
    layoutChanged();
}

void Label::setMinimumScaleFactor(double factor) {
    Display::setNeedsDisplay();
    // NaN would pass through std::clamp; 0 turns shrinking off.
    minimumScaleFactor_ = std::isnan(factor) ? 0 : std::clamp(factor, 0.0, 1.0);
    layoutChanged();
}

// Needed after each such change, because the kept values are matched only by width, or by size and
// font, not by text or alignment.
void Label::layoutChanged() {
    kept_.layout.reset();
    keptDisplayedFont_.reset();
    textLayoutDidChange();
}

Font Label::displayedFont() const {
    const double width = bounds().width();
    if (!adjustsFontSize_ || numberOfLines_ != 1 || minimumScaleFactor_ <= 0 || width <= 0 || text_.empty()) {
        return font_;
    }
    // Measuring is costly, so the shrunken font is kept for the width it was found for.
    if (keptDisplayedFont_ && keptDisplayedFont_->first == width) {
        return keptDisplayedFont_->second;
    }
    const double natural = TextLayout(text_, font_, {}).exactWidth();
    if (natural <= width) {
        return font_;
    }
    // The first guess is proportional, rounded down to a half point: 17 points, 200 wide, in a
    // width of 150 gives 12.75, so 12.5. It never goes below this smallest size, even if the text
    // still does not fit.
    const double smallest = font_.pointSize() * minimumScaleFactor_;
    // Widths grow in proportion to the size (outlines are not hinted); the steps make sure.
    double size =
        std::max(smallest, std::floor(font_.pointSize() * width / natural / kShrinkStep) * kShrinkStep);
    while (size > smallest && TextLayout(text_, font_.fontWithSize(size), {}).exactWidth() > width) {
        size = std::max(smallest, size - kShrinkStep);
    }
    keptDisplayedFont_.emplace(width, font_.fontWithSize(size));
    return keptDisplayedFont_->second;
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) {
        return {0, 0};
    }
    TextLayout::Options options;
    if (numberOfLines_ != 1) {
        // No width means no wrapping; a single line always measures at its natural width.
        options.width = size.width > 0 ? std::optional<double>(size.width) : std::nullopt;
    }
    options.lineBreakMode = lineBreakMode_;
    options.numberOfLines = numberOfLines_;
    return TextLayout(text_, font_, options).size();
}

Color Label::currentTextColor() const {
    return highlighted_ && highlightedTextColor_ ? *highlightedTextColor_ : textColor_;
}

void Label::drawRect(GraphicsContext& ctx, const Rect& rect) {
    (void)rect;
    drawTextInRect(ctx, bounds());
}

void Label::drawTextInRect(GraphicsContext& ctx, const Rect& rect) {
    if (text_.empty()) {
        return;
    }
    const TextLayout& layout = layoutForRect(rect);
    // Centres the text vertically; a layout of 30 in a height of 20 starts 5 above the rectangle.
    const double y = rect.y() + (rect.height() - layout.size().height) / 2;
    drawShadowedLayout(ctx, layout, {rect.x(), y});
}

// The returned reference holds until the next rebuild or layoutChanged.
const TextLayout& Label::layoutForRect(const Rect& rect) {
    const Font font = displayedFont();
    if (!kept_.layout || kept_.size != rect.size || kept_.font != font) {
        kept_.layout = std::make_unique<TextLayout>(text_, font, optionsFor(*this, rect));
        kept_.size = rect.size;
        kept_.font = font;
    }
    return *kept_.layout;
}

void Label::drawShadowedLayout(GraphicsContext& ctx, const TextLayout& layout, Point origin) const {
    // Drawn first so that the text lies over its shadow.
    if (!shadowColor_.isClear()) {
        layout.draw(ctx, {origin.x + shadowOffset_.width, origin.y + shadowOffset_.height}, shadowColor_);
    }
    layout.draw(ctx, origin, currentTextColor());
}

} // namespace ui
