#pragma once

// A label: read-only text drawn in its bounds, in a font and colour, aligned left, centred or
// right, in one line (the default) or several, wrapped or truncated with an ellipsis by its line
// break mode (at the tail by default), with an optional shadow. The text lies vertically centred
// in the bounds. A one-line label may shrink its font to fit its width, down to a minimum scale
// of the font's size. sizeThatFits answers the text's size (one line: its natural width;
// several: wrapped at the given width). The laid-out text is kept between drawings until the
// text, a setting or the bounds' size changes. Labels take no touches. Main thread only.

#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/TextLayout.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {

class Label : public View {
  public:
    explicit Label(const Rect& frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color) {
        textColor_ = color;
        Display::setNeedsDisplay();
    }
    // The colour while highlighted (none: the text colour).
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> color) {
        highlightedTextColor_ = std::move(color);
        Display::setNeedsDisplay();
    }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) {
        highlighted_ = highlighted;
        Display::setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);
    // 0: as many lines as the text needs (and the bounds hold).
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    // A clear shadow colour draws no shadow.
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& color) {
        shadowColor_ = color;
        Display::setNeedsDisplay();
    }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) {
        shadowOffset_ = offset;
        Display::setNeedsDisplay();
    }

    // A one-line label whose text is wider than its bounds draws it in a smaller size, but not
    // below minimumScaleFactor times the font's size (a factor of 0 or less keeps the size).
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(double factor);

    // The font the text is drawn in now: the font, or a smaller one when it shrinks to fit.
    virtual Font displayedFont() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

  protected:
    // Draws the text in the rectangle; the scrolling label draws its own.
    virtual void drawTextInRect(GraphicsContext& ctx, const Rect& rect);
    // Called after the text or a setting that changes how it is laid out has changed.
    virtual void textLayoutDidChange() {}
    // The colour the text is drawn in now.
    Color currentTextColor() const;
    void drawShadowedLayout(GraphicsContext& ctx, const TextLayout& layout, Point origin) const;

  private:
    // Drops the kept layout and tells subclasses.
    void layoutChanged();
    // The layout of the text in the rectangle's size, made again only when that size changed.
    const TextLayout& layoutForRect(const Rect& rect);

    struct KeptLayout {
        Size size;
        std::optional<Font> font;
        std::unique_ptr<TextLayout> layout;
    };
    KeptLayout kept_;
    mutable std::optional<std::pair<double, Font>> keptDisplayedFont_; // for a width

    std::string text_;
    Font font_;
    Color textColor_ = Color::blackColor();
    std::optional<Color> highlightedTextColor_;
    bool highlighted_ = false;
    TextAlignment alignment_ = TextAlignment::left;
    LineBreakMode lineBreakMode_ = LineBreakMode::truncateTail;
    int numberOfLines_ = 1;
    Color shadowColor_ = Color::clearColor();
    Size shadowOffset_{0, -1};
    bool adjustsFontSize_ = false;
    double minimumScaleFactor_ = 0;
};

} // namespace ui
