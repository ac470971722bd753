/*
 * Lays text out with Pango once, in the constructor, and answers sizes, caret questions and
 * drawing from the result. The constructor turns the options into Pango settings, then walks the
 * lines and records the place of each one it shows. The later methods read those records beside
 * the same Pango layout, so an index in lines_ must stay the index of the same Pango line. A
 * single clipped line is the special case: Pango gets no width for it, and this code places it and
 * cuts it off.
 */
#include "ui/TextLayout.h"

#include "ui/GraphicsContext.h"
#include "ui/PangoText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ui {

namespace {

// Widths beyond this (or not a number) count as unlimited; pango keeps widths in 32-bit units.
constexpr double kLargestWidth = 1e6;

double fromPango(int units) { return units / double{PANGO_SCALE}; }

bool isTruncating(LineBreakMode mode) {
    return mode == LineBreakMode::truncateHead || mode == LineBreakMode::truncateMiddle ||
           mode == LineBreakMode::truncateTail;
}

PangoEllipsizeMode ellipsizeMode(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::truncateHead:
        return PANGO_ELLIPSIZE_START;
    case LineBreakMode::truncateMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case LineBreakMode::truncateTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

PangoAlignment pangoAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::left:
        return PANGO_ALIGN_LEFT;
    case TextAlignment::center:
        return PANGO_ALIGN_CENTER;
    case TextAlignment::right:
        return PANGO_ALIGN_RIGHT;
    }
    return PANGO_ALIGN_LEFT;
}

// A width or height that limits the layout, or none for unlimited.
std::optional<double> usableLimit(std::optional<double> limit) {
    // A negative limit becomes 0. The upper bound also keeps the conversion to Pango units inside
    // an int: 1e6 * 1024 is about 1.02e9, under the limit of about 2.15e9.
    if (!limit || std::isnan(*limit) || *limit >= kLargestWidth) {
        return std::nullopt;
    }
    return std::max(0.0, *limit);
}

} // namespace

void TextLayout::LayoutDeleter::operator()(_PangoLayout* layout) const { g_object_unref(layout); }

