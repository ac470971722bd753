// Draws the application's images (resources/*.png) with cairo, at scale 1 and at scale 2
// ("name.png" and "name@2x.png"), into the folder it is given:
//     orvalo-draw-resources resources
// Every image is drawn in points, so both variants show the same picture. The colours are the
// application's: near-black purple panels, the grey-blue of the player's texts, the purple of the
// seek slider and of the bars, the slate blues of the sidebar menu and its search bar. Tab images
// count by their alpha only (the tab bar tints them); the empty-state pictures sit on the tables'
// white cover, so they are drawn in soft greys.

#include "ui/BitmapContext.h"
#include "ui/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

struct RGB {
    double r, g, b;
};

RGB rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

void source(cairo_t* cr, RGB c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

const RGB kIcon = rgb(226, 230, 240);       // the glyphs of the player's buttons
const RGB kTextColour = rgb(107, 123, 151); // the player's texts; the idle repeat glyph
const RGB kPurple = rgb(57, 22, 91);        // the seek slider's filled track
const RGB kBrightPurple = rgb(168, 120, 230);
const RGB kBarPurple = rgb(54, 14, 68);     // the navigation bars
const RGB kTintPurple = rgb(58, 2, 91);     // the bars' tint, the refresh control
const RGB kMenuSlate = rgb(50, 57, 74);     // the sidebar's background
const RGB kMenuHeaderTop = rgb(67, 74, 94); // the menu's section headers, top to bottom
const RGB kMenuHeaderBottom = rgb(57, 64, 82);
const RGB kMenuSelected = rgb(38, 44, 58);
const RGB kSearchText = rgb(154, 162, 176); // the search field's text
const RGB kGlyph = rgb(90, 90, 96);         // tab images (only their alpha counts)
const RGB kEmptyShape = rgb(214, 214, 222); // empty-state pictures on white
const RGB kEmptyInk = rgb(176, 176, 188);

void verticalGradient(cairo_t* cr, double width, double height, RGB top, RGB bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// The panel behind the player's controls: a dark purple gradient with a faint light edge on top.
void controlsBackground(cairo_t* cr, double w, double h) {
    verticalGradient(cr, w, h, rgb(38, 30, 50), rgb(14, 12, 20));
    source(cr, rgb(255, 255, 255), 0.10);
    cairo_rectangle(cr, 0, 0, w, 1);
    cairo_fill(cr);
}

// The strip behind the seek slider: a darker band with a shadow line at its top.
void seekBackground(cairo_t* cr, double w, double h) {
    verticalGradient(cr, w, h, rgb(26, 22, 34), rgb(34, 28, 44));
    source(cr, rgb(0, 0, 0), 0.6);
    cairo_rectangle(cr, 0, 0, w, 1);
    cairo_fill(cr);
    source(cr, kPurple, 0.35);
    cairo_rectangle(cr, 0, h - 1, w, 1);
    cairo_fill(cr);
}

// A tile of the album art's background: thin dark lines of a maze on black, meeting the tiles
// around it at the middle of each edge.
void mazeTile(cairo_t* cr, double w, double h) {
    source(cr, rgb(10, 10, 12));
    cairo_paint(cr);
    source(cr, rgb(30, 28, 36));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    const double u = w / 4;
    const std::vector<std::vector<double>> lines{
        {0, 2 * u, u, 2 * u, u, u, 3 * u, u},
        {2 * u, 0, 2 * u, u},
        {3 * u, u, 3 * u, 3 * u, 2 * u, 3 * u},
        {2 * u, 3 * u, 2 * u, 4 * u},
        {u, 3 * u, u, 4 * u},
        {3 * u, 2 * u, 4 * u, 2 * u},
        {u, 0, u, u},
    };
    for (const auto& line : lines) {
        cairo_new_path(cr);
        cairo_move_to(cr, line[0] + 1, line[1] + 1);
        for (std::size_t i = 2; i + 1 < line.size(); i += 2) {
            cairo_line_to(cr, line[i] + 1, line[i + 1] + 1);
        }
        cairo_stroke(cr);
    }
    (void)h;
}

void ring(cairo_t* cr, double w, double h) {
    const double r = std::min(w, h) / 2 - 1.5;
    source(cr, rgb(0, 0, 0), 0.25);
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
    cairo_fill(cr);
    source(cr, kIcon);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
    cairo_stroke(cr);
}

void pauseGlyph(cairo_t* cr, double w, double h) {
    ring(cr, w, h);
    source(cr, kIcon);
    const double barW = w * 0.12, barH = h * 0.40;
    cairo_rectangle(cr, w / 2 - barW * 1.5, h / 2 - barH / 2, barW, barH);
    cairo_rectangle(cr, w / 2 + barW * 0.5, h / 2 - barH / 2, barW, barH);
    cairo_fill(cr);
}

void playGlyph(cairo_t* cr, double w, double h) {
    ring(cr, w, h);
    source(cr, kIcon);
    const double s = h * 0.40;
    cairo_move_to(cr, w / 2 - s * 0.35, h / 2 - s / 2);
    cairo_line_to(cr, w / 2 + s * 0.55, h / 2);
    cairo_line_to(cr, w / 2 - s * 0.35, h / 2 + s / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Two triangles pointing at a bar: towards the left edge for previous, mirrored for next.
void skipGlyph(cairo_t* cr, double w, double h, bool forward) {
    if (forward) {
        cairo_translate(cr, w, 0);
        cairo_scale(cr, -1, 1);
    }
    source(cr, kIcon);
    const double top = 3, bottom = h - 3, mid = h / 2;
    cairo_rectangle(cr, 3, top, 3, bottom - top);
    const double t = (w - 8) / 2;
    for (double x : {6.0, 6.0 + t}) {
        cairo_move_to(cr, x, mid);
        cairo_line_to(cr, x + t, top);
        cairo_line_to(cr, x + t, bottom);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
}

// Two arrows chasing each other round a rounded rectangle, inside the given margin.
void repeatLoop(cairo_t* cr, double w, double h, double margin, RGB colour) {
    const double x0 = margin + 2, y0 = margin + 4, x1 = w - margin - 2, y1 = h - margin - 4;
    const double r = (y1 - y0) / 2;
    source(cr, colour);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The upper run, from the left bend to the arrow head at the right.
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0 + r);
    cairo_arc(cr, x0 + r, y0 + r, r, kPi, 1.5 * kPi);
    cairo_line_to(cr, x1 - 4, y0);
    cairo_stroke(cr);
    cairo_move_to(cr, x1 - 1, y0);
    cairo_line_to(cr, x1 - 5, y0 - 3.5);
    cairo_line_to(cr, x1 - 5, y0 + 3.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The lower run, from the right bend to the arrow head at the left.
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1 - r);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, 0.5 * kPi);
    cairo_line_to(cr, x0 + 4, y1);
    cairo_stroke(cr);
    cairo_move_to(cr, x0 + 1, y1);
    cairo_line_to(cr, x0 + 5, y1 - 3.5);
    cairo_line_to(cr, x0 + 5, y1 + 3.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void repeatDisabled(cairo_t* cr, double w, double h) { repeatLoop(cr, w, h, 0, kTextColour); }

// The active loop is brighter and sits in a soft purple halo, which makes the image larger.
void repeatEnabled(cairo_t* cr, double w, double h) {
    cairo_pattern_t* halo = cairo_pattern_create_radial(w / 2, h / 2, 2, w / 2, h / 2, w / 2);
    cairo_pattern_add_color_stop_rgba(halo, 0, kBrightPurple.r, kBrightPurple.g, kBrightPurple.b, 0.45);
    cairo_pattern_add_color_stop_rgba(halo, 1, kBrightPurple.r, kBrightPurple.g, kBrightPurple.b, 0);
    cairo_set_source(cr, halo);
    cairo_paint(cr);
    cairo_pattern_destroy(halo);
    repeatLoop(cr, w, h, 2, kIcon);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}

// A horizontal line one point high across the whole width at y.
void rule(cairo_t* cr, double w, double y, RGB colour, double alpha = 1.0) {
    source(cr, colour, alpha);
    cairo_rectangle(cr, 0, y, w, 1);
    cairo_fill(cr);
}

// ---- The track picker's tick boxes, on white rows.

void checkboxFrame(cairo_t* cr, double w, double h) { roundedRect(cr, 2.5, 2.5, w - 5, h - 5, 5); }

void checkboxUnchecked(cairo_t* cr, double w, double h) {
    checkboxFrame(cr, w, h);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.93, 0.93, 0.95);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    source(cr, rgb(168, 168, 178));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void checkboxChecked(cairo_t* cr, double w, double h) {
    checkboxFrame(cr, w, h);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 110 / 255.0, 40 / 255.0, 150 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, kTintPurple.r, kTintPurple.g, kTintPurple.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    source(cr, rgb(40, 0, 66));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    source(cr, rgb(255, 255, 255));
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, w * 0.28, h * 0.52);
    cairo_line_to(cr, w * 0.44, h * 0.68);
    cairo_line_to(cr, w * 0.73, h * 0.33);
    cairo_stroke(cr);
}

// ---- Bar items and tab images.

// The menu button of the bars: three white lines (bar items are tinted by their alpha from
// iOS 7 on; before, the white stands on the bar's purple button).
void listGlyph(cairo_t* cr, double w, double h) {
    source(cr, rgb(255, 255, 255));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (double y : {2.0, h / 2, h - 2}) {
        line(cr, 2, y, w - 2, y);
    }
    cairo_stroke(cr);
}

// Downloads: an arrow pointing down into an open tray.
void downloadsGlyph(cairo_t* cr, double w, double h) {
    source(cr, kGlyph);
    const double cx = w / 2;
    cairo_rectangle(cr, cx - 2.5, 3, 5, 11);
    cairo_move_to(cr, cx - 8, 13);
    cairo_line_to(cr, cx + 8, 13);
    cairo_line_to(cr, cx, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 4, 18);
    cairo_line_to(cr, 4, h - 4);
    cairo_line_to(cr, w - 4, h - 4);
    cairo_line_to(cr, w - 4, 18);
    cairo_stroke(cr);
}

// A cassette in outline: the shell, two reels in the window and the tape head's notch below, as
// one shape with holes (even-odd), drawn in the box (x, y, w, h).
void cassette(cairo_t* cr, double x, double y, double w, double h, RGB colour) {
    const double u = w / 30; // the tab image's units
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    source(cr, colour);
    roundedRect(cr, x, y, w, h, 3 * u);
    roundedRect(cr, x + 2 * u, y + 2 * u, w - 4 * u, h - 4 * u, 2 * u);
    cairo_fill(cr);
    // The label band with the window, and the reels in it.
    roundedRect(cr, x + 4.5 * u, y + 4 * u, w - 9 * u, h * 0.5, 1.5 * u);
    roundedRect(cr, x + 8 * u, y + 4 * u + h * 0.16, w - 16 * u, h * 0.2, h * 0.1);
    cairo_fill(cr);
    for (double cx : {x + 10.5 * u, x + w - 10.5 * u}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, y + 4 * u + h * 0.26, h * 0.085, 0, 2 * kPi);
    }
    cairo_fill(cr);
    // The trapezoid at the bottom edge, where the tape meets the head.
    cairo_move_to(cr, x + 7 * u, y + h - 2 * u);
    cairo_line_to(cr, x + 9 * u, y + h * 0.72);
    cairo_line_to(cr, x + w - 9 * u, y + h * 0.72);
    cairo_line_to(cr, x + w - 7 * u, y + h - 2 * u);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void mixtapeGlyph(cairo_t* cr, double w, double h) { cassette(cr, 1, h * 0.18, w - 2, h * 0.64, kGlyph); }

// Two arrows that cross on their way to the right, white on a purple tile like a cover thumbnail.
void shuffleTile(cairo_t* cr, double w, double h) {
    roundedRect(cr, 4, 4, w - 8, h - 8, 6);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 92 / 255.0, 30 / 255.0, 124 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, kBarPurple.r, kBarPurple.g, kBarPurple.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    source(cr, rgb(255, 255, 255));
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double x0 = 11, x1 = w - 15, top = 16, bottom = h - 16;
    for (const auto& [from, to] : {std::pair{top, bottom}, std::pair{bottom, top}}) {
        cairo_move_to(cr, x0, from);
        cairo_curve_to(cr, x0 + 9, from, x1 - 9, to, x1, to);
        cairo_stroke(cr);
        cairo_move_to(cr, x1 + 5, to);
        cairo_line_to(cr, x1 - 1, to - 4.5);
        cairo_line_to(cr, x1 - 1, to + 4.5);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// ---- Empty and error states, 200 x 200 on the tables' and grids' white cover.

void softDisc(cairo_t* cr, double w, double h) {
    source(cr, rgb(244, 244, 247));
    cairo_arc(cr, w / 2, h / 2, w / 2 - 6, 0, 2 * kPi);
    cairo_fill_preserve(cr);
    source(cr, kEmptyShape);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

void noDownloads(cairo_t* cr, double w, double h) {
    softDisc(cr, w, h);
    cairo_save(cr);
    cairo_translate(cr, w / 2 - 60, h / 2 - 60);
    cairo_scale(cr, 4, 4); // the tab image's drawing, in a 120-point box
    cairo_push_group(cr);
    downloadsGlyph(cr, 30, 30);
    cairo_pattern_t* shape = cairo_pop_group(cr);
    source(cr, kEmptyInk);
    cairo_mask(cr, shape);
    cairo_pattern_destroy(shape);
    cairo_restore(cr);
}

void noMixtapes(cairo_t* cr, double w, double h) {
    softDisc(cr, w, h);
    cassette(cr, w / 2 - 60, h / 2 - 40, 120, 80, kEmptyInk);
}

// No network: a cloud with a line struck through it.
void errorPicture(cairo_t* cr, double w, double h) {
    softDisc(cr, w, h);
    const double cx = w / 2, cy = h / 2 + 6;
    source(cr, kEmptyInk);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - 26, cy + 2, 20, 0.5 * kPi, 1.5 * kPi);
    cairo_arc(cr, cx + 2, cy - 14, 28, 1.05 * kPi, 1.95 * kPi);
    cairo_arc(cr, cx + 30, cy + 4, 18, 1.5 * kPi, 0.5 * kPi);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    source(cr, rgb(244, 244, 247));
    cairo_set_line_width(cr, 11);
    line(cr, cx - 44, cy - 50, cx + 44, cy + 44);
    cairo_stroke(cr);
    source(cr, rgb(200, 120, 120));
    cairo_set_line_width(cr, 5);
    line(cr, cx - 44, cy - 50, cx + 44, cy + 44);
    cairo_stroke(cr);
}

// ---- The now-playing bar: the bars' purple, lit from above; pressed, a shade darker.

void barBackground(cairo_t* cr, double w, double h, RGB top, RGB bottom) {
    verticalGradient(cr, w, h, top, bottom);
    rule(cr, w, 0, rgb(255, 255, 255), 0.14);
    rule(cr, w, h - 1, rgb(0, 0, 0), 0.45);
}

void nowPlayingBar(cairo_t* cr, double w, double h) {
    barBackground(cr, w, h, rgb(72, 26, 90), rgb(44, 10, 56));
}

void nowPlayingBarPressed(cairo_t* cr, double w, double h) {
    barBackground(cr, w, h, rgb(38, 12, 48), rgb(24, 6, 32));
}

// ---- The mixtape screen's track rows (repeating patterns 40 points high) and the grid's tile.

void trackCell(cairo_t* cr, double w, double h) {
    verticalGradient(cr, w, h, rgb(250, 250, 251), rgb(234, 234, 238));
    rule(cr, w, 0, rgb(255, 255, 255));
    rule(cr, w, h - 1, rgb(206, 206, 212));
}

void trackCellPushed(cairo_t* cr, double w, double h) {
    verticalGradient(cr, w, h, rgb(96, 34, 124), kTintPurple);
    rule(cr, w, 0, rgb(120, 60, 150));
    rule(cr, w, h - 1, rgb(34, 0, 56));
}

// The cover's placeholder while it loads: a record in its sleeve, dark greys on black.
void albumLoading(cairo_t* cr, double w, double h) {
    verticalGradient(cr, w, h, rgb(46, 42, 54), rgb(24, 22, 30));
    const double cx = w / 2, cy = h / 2, r = w * 0.34;
    source(cr, rgb(16, 14, 20));
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_fill(cr);
    source(cr, rgb(44, 40, 52));
    cairo_set_line_width(cr, 1);
    for (double groove = r * 0.45; groove < r - 3; groove += 5) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, groove, 0, 2 * kPi);
    }
    cairo_stroke(cr);
    source(cr, kPurple);
    cairo_arc(cr, cx, cy, r * 0.3, 0, 2 * kPi);
    cairo_fill(cr);
    source(cr, rgb(24, 22, 30));
    cairo_arc(cr, cx, cy, 2.5, 0, 2 * kPi);
    cairo_fill(cr);
}

// The strip across the bottom of an upcoming mixtape's cover, under its white date.
void upcomingOverlay(cairo_t* cr, double w, double h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(g, 0, 88 / 255.0, 24 / 255.0, 122 / 255.0, 0.88);
    cairo_pattern_add_color_stop_rgba(g, 1, kTintPurple.r, kTintPurple.g, kTintPurple.b, 0.94);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    rule(cr, w, 0, rgb(255, 255, 255), 0.3);
}

// ---- The sidebar's search bar, in the menu's slate blues.

void searchBarBackground(cairo_t* cr, double w, double h) {
    verticalGradient(cr, w, h, kMenuHeaderTop, kMenuSlate);
    rule(cr, w, 0, rgb(78, 86, 103));
    rule(cr, w, h - 1, rgb(36, 42, 55));
}

// The search field: a dark pill sunk into the bar. Its corners lie within the caps of 16 points
// above and below and 17 at the sides, so it stretches to any field without distortion.
void searchTextBackground(cairo_t* cr, double w, double h) {
    const double r = 13;
    roundedRect(cr, 1.5, 2.5, w - 3, h - 4, r); // the light lip under the field
    source(cr, rgb(78, 86, 103), 0.8);
    cairo_fill(cr);
    roundedRect(cr, 1.5, 1.5, w - 3, h - 4, r);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 1.5, 0, h - 2.5);
    cairo_pattern_add_color_stop_rgb(g, 0, 28 / 255.0, 32 / 255.0, 43 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 0.35, kMenuSelected.r, kMenuSelected.g, kMenuSelected.b);
    cairo_pattern_add_color_stop_rgb(g, 1, kMenuSelected.r, kMenuSelected.g, kMenuSelected.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    source(cr, rgb(26, 30, 40));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// A magnifying glass in the field's text colour.
void searchBarIcon(cairo_t* cr, double w, double h) {
    source(cr, kSearchText);
    cairo_set_line_width(cr, 1.8);
    cairo_arc(cr, w * 0.42, h * 0.42, w * 0.3, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    line(cr, w * 0.64, h * 0.64, w - 1.5, h - 1.5);
    cairo_stroke(cr);
}

struct Resource {
    const char* name;
    double width, height;
    std::function<void(cairo_t*, double, double)> draw;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    const std::vector<Resource> resources{
        {"player-controls-bg", 320, 140, controlsBackground},
        {"seek-background", 320, 30, seekBackground},
        {"pw_maze_black", 24, 24, mazeTile},
        {"pause", 50, 50, pauseGlyph},
        {"play", 50, 50, playGlyph},
        {"previous-track", 36, 24, [](cairo_t* cr, double w, double h) { skipGlyph(cr, w, h, false); }},
        {"next-track", 36, 24, [](cairo_t* cr, double w, double h) { skipGlyph(cr, w, h, true); }},
        {"repeat-disabled", 28, 22, repeatDisabled},
        {"repeat-enabled", 32, 26, repeatEnabled},
        {"checkbox-unchecked", 24, 24, checkboxUnchecked},
        {"checkbox-checked", 24, 24, checkboxChecked},
        {"list", 20, 14, listGlyph},
        {"downloads", 30, 30, downloadsGlyph},
        {"nodownloads", 200, 200, noDownloads},
        {"now-playing-bar-background", 320, 40, nowPlayingBar},
        {"now-playing-bar-background-pressed", 320, 40, nowPlayingBarPressed},
        {"track-cell-background", 320, 40, trackCell},
        {"track-cell-background-pushed", 320, 40, trackCellPushed},
        {"album-loading", 140, 140, albumLoading},
        {"upcoming-overlay", 138, 31, upcomingOverlay},
        {"error", 200, 200, errorPicture},
        {"mixtape", 30, 30, mixtapeGlyph},
        {"shuffle", 44, 44, shuffleTile},
        {"nomixtapes", 200, 200, noMixtapes},
        {"searchBarBG", 320, 44, searchBarBackground},
        {"searchTextBG", 35, 33, searchTextBackground},
        {"searchBarIcon", 14, 14, searchBarIcon},
    };
    int failures = 0;
    for (const auto& resource : resources) {
        for (int scale : {1, 2}) {
            ui::BitmapContext bitmap({resource.width, resource.height}, scale);
            cairo_t* cr = bitmap.context().cairo();
            cairo_save(cr);
            resource.draw(cr, resource.width, resource.height);
            cairo_restore(cr);
            const std::string file =
                std::string(resource.name) + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
            const auto image = bitmap.image();
            if (!image || !image->writePNG(folder / file)) {
                std::fprintf(stderr, "cannot write %s\n", (folder / file).c_str());
                ++failures;
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
