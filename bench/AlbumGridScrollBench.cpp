// Scrolling the mixtape grid at scale 2: 1,000 mixtapes in the application's grid screen, on a
// navigation stack in the 320 x 568 window, their covers (600 pixels a side, as the catalogue
// serves them for scale 2) already in the image loader's memory cache, so no request goes out.
// One frame is a 20-point scroll: the layout recomputed for the new bounds, tiles leaving the
// visible bounds pooled, tiles entering dequeued and refilled (cover from the cache, title,
// artists, release strip), the layout pass and the drawing of the whole window. The cache holds
// 40 covers (57.6 MB of its 64 MB), so the mixtapes share them in turn; every mixtape still has
// an address of its own place in the list. Then the layout alone: the flow layout's pass over the
// 1,000 items and the query for the visible rectangle, as each frame runs them. Goal: a frame's
// median under 8 ms.

#include "Timing.h"
#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "core/Date.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/ImageLoader.h"
#include "screens/ORVAlbumListViewController.h"
#include "screens/ORVAlbumListViewLayout.h"
#include "tools/CoverArt.h"
#include "ui/BitmapContext.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMixtapes = 1000;
constexpr int kCovers = 40;
constexpr int kCoverSide = 600;
constexpr double kStep = 20;
constexpr int kFramesMeasured = 1500; // 30,000 points: about 140 rows pass by

using bench::Figures;
using bench::millisecondsOf;
using bench::summary;

net::URL coverURL(int cover) {
    return net::URL::parse("https://127.0.0.1:4443/covers/mixtapes/" + std::to_string(cover) + "-huge.jpg")
        .value();
}

ORVMixtapeList makeMixtapes() {
    std::vector<std::shared_ptr<ui::Image>> covers;
    for (int c = 0; c < kCovers; ++c) {
        covers.push_back(tools::drawCover(c + 1, kCoverSide));
        net::ImageLoader::sharedImageCache().cacheImage(covers.back(), coverURL(c + 1));
    }
    const core::Date now = core::Date::now();
    ORVMixtapeList list;
    for (int i = 0; i < kMixtapes; ++i) {
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(i + 1);
        mixtape->setTitle("Mixtape number " + std::to_string(i + 1));
        auto artist = ORVArtist::create();
        artist->setName("Artist " + std::to_string(i % 97));
        mixtape->setArtist(artist);
        if (i % 3 == 0) {
            auto guest = ORVArtist::create();
            guest->setName("Guest " + std::to_string(i % 31));
            mixtape->setCoartist(guest);
        }
        mixtape->setFrontCoverURL(coverURL(i % kCovers + 1));
        // Every fifth is still to come (with the strip), the rest came out earlier.
        mixtape->setReleasedAt(now.addingSeconds(i % 5 == 0 ? 86400.0 * (i + 1) : -86400.0 * (i + 1)));
        list.push_back(mixtape);
    }
    return list;
}

} // namespace

int main() {
    core::RunLoop::main().useManualClock();
    core::Platform::setScreenScale(2.0);
    const ORVMixtapeList mixtapes = makeMixtapes();

    auto layout = std::make_shared<ORVAlbumListViewLayout>();
    auto grid = std::make_shared<ORVAlbumListViewController>(layout);
    auto navigation = std::make_shared<ui::NavigationController>(grid);
    navigation->navigationBar()->setTranslucent(false);
    grid->navigationItem()->setTitle("New Releases");
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    grid->setMixtapes(mixtapes);
    grid->collectionView()->reloadData();
    ui::BitmapContext bitmap{{320, 568}, 2.0};
    const auto frame = [&] {
        window->layoutIfNeeded();
        window->renderInContext(bitmap.context());
        core::RunLoop::main().runOnce();
    };
    frame();

    auto& collection = *grid->collectionView();
    const double bottom = collection.maximumContentOffset().y;
    const auto scroll = [&](int frames) {
        std::vector<double> times;
        collection.setContentOffset({0, 0});
        frame();
        for (int i = 0; i < frames; ++i) {
            times.push_back(millisecondsOf([&] {
                collection.setContentOffset({0, std::min(bottom, collection.contentOffset().y + kStep)});
                frame();
            }));
        }
        return times;
    };
    scroll(100); // warm up the fonts, the glyph caches and the pool
    const int frames = std::min(kFramesMeasured, static_cast<int>(bottom / kStep));
    const std::vector<double> times = scroll(frames);
    const Figures f = summary(times);
    std::printf("grid of %d mixtapes, covers cached, %.0f points a frame, window drawn at scale 2:\n",
                kMixtapes, kStep);
    std::printf("  content height %.0f points, %d frames measured, %d tiles shown at the end\n",
                collection.contentSize().height, frames, static_cast<int>(collection.visibleCells().size()));
    std::printf("  frame (layout, reuse and refill, drawing): median %.3f ms, p90 %.3f ms, worst %.3f ms "
                "(goal: median < 8 ms)\n",
                f.median, f.p90, f.worst);

    // The layout alone, as a frame runs it: the pass over every item, then the visible rectangle.
    std::vector<double> passes;
    double y = 0;
    std::size_t found = 0;
    for (int i = 0; i < frames; ++i) {
        passes.push_back(millisecondsOf([&] {
            layout->prepareLayout();
            found += layout->layoutAttributesForElementsInRect({0, y, 320, 504}).size();
        }));
        y = std::min(bottom, y + kStep);
    }
    const Figures l = summary(passes);
    std::printf(
        "  layout alone (prepareLayout of %d items and the visible rectangle's elements): median %.3f ms, "
        "p90 %.3f ms (%zu elements found)\n",
        kMixtapes, l.median, l.p90, found);
    return 0;
}
