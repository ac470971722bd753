// Scrolling a plain table of subtitle rows at scale 2: one frame is a 10-point scroll (rows
// leaving and entering, their cells reused and refilled), the layout pass and the drawing of the
// whole 320 x 568 window. Measured for 10,000 rows and for 100 rows in the same run (the goal: a
// median under 4 ms, and the large table within 10% of the small one), then reloadData of the
// 10,000 rows (their heights asked again, the visible cells refilled). Each is measured twice: the
// table alone in a window, and the application's table screen pushed on a navigation stack (the
// bar with its title, back button and right item over the screen's table), where the frame's
// layout pass also runs the screen's layout pass and hands it to the navigation controller.

#include "Timing.h"
#include "core/RunLoop.h"
#include "shell/ORVTableViewController.h"
#include "ui/BarButtonItem.h"
#include "ui/BitmapContext.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::shared_ptr<ui::TableViewCell> subtitleCell(ui::TableView& table, const ui::IndexPath& p) {
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "Cell");
    }
    cell->textLabel()->setText("Mixtape number " + std::to_string(p.row + 1));
    cell->detailTextLabel()->setText("Artist " + std::to_string(p.row % 97) + " - 12 tracks");
    return cell;
}

struct SubtitleRows : ui::TableViewDataSource, ui::TableViewDelegate {
    int rows = 0;
    int numberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& p) override {
        return subtitleCell(table, p);
    }
};

// The application's table screen with the same rows.
class SubtitleScreen : public ORVTableViewController {
  public:
    SubtitleScreen(ui::TableViewStyle style, int rows) : ORVTableViewController(style), rows_(rows) {}
    int numberOfRowsInSection(ui::TableView&, int) override { return rows_; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& p) override {
        return subtitleCell(table, p);
    }

  private:
    int rows_;
};

using bench::Figures;
using bench::millisecondsOf;
using bench::summary;

enum class Setting { alone, navigationStack };

struct Stage {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::TableView> table;
    std::shared_ptr<SubtitleRows> source = std::make_shared<SubtitleRows>();
    std::shared_ptr<ui::NavigationController> navigation;
    ui::BitmapContext bitmap{{320, 568}, 2.0};

    Stage(int rows, Setting setting) {
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
        if (setting == Setting::alone) {
            source->rows = rows;
            table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 568});
            window->addSubview(table);
            table->setDataSource(source);
            table->setDelegate(source);
            table->reloadData();
        } else {
            auto root = std::make_shared<ui::ViewController>();
            root->setTitle("Mixtapes");
            navigation = std::make_shared<ui::NavigationController>(root);
            window->setRootViewController(navigation);
            window->layoutIfNeeded();
            auto screen = ORVTableViewController::create<SubtitleScreen>(ui::TableViewStyle::plain, rows);
            screen->setTitle("Tracks");
            screen->navigationItem()->setRightBarButtonItem(
                ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::action, {}, {}));
            navigation->pushViewController(screen, false);
            table = screen->tableView();
        }
        frame();
    }
    void frame() {
        window->layoutIfNeeded();
        window->renderInContext(bitmap.context());
        core::RunLoop::main().runOnce();
    }
    std::vector<double> scroll(int frames) {
        std::vector<double> times;
        table->setContentOffset({0, 0});
        for (int i = 0; i < frames; ++i) {
            times.push_back(millisecondsOf([&] {
                table->setContentOffset({0, table->contentOffset().y + 10});
                frame();
            }));
        }
        return times;
    }
};

} // namespace

int main() {
    core::RunLoop::main().useManualClock();
    constexpr int kFrames = 300; // 3,000 points, inside both tables
    for (const auto& [setting, name] :
         {std::pair{Setting::alone, "table alone"},
          std::pair{Setting::navigationStack, "table screen in a navigation stack"}}) {
        Stage large(10000, setting);
        Stage small(100, setting);
        large.scroll(30); // warm up the fonts and caches
        small.scroll(30);
        std::vector<double> largeTimes, smallTimes;
        for (int round = 0; round < 3; ++round) { // interleaved, so that both see the same machine
            auto l = large.scroll(kFrames);
            auto s = small.scroll(kFrames);
            largeTimes.insert(largeTimes.end(), l.begin(), l.end());
            smallTimes.insert(smallTimes.end(), s.begin(), s.end());
        }
        const Figures l = summary(largeTimes), s = summary(smallTimes);
        std::printf("%s:\n", name);
        std::printf("  scroll frame, 10,000 subtitle rows: median %.3f ms, p90 %.3f ms\n", l.median, l.p90);
        std::printf("  scroll frame,    100 subtitle rows: median %.3f ms, p90 %.3f ms\n", s.median, s.p90);
        std::printf("  ratio 10,000 / 100 rows (median): %.3f (goal: median < 4 ms, ratio <= 1.10)\n",
                    l.median / s.median);

        std::vector<double> reloads;
        for (int i = 0; i < 20; ++i) {
            reloads.push_back(millisecondsOf([&] { large.table->reloadData(); }));
        }
        const Figures r = summary(reloads);
        std::printf("  reloadData of 10,000 rows: median %.3f ms, p90 %.3f ms\n", r.median, r.p90);
    }
    return 0;
}
