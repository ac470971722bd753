#pragma once

// A text laid out in a font (pango): its lines, its size and its drawing. With a width the lines
// wrap at it (by word, or by character) or are truncated with an ellipsis at the head, the middle
// or the tail; a number of lines or a height leaves the later lines out (under a truncating mode
// the last line shown ends in the ellipsis). Sizes are rounded up to whole points, as labels size
// themselves by them. Text that is not valid UTF-8 is shown with replacement characters. Main
// thread only (the layout uses the thread's text context).

#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

struct _PangoLayout;

namespace ui {

class GraphicsContext;

enum class TextAlignment { left, center, right };

enum class LineBreakMode { wordWrap, charWrap, clip, truncateHead, truncateTail, truncateMiddle };

class TextLayout {
  public:
    struct Options {
        // Lines break (or are truncated) at this width; none: every paragraph is one line.
        std::optional<double> width = std::nullopt;
        // Lines whose bottom lies below it are left out (the first line is always shown).
        std::optional<double> height = std::nullopt;
        LineBreakMode lineBreakMode = LineBreakMode::wordWrap;
        // The most lines shown; 0 for any number.
        int numberOfLines = 0;
        // Where the lines lie within the width (or within the widest line when there is none).
        TextAlignment alignment = TextAlignment::left;
    };

    TextLayout(std::string_view text, const Font& font, const Options& options);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The shown lines' box: the widest line and the lines' height, rounded up to whole points.
    Size size() const;
    // The widest shown line without rounding.
    double exactWidth() const { return exactWidth_; }
    int lineCount() const { return shownLines_; }
    // An ellipsis was put in or lines were left out.
    bool isTruncated() const { return truncated_; }

    // Where a caret before the byte at the index (of the text as laid out, valid UTF-8) stands on
    // the first line, from the box's left edge; the index is clamped to the text.
    double caretOffset(std::size_t index) const;
    // The byte index of the caret position on the first line nearest to x (from the box's left
    // edge): before or after the character under x, whichever edge is nearer.
    std::size_t indexForCaretOffset(double x) const;

    // Draws the shown lines with the box's top-left corner at origin, filled with the colour (a
    // pattern colour tiles through the glyphs).
    void draw(GraphicsContext& ctx, Point origin, const Color& color) const;

  private:
    struct Line {
        double x;        // the line's left edge in the box (its alignment)
        double baseline; // from the box's top
        double width;
    };

    struct LayoutDeleter {
        void operator()(_PangoLayout* layout) const;
    };
    std::unique_ptr<_PangoLayout, LayoutDeleter> layout_;
    std::vector<Line> lines_;
    int shownLines_ = 0;
    double exactWidth_ = 0;
    double height_ = 0;
    bool truncated_ = false;
    std::optional<double> clipWidth_; // one clipped line is cut off at the width
};

// The size of text in one line per paragraph, in the font (rounded up to whole points).
Size sizeWithFont(std::string_view text, const Font& font);
// The size of text wrapped (or truncated) at the constraint's width, in as many lines as fit in
// its height.
Size sizeWithFont(std::string_view text, const Font& font, Size constrainedToSize, LineBreakMode mode);

} // namespace ui
