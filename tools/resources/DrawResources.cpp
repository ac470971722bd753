// Draws the application's images (resources/*.png) with cairo, at scale 1 and at scale 2
// ("name.png" and "name@2x.png"), into the folder it is given:
//     orvalo-draw-resources resources
// Every image is drawn in points, so both variants show the same picture. The colours are the
// application's: near-black purple panels, the grey-blue of the player's texts, the purple of the
// seek slider.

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
