/*
 * Turns iOS font names into Font values and those into Pango descriptions. A name is looked up in
 * kNamedFaces, which gives the family to report, the weight and the slant, while the family that
 * draws is the same for every row. System fonts take the same path, with a name composed for the
 * platform version. Metrics are measured on demand through a text context kept per thread.
 */
#include "ui/Font.h"

#include "core/Platform.h"
#include "ui/PangoText.h"

#include <array>

namespace ui {

namespace {

// Every family the platform knows draws with this metric-compatible sans. fontconfig alone would
// give Helvetica Neue to a wider face, so the mapping is made here.
constexpr const char* kInstalledSans = "Liberation Sans";

// The family here is the one a Font reports to callers; it plays no part in choosing the glyphs.
struct NamedFace {
    std::string_view name;
    std::string_view family;
    FontWeight weight;
    FontSlant slant;
};

constexpr std::array kNamedFaces{
    NamedFace{"Helvetica", "Helvetica", FontWeight::regular, FontSlant::upright},
    NamedFace{"Helvetica-Bold", "Helvetica", FontWeight::bold, FontSlant::upright},
    NamedFace{"Helvetica-Oblique", "Helvetica", FontWeight::regular, FontSlant::italic},
    NamedFace{"Helvetica-BoldOblique", "Helvetica", FontWeight::bold, FontSlant::italic},
    NamedFace{"Helvetica-Light", "Helvetica", FontWeight::light, FontSlant::upright},
    NamedFace{"Helvetica-LightOblique", "Helvetica", FontWeight::light, FontSlant::italic},
    NamedFace{"HelveticaNeue", "Helvetica Neue", FontWeight::regular, FontSlant::upright},
    NamedFace{"HelveticaNeue-Bold", "Helvetica Neue", FontWeight::bold, FontSlant::upright},
    NamedFace{"HelveticaNeue-Italic", "Helvetica Neue", FontWeight::regular, FontSlant::italic},
    NamedFace{"HelveticaNeue-BoldItalic", "Helvetica Neue", FontWeight::bold, FontSlant::italic},
    NamedFace{"HelveticaNeue-Light", "Helvetica Neue", FontWeight::light, FontSlant::upright},
    NamedFace{"HelveticaNeue-LightItalic", "Helvetica Neue", FontWeight::light, FontSlant::italic},
    NamedFace{"HelveticaNeue-Medium", "Helvetica Neue", FontWeight::medium, FontSlant::upright},
    NamedFace{"HelveticaNeue-MediumItalic", "Helvetica Neue", FontWeight::medium, FontSlant::italic},
};

// Zero and negative sizes fall back to the system size, and so does NaN, because the comparison is
// false for it.
double sizeOrDefault(double size) { return size > 0 ? size : Font::systemFontSize(); }

PangoWeight pangoWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::light:
        return PANGO_WEIGHT_LIGHT;
    case FontWeight::regular:
        return PANGO_WEIGHT_NORMAL;
    case FontWeight::medium:
        return PANGO_WEIGHT_MEDIUM;
    case FontWeight::bold:
        return PANGO_WEIGHT_BOLD;
    }
    // Reached only by a value outside the enumeration.
    return PANGO_WEIGHT_NORMAL;
}

PangoContext* makeTextContext() {
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // At 72 dpi one point equals one device unit, so point sizes and absolute sizes agree.
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* options = cairo_font_options_create();
    // With hinting of shapes and metrics off, glyph advances scale evenly with the size, so a line
    // does not break differently at another display scale.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // Whole-unit rounding would bring back the uneven spacing that the options above avoid.
    pango_context_set_round_glyph_positions(context, FALSE);
    pango_context_set_language(context, pango_language_from_string("en"));
    return context;
}

struct FontMetrics {
    double ascent, descent;
};

