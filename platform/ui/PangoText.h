#pragma once

// The link between the platform's fonts and text and pango (inside platform/ui only): the pango
// context that every text of a thread is laid out in (72 dpi, so that sizes in points are sizes
// in the drawing's units; no hinting of outlines or metrics, so that a text measures the same at
// every scale), font descriptions for fonts, and text made valid UTF-8. Per thread; views use the
// main thread's.

#include <pango/pangocairo.h>

#include <string>
#include <string_view>

namespace ui {

class Font;

namespace detail {

// The calling thread's context; it lives as long as the thread.
PangoContext* textContext();
// A new description of the font (free it with pango_font_description_free).
PangoFontDescription* newFontDescription(const Font& font);
// The text with every invalid byte sequence and every NUL replaced by U+FFFD.
std::string validUTF8(std::string_view text);

} // namespace detail
} // namespace ui
