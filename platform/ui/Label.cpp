#include "ui/Label.h"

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
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    textLayoutDidChange();
}

void Label::setFont(const Font& font) {
    font_ = font;
    textLayoutDidChange();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    textLayoutDidChange();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    textLayoutDidChange();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    textLayoutDidChange();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
    adjustsFontSize_ = adjusts;
    textLayoutDidChange();
}

void Label::setMinimumScaleFactor(double factor) {
    minimumScaleFactor_ = std::isnan(factor) ? 0 : std::clamp(factor, 0.0, 1.0);
    textLayoutDidChange();
}

Font Label::displayedFont() const {
    const double width = bounds().width();
    if (!adjustsFontSize_ || numberOfLines_ != 1 || minimumScaleFactor_ <= 0 || width <= 0 || text_.empty()) {
        return font_;
    }
    const double natural = TextLayout(text_, font_, {}).exactWidth();
    if (natural <= width) {
        return font_;
    }
    const double smallest = font_.pointSize() * minimumScaleFactor_;
    // Widths grow in proportion to the size (outlines are not hinted); the steps make sure.
    double size =
        std::max(smallest, std::floor(font_.pointSize() * width / natural / kShrinkStep) * kShrinkStep);
    while (size > smallest && TextLayout(text_, font_.fontWithSize(size), {}).exactWidth() > width) {
        size = std::max(smallest, size - kShrinkStep);
    }
    return font_.fontWithSize(size);
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) {
        return {0, 0};
    }
    TextLayout::Options options;
    if (numberOfLines_ != 1) {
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
    TextLayout layout(text_, displayedFont(), optionsFor(*this, rect));
    const double y = rect.y() + (rect.height() - layout.size().height) / 2;
    drawShadowedLayout(ctx, layout, {rect.x(), y});
}

void Label::drawShadowedLayout(GraphicsContext& ctx, const TextLayout& layout, Point origin) const {
    if (!shadowColor_.isClear()) {
        layout.draw(ctx, {origin.x + shadowOffset_.width, origin.y + shadowOffset_.height}, shadowColor_);
    }
    layout.draw(ctx, origin, currentTextColor());
}

} // namespace ui