FontMetrics metricsOf(const Font& font) {
    PangoFontDescription* description = detail::newFontDescription(font);
    PangoFontMetrics* metrics = pango_context_get_metrics(detail::textContext(), description, nullptr);
    // Pango counts in units of 1/1024, so 11264 becomes 11.0; dividing by a double keeps the
    // fraction.
    const FontMetrics out{pango_font_metrics_get_ascent(metrics) / double{PANGO_SCALE},
                          pango_font_metrics_get_descent(metrics) / double{PANGO_SCALE}};
    pango_font_metrics_unref(metrics);
    pango_font_description_free(description);
    return out;
}

// An italic font becomes "HelveticaNeue-Italic" from version 7 and "Helvetica-Oblique" before it.
Font faceOfSystem(std::string_view suffixBefore7, std::string_view suffixFrom7, double size) {
    const bool neue = core::Platform::isIOS7OrLater();
    const std::string name =
        std::string(neue ? "HelveticaNeue" : "Helvetica") + std::string(neue ? suffixFrom7 : suffixBefore7);
    // Dereferenced unchecked: each suffix passed below, joined to its family, must have a row in
    // kNamedFaces.
    return *Font::fontWithName(name, size);
}

} // namespace

namespace detail {

// Pango contexts must not be used by several threads at once, so each thread builds its own on
// first use and frees it on exit. Callers borrow the pointer and must not unref it.
PangoContext* textContext() {
    struct Holder {
        PangoContext* context = makeTextContext();
        ~Holder() { g_object_unref(context); }
    };
    thread_local Holder holder;
    return holder.context;
}

// The caller owns the result and must free it with pango_font_description_free, as metricsOf()
// does.
PangoFontDescription* newFontDescription(const Font& font) {
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.installedFamily().c_str());
    pango_font_description_set_weight(description, pangoWeight(font.weight()));
    pango_font_description_set_style(description, font.slant() == FontSlant::italic ? PANGO_STYLE_ITALIC
                                                                                    : PANGO_STYLE_NORMAL);
    // An absolute size does not depend on the context's resolution; 12 points are passed as 12288.
    pango_font_description_set_absolute_size(description, font.pointSize() * PANGO_SCALE);
    return description;
}

// Invalid bytes become U+FFFD. The explicit length lets the view lack a terminating zero, and
// GLib's buffer is copied before it is freed.
std::string validUTF8(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

} // namespace detail

Font::Font(std::string name, std::string family, std::string installed, FontWeight weight, FontSlant slant,
           double size)
    : name_(std::move(name)), family_(std::move(family)), installedFamily_(std::move(installed)),
      weight_(weight), slant_(slant), size_(sizeOrDefault(size)) {}

Font Font::systemFontOfSize(double size) { return faceOfSystem("", "", size); }

Font Font::boldSystemFontOfSize(double size) { return faceOfSystem("-Bold", "-Bold", size); }

Font Font::italicSystemFontOfSize(double size) { return faceOfSystem("-Oblique", "-Italic", size); }

// Names match exactly, case included; an unknown one gives nullopt instead of a substitute.
std::optional<Font> Font::fontWithName(std::string_view name, double size) {
    for (const auto& face : kNamedFaces) {
        if (face.name == name) {
            return Font(std::string(face.name), std::string(face.family), kInstalledSans, face.weight,
                        face.slant, size);
        }
    }
    return std::nullopt;
}

Font Font::fontWithSize(double size) const {
    Font copy = *this;
    copy.size_ = sizeOrDefault(size);
    return copy;
}

double Font::ascender() const { return metricsOf(*this).ascent; }

// Negative, as it lies below the baseline: a descent of 3 is reported as -3. lineHeight()
// therefore adds the raw metrics, not this value.
double Font::descender() const { return -metricsOf(*this).descent; }

double Font::lineHeight() const {
    const FontMetrics metrics = metricsOf(*this);
    return metrics.ascent + metrics.descent;
}

std::ostream& operator<<(std::ostream& out, const Font& font) {
    return out << font.fontName() << " " << font.pointSize();
}

} // namespace ui
