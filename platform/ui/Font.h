#pragma once

// A font: a face (family, weight, slant) at a size in points, as labels, buttons and drawn text
// use it. The system fonts and the named fonts the application asks for ("Helvetica",
// "HelveticaNeue-Bold", ...) map to an installed, metric-compatible sans (Liberation Sans), found
// through fontconfig; text is laid out with pango at 72 dpi, so a 22-point font is 22 points
// high at any scale (TextLayout.h). A plain value; fonts are made and measured on the main thread.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace ui {

enum class FontWeight { light, regular, medium, bold };
enum class FontSlant { upright, italic };

class Font {
  public:
    // The system font at a size ("Helvetica" before iOS 7, "HelveticaNeue" from iOS 7 on).
    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    static Font italicSystemFontOfSize(double size);
    // A font by its PostScript-style name ("Helvetica-Bold", "HelveticaNeue-Light"); none for a
    // name the platform does not know. A size of 0 or less gives the system font size.
    static std::optional<Font> fontWithName(std::string_view name, double size);

    // The sizes the platform's controls use by default.
    static double systemFontSize() { return 14; }
    static double labelFontSize() { return 17; }
    static double buttonFontSize() { return 18; }

    // The name it was asked for by (the system fonts answer theirs) and its family.
    const std::string& fontName() const { return name_; }
    const std::string& familyName() const { return family_; }
    // The installed family that draws it.
    const std::string& installedFamily() const { return installedFamily_; }
    double pointSize() const { return size_; }
    FontWeight weight() const { return weight_; }
    FontSlant slant() const { return slant_; }

    // The same face at another size (0 or less: the system font size).
    Font fontWithSize(double size) const;

    // Metrics of the face at its size, in points: above the baseline (positive), below it
    // (negative) and the height of one laid-out line (the two together; lines follow without
    // extra leading).
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    bool operator==(const Font&) const = default;

  private:
    Font(std::string name, std::string family, std::string installed, FontWeight weight, FontSlant slant,
         double size);

    std::string name_;
    std::string family_;
    std::string installedFamily_;
    FontWeight weight_ = FontWeight::regular;
    FontSlant slant_ = FontSlant::upright;
    double size_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Font& font);

} // namespace ui
