// Scrolling a plain table of subtitle rows at scale 2: one frame is a 10-point scroll (rows
// leaving and entering, their cells reused and refilled), the layout pass and the drawing of the
// whole 320 x 568 window. Measured for 10,000 rows and for 100 rows in the same run (the goal: a
// median under 4 ms, and the large table within 10% of the small one), then reloadData of the
// 10,000 rows (their heights asked again, the visible cells refilled). The table stands alone in
// a window here.

#include "core/RunLoop.h"
#include "ui/BitmapContext.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SubtitleRows : ui::TableViewDataSource, ui::TableViewDelegate {
    int rows = 0;
    int numberOfRowsInSection(ui::TableView&, int) override { return rows; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& p) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::subtitle, "Cell");
        }
        cell->textLabel()->setText("Mixtape number " + std::to_string(p.row + 1));
        cell->detailTextLabel()->setText("Artist " + std::to_string(p.row % 97) + " - 12 tracks");
        return cell;
    }
};

double millisecondsOf(const auto& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

struct Figures {
    double median;
    double p90;
};

Figures summary(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

struct Stage {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::TableView> table = std::make_shared<ui::TableView>(ui::Rect{0, 0, 320, 568});
    std::shared_ptr<SubtitleRows> source = std::make_shared<SubtitleRows>();
    ui::BitmapContext bitmap{{320, 568}, 2.0};

    explicit Stage(int rows) {
        source->rows = rows;
        window->setBackgroundColor(ui::Color::whiteColor());
        window->makeKeyAndVisible();
        window->addSubview(table);
        table->setDataSource(source);
        table->setDelegate(source);
        table->reloadData();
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
    Stage large(10000);
    Stage small(100);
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
    std::printf("table scroll frame, 10,000 subtitle rows: median %.3f ms, p90 %.3f ms\n", l.median, l.p90);
    std::printf("table scroll frame,    100 subtitle rows: median %.3f ms, p90 %.3f ms\n", s.median, s.p90);
    std::printf("ratio 10,000 / 100 rows (median): %.3f (goal: median < 4 ms, ratio <= 1.10)\n",
                l.median / s.median);

    std::vector<double> reloads;
    for (int i = 0; i < 20; ++i) {
        reloads.push_back(millisecondsOf([&] { large.table->reloadData(); }));
    }
    const Figures r = summary(reloads);
    std::printf("reloadData of 10,000 rows: median %.3f ms, p90 %.3f ms\n", r.median, r.p90);
    return 0;
}
