// The Library screen over a library of 1,000 mixtapes of 10 tracks, each with its 88 x 88 cover
// thumbnail on disk, in a navigation stack in a 320 x 568 window at scale 2. Measured:
// - one viewWillAppear: the store's records built afresh, reversed, grouped into sections, the
//   table reloaded; and the same followed by the layout pass that makes the shown rows (each
//   reading its thumbnail file);
// - one scrolling frame: the table moved 10 points (rows leaving, new rows configured and reading
//   their thumbnails), the layout pass and the drawing of the whole window at scale 2; and a
//   harsher frame of 44 points (a new row, and its file, in every frame).
// The store's records and the sections are also timed alone. The store's one reading of its index file at
// first use is reported apart. Goals: the appearance under 30 ms and a frame under 8 ms (medians). Run it
// from build/release/bench.

#include "Timing.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/Folders.h"
#include "core/PropertyList.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "library/ORVMixtapeLibraryViewController.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMixtapes = 1000;
constexpr int kTracksPerMixtape = 10;

using bench::Figures;
using bench::millisecondsOf;
using bench::summary;

// Titles that begin with letters of both cases, digits, accented letters and punctuation.
std::string titleOf(int m) {
    static const char* const kBeginnings[] = {"A", "b", "C", "d", "E", "f", "G", "h",      "I",      "j", "K",
                                              "l", "M", "n", "O", "p", "Q", "r", "S",      "t",      "U", "v",
                                              "W", "x", "Y", "z", "1", "7", "#", "\u00e9", "\u00df", " "};
    constexpr int kCount = sizeof(kBeginnings) / sizeof(kBeginnings[0]);
    return std::string(kBeginnings[m % kCount]) + "ixtape number " + std::to_string(m);
}

void writeLibrary() {
    core::plist::Array entries;
    for (int m = 0; m < kMixtapes; ++m) {
        core::plist::Array tracks;
        for (int t = 0; t < kTracksPerMixtape; ++t) {
            tracks.push_back(core::plist::Dictionary{{"identifier", m * 100 + t},
                                                     {"position", t + 1},
                                                     {"title", "Track number " + std::to_string(t + 1)},
                                                     {"duration", 200 + t}});
        }
        entries.push_back(core::plist::Dictionary{
            {"identifier", m},
            {"title", titleOf(m)},
            {"tracks", std::move(tracks)},
            {"artist",
             core::plist::Dictionary{{"identifier", m}, {"name", "Artist " + std::to_string(m % 97)}}}});

        ui::BitmapContext thumbnail({88, 88}, 1.0);
        cairo_t* cr = thumbnail.context().cairo();
        cairo_set_source_rgb(cr, (m % 7) / 7.0, (m % 11) / 11.0, (m % 13) / 13.0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, 44, 44, 20, 0, 6.2832);
        cairo_fill(cr);
        thumbnail.image()->writePNG(filePathForFileInDocumentsDirectory(std::to_string(m) + ".png"));
    }
    core::plist::writeFile(ORVLibraryController::indexFilePath(), core::plist::Value(std::move(entries)));
}

struct Stage {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ORVMixtapeLibraryViewController> screen = ORVMixtapeLibraryViewController::create();
    std::shared_ptr<ui::NavigationController> navigation = std::make_shared<ui::NavigationController>(screen);
    ui::BitmapContext bitmap{{320, 568}, 2.0};

    Stage() {
        window->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        frame();
    }
    void frame() {
        window->layoutIfNeeded();
        window->renderInContext(bitmap.context());
        core::RunLoop::main().runOnce();
    }
    std::vector<double> scroll(int frames, double step) {
        const auto& table = screen->tableView();
        table->setContentOffset({0, 0});
        frame();
        std::vector<double> times;
        for (int i = 0; i < frames; ++i) {
            times.push_back(millisecondsOf([&] {
                table->setContentOffset({0, table->contentOffset().y + step});
                frame();
            }));
        }
        return times;
    }
};

} // namespace

int main() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvalo-bench-XXXXXX").string();
    const std::filesystem::path home = ::mkdtemp(pattern.data());
    core::Folders::setHome(home);
    core::RunLoop::main().useManualClock();
    writeLibrary();

    const double firstRead =
        millisecondsOf([] { (void)ORVLibraryController::sharedLibraryController().mixtapes(); });
    {
        Stage stage;
        std::printf("Library screen: %d mixtapes of %d tracks, %zu sections, thumbnails on disk\n", kMixtapes,
                    kTracksPerMixtape, stage.screen->sortedKeys().size());
        std::printf("  the store's first reading of its index (once per process): %.2f ms\n", firstRead);

        std::vector<double> appear, appearAndLayout;
        for (int i = 0; i < 40; ++i) {
            appear.push_back(millisecondsOf([&] { stage.screen->viewWillAppear(false); }));
            appearAndLayout.push_back(millisecondsOf([&] {
                stage.screen->viewWillAppear(false);
                stage.window->layoutIfNeeded();
            }));
            stage.frame();
        }
        std::vector<double> records, sections;
        for (int i = 0; i < 40; ++i) {
            records.push_back(
                millisecondsOf([] { (void)ORVLibraryController::sharedLibraryController().mixtapes(); }));
            sections.push_back(millisecondsOf([&] { stage.screen->updateContentHash(); }));
        }
        const Figures a = summary(appear), al = summary(appearAndLayout);
        const Figures r = summary(records), g = summary(sections);
        std::printf(
            "  viewWillAppear (records, sections, reload): median %.2f ms, p90 %.2f ms (goal < 30 ms)\n",
            a.median, a.p90);
        std::printf("    of which the store's records: median %.2f ms; the sections: median %.2f ms\n",
                    r.median, g.median);
        std::printf(
            "  viewWillAppear and the layout pass making the shown rows: median %.2f ms, p90 %.2f ms\n",
            al.median, al.p90);

        stage.scroll(30, 10); // warm up the fonts and glyph caches
        std::vector<double> small, large;
        for (int round = 0; round < 3; ++round) {
            const auto s = stage.scroll(300, 10);
            const auto l = stage.scroll(300, 44);
            small.insert(small.end(), s.begin(), s.end());
            large.insert(large.end(), l.begin(), l.end());
        }
        const Figures s = summary(small), l = summary(large);
        std::printf("  scrolling frame of 10 points at scale 2: median %.2f ms, p90 %.2f ms (goal < 8 ms)\n",
                    s.median, s.p90);
        std::printf("  scrolling frame of 44 points (a new row each frame): median %.2f ms, p90 %.2f ms\n",
                    l.median, l.p90);
    }
    ORVLibraryController::sharedLibraryController().finishSaving();
    core::Folders::setHome(std::nullopt);
    std::filesystem::remove_all(home);
    return 0;
}
