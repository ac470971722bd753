// The application's launch at scale 2: from the launch call (the application delegate's whole
// launch sequence: reachability, appearance, analytics, the container, the six screens in their
// stacks, the library tabs, the search screen and the menu, the window) to the first frame of the
// window rendered at scale 2 (the layout pass and the drawing of every view the window shows).
// The catalogue's answers are not awaited: the New Releases grid's first request is under way
// while the frame is drawn. The local catalogue service on 127.0.0.1 stands in for the
// catalogue, in a temporary home. The first launch is reported apart (fonts, images and glyph
// caches are loaded then); the others each build the shell anew. Goal: under 100 ms.

#include "BenchSupport.h"
#include "core/Folders.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/ImageLoader.h"
#include "services/Analytics.h"
#include "shell/ORVAppDelegate.h"
#include "tools/CatalogueService.h"
#include "ui/Application.h"
#include "ui/BitmapContext.h"
#include "ui/Window.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLaunches = 30;

// One launch: answers the time from the launch call to the drawn frame, in milliseconds.
double launchOnce(ui::BitmapContext& bitmap) {
    auto& app = ui::Application::sharedApplication();
    auto delegate = std::make_shared<ORVAppDelegate>();
    const auto begin = std::chrono::steady_clock::now();
    app.launch(delegate);
    const auto& window = delegate->window();
    window->layoutIfNeeded();
    window->renderInContext(bitmap.context());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();

    // The answers land before the shell goes, so that each launch starts alike.
    core::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(300));
    window->setRootViewController(nullptr);
    delegate.reset();
    app.resetToDefaults();
    services::Analytics::resetForTesting();
    net::ImageLoader::sharedImageCache().removeAllImages();
    core::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(20));
    return ms;
}

} // namespace

int main() {
    bench::LocalCatalogue catalogue("orvalo-launch-bench");
    if (!catalogue.ok()) {
        return 1;
    }
    core::RunLoop::main().useManualClock();
    core::Platform::setScreenScale(2.0);

    ui::BitmapContext bitmap{{320, 568}, 2.0};
    const double first = launchOnce(bitmap);
    std::vector<double> times;
    for (int i = 0; i < kLaunches; ++i) {
        times.push_back(launchOnce(bitmap));
    }
    std::sort(times.begin(), times.end());
    std::printf("launch to the first frame drawn at scale 2 (catalogue answers not awaited):\n");
    std::printf("  first launch in the process %.1f ms\n", first);
    std::printf("  %d launches after it: median %.1f ms, p90 %.1f ms, worst %.1f ms (goal: < 100 ms)\n",
                kLaunches, times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    return 0;
}