TextLayout::TextLayout(std::string_view text, const Font& font, const Options& options)
    : layout_(pango_layout_new(detail::textContext())) {
    PangoLayout* layout = layout_.get();
    PangoFontDescription* description = detail::newFontDescription(font);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    // Pango needs valid UTF-8, and the byte indices taken and returned later refer to this
    // repaired text, not to the caller's.
    const std::string valid = detail::validUTF8(text);
    pango_layout_set_text(layout, valid.c_str(), static_cast<int>(valid.size()));
    pango_layout_set_alignment(layout, pangoAlignment(options.alignment));

    const std::optional<double> width = usableLimit(options.width);
    const std::optional<double> height = usableLimit(options.height);
    const LineBreakMode mode = options.lineBreakMode;
    const int maxLines = std::max(0, options.numberOfLines);
    // One clipped line does not wrap: it runs on past the width and is cut off when drawn.
    const bool singleClippedLine = mode == LineBreakMode::clip && maxLines == 1;
    if (width && !singleClippedLine) {
        pango_layout_set_width(layout, static_cast<int>(std::floor(*width * PANGO_SCALE)));
        pango_layout_set_wrap(layout,
                              mode == LineBreakMode::charWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        // Ellipsizing needs a bound on lines or height. With neither, Pango's default would cut
        // each paragraph to one line, so a truncating mode then simply wraps.
        if (isTruncating(mode) && (maxLines > 0 || height)) {
            pango_layout_set_ellipsize(layout, ellipsizeMode(mode));
            // To Pango a negative height is a number of lines per paragraph, a positive one a
            // height in its units. As the count is per paragraph, the loop below still limits the
            // total.
            pango_layout_set_height(layout,
                                    maxLines > 0 ? -maxLines : static_cast<int>(*height * PANGO_SCALE));
        }
    }
    if (singleClippedLine && width) {
        clipWidth_ = width;
    }

    const int total = pango_layout_get_line_count(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        const double bottom = fromPango(logical.y + logical.height);
        const bool fits = !height || bottom <= *height + 1e-6;
        // The first line is kept whatever the limits. With 20-point lines and a height of 50 the
        // bottoms are 20, 40 and 60, so the third line stops the loop and index stays 2.
        if (index > 0 && ((maxLines > 0 && index >= maxLines) || !fits)) {
            break;
        }
        double x = fromPango(logical.x);
        const double lineWidth = fromPango(logical.width);
        if (singleClippedLine && width) {
            // A line wider than the limit gets a negative x: 140 in a width of 100 gives -20 when
            // centred and -40 at the right, so the clip cuts both ends or only the left one.
            x = options.alignment == TextAlignment::left     ? 0
                : options.alignment == TextAlignment::center ? (*width - lineWidth) / 2
                                                             : *width - lineWidth;
        }
        lines_.push_back({x, fromPango(pango_layout_iter_get_baseline(iter)), lineWidth});
        exactWidth_ = std::max(exactWidth_, lineWidth);
        height_ = bottom;
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    shownLines_ = index;
    truncated_ = index < total || pango_layout_is_ellipsized(layout);
    // Pango gives empty text one line with a height. Zero width makes size() and draw() treat it
    // as nothing, while the line stays in lines_ for the caret methods.
    if (valid.empty()) {
        exactWidth_ = 0;
    }
}

TextLayout::~TextLayout() = default;

Size TextLayout::size() const {
    if (exactWidth_ <= 0) {
        return {0, 0};
    }
    return {std::ceil(exactWidth_ - 1e-9), std::ceil(height_ - 1e-9)};
}

double TextLayout::caretOffset(std::size_t index) const {
    if (lines_.empty()) {
        return 0;
    }
    const std::size_t length = std::strlen(pango_layout_get_text(layout_.get()));
    PangoRectangle position;
    pango_layout_index_to_pos(layout_.get(), static_cast<int>(std::min(index, length)), &position);
    // Pango places the lines it aligns itself; a clipped line is placed here.
    return fromPango(position.x) + (clipWidth_ ? lines_.front().x : 0);
}

std::size_t TextLayout::indexForCaretOffset(double x) const {
    if (lines_.empty()) {
        return 0;
    }
    const double inLayout = x - (clipWidth_ ? lines_.front().x : 0);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), 0);
    int index = 0;
    int trailing = 0;
    pango_layout_line_x_to_index(line, static_cast<int>(std::lround(inLayout * PANGO_SCALE)), &index,
                                 &trailing);
    const char* text = pango_layout_get_text(layout_.get());
    // Pango returns the byte where the character under x starts, and in trailing how many
    // characters to step over when the far edge is nearer. A two-byte letter at byte 0 thus gives
    // 0 or 2, not 1.
    const char* at = g_utf8_offset_to_pointer(text + index, trailing);
    return static_cast<std::size_t>(at - text);
}

void TextLayout::draw(GraphicsContext& ctx, Point origin, const Color& color) const {
    if (color.isClear() || exactWidth_ <= 0) {
        return;
    }
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    if (clipWidth_) {
        // cairo clips to the whole current path, so anything left in it must go first. The
        // rectangle is very tall so that only the sides are cut.
        cairo_new_path(cr);
        cairo_rectangle(cr, origin.x, origin.y - kLargestWidth, *clipWidth_, 2 * kLargestWidth);
        cairo_clip(cr);
    }
    cairo_new_path(cr);
    if (!color.isPattern()) {
        // Solid text goes through cairo's glyph cache: the glyphs are rasterised once per font,
        // size and scale, not filled as outlines at every drawing.
        cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), static_cast<int>(i));
            cairo_move_to(cr, origin.x + lines_[i].x, origin.y + lines_[i].baseline);
            pango_cairo_show_layout_line(cr, line);
        }
        cairo_restore(cr);
        return;
    }
    // For a pattern the outlines of all the shown lines gather in one path that is filled once,
    // which is why the path was emptied above.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout_.get(), static_cast<int>(i));
        cairo_move_to(cr, origin.x + lines_[i].x, origin.y + lines_[i].baseline);
        pango_cairo_layout_line_path(cr, line);
    }
    ctx.fillPath(color);
    cairo_restore(cr);
}

Size sizeWithFont(std::string_view text, const Font& font) { return TextLayout(text, font, {}).size(); }

Size sizeWithFont(std::string_view text, const Font& font, Size constrainedToSize, LineBreakMode mode) {
    TextLayout::Options options;
    options.width = constrainedToSize.width;
    options.height = constrainedToSize.height;
    options.lineBreakMode = mode;
    return TextLayout(text, font, options).size();
}

} // namespace ui
