// Drawing labels at scale 2: a one-line label (a table row's title), a label whose font shrinks to
// fit its width, and a wrapped two-line label, each drawn again and again without changing, as a
// scrolling table redraws its rows every frame; and, for reference, one whose text changes every
// time (a new layout each draw).

#include "core/RunLoop.h"
#include "ui/BitmapContext.h"
#include "ui/Label.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<ui::Label> makeLabel(const std::string& text) {
    core::RunLoop::main();
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 260, 22});
    label->setText(text);
    return label;
}

void drawRepeatedly(benchmark::State& state, ui::Label& label) {
    ui::BitmapContext bitmap(label.frame().size, 2.0);
    for (auto _ : state) {
        label.renderInContext(bitmap.context());
    }
}

void BM_LabelOneLine(benchmark::State& state) {
    auto label = makeLabel("Rhythm of the Night Vol. 3 (Deluxe)");
    drawRepeatedly(state, *label);
}
BENCHMARK(BM_LabelOneLine);

void BM_LabelShrinkingToFit(benchmark::State& state) {
    auto label = makeLabel("A rather long mixtape title that does not fit in one row at all");
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    drawRepeatedly(state, *label);
}
BENCHMARK(BM_LabelShrinkingToFit);

void BM_LabelTwoLines(benchmark::State& state) {
    auto label = makeLabel("No downloaded mixtapes. Find one in the catalogue and download it.");
    label->setFrame({0, 0, 220, 50});
    label->setNumberOfLines(0);
    drawRepeatedly(state, *label);
}
BENCHMARK(BM_LabelTwoLines);

void BM_LabelTextChangingEveryDraw(benchmark::State& state) {
    auto label = makeLabel("");
    ui::BitmapContext bitmap(label->frame().size, 2.0);
    int n = 0;
    for (auto _ : state) {
        label->setText("Track number " + std::to_string(++n));
        label->renderInContext(bitmap.context());
    }
}
BENCHMARK(BM_LabelTextChangingEveryDraw);

} // namespace

BENCHMARK_MAIN();
