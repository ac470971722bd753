// The cost of the cover in the now-playing information, which is rebuilt every second while a
// track plays: the cover of the track's mixtape is looked up in the cover store each time, and
// the artwork carries it as encoded bytes. Measured on a 600 x 600 cover stored as PNG, two kinds:
// the local service's drawn sample (flat colours, a small PNG) and the same with grain over it,
// as a photograph has (a PNG of several hundred kilobytes).
//
// Before: the look-up decoded the whole PNG and the artwork encoded the pixels again. After: the
// image keeps the file's bytes, decodes no pixels for the artwork, and the artwork shares the
// bytes. Each figure is the best of several runs, in milliseconds.

#include "catalog/ORVCachedImageController.h"
#include "media/NowPlayingInfoCenter.h"
#include "tools/CoverArt.h"
#include "ui/Image.h"

#include "BenchSupport.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace {

double bestMilliseconds(const std::function<void()>& work, int runs = 15) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
        best = std::min(best, took.count());
    }
    return best;
}

// A new image of the same pixels, which has no PNG bytes yet (what a decoded look-up gave).
std::shared_ptr<ui::Image> pixelsOnly(const ui::Image& image) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight());
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return ui::Image::fromSurface(surface, image.scale());
}

void publish(const std::shared_ptr<const std::string>& bytes, const ui::Image& image) {
    media::NowPlayingInfo info{
        {std::string(media::MPMediaItemPropertyTitle), std::string("Track")},
        {std::string(media::MPMediaItemPropertyArtwork),
         media::MediaItemArtwork(bytes, image.size().width, image.size().height)},
    };
    media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
}

void measure(const char* kind, const std::shared_ptr<ui::Image>& cover) {
    ORVCachedImageController::cacheImage(cover, "mixtape-7");
    const auto file = ORVCachedImageController::cachedImageWithIdentifier("mixtape-7");
    const std::size_t size = file && file->PNGData() ? file->PNGData()->size() : 0;

    const std::filesystem::path path =
        std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "orvalo" / "mixtape-7.png";
    const double decode = bestMilliseconds(
        [&] { auto image = ui::Image::imageWithContentsOfFile(path, 1.0, ui::ImageDecoding::immediately); });
    const auto decoded = pixelsOnly(*file);
    double encode = 1e9;
    for (int i = 0; i < 5; ++i) {
        auto fresh = pixelsOnly(*decoded);
        encode = std::min(encode, bestMilliseconds([&] { (void)fresh->PNGData(); }, 1));
    }
    const double after = bestMilliseconds([] {
        auto image = ORVCachedImageController::cachedImageWithIdentifier("mixtape-7");
        publish(image->PNGData(), *image);
    });
    const double drawnLater = bestMilliseconds([] {
        auto image = ORVCachedImageController::cachedImageWithIdentifier("mixtape-7");
        (void)image->surface();
    });
    std::printf(
        "%-22s %7zu bytes  before: decode %6.2f + encode %6.2f = %6.2f ms  after: look-up and artwork "
        "%5.2f ms (%.0fx)  first drawing decodes in %6.2f ms\n",
        kind, size, decode, encode, decode + encode, after, (decode + encode) / after, drawnLater);
}

} // namespace

int main() {
    char folder[] = "/tmp/orvalo-cover-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return 1;
    }
    setenv("XDG_CACHE_HOME", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    const auto cover = tools::drawCover(7, 600);
    if (!cover) {
        return 1;
    }
    std::printf("A 600 x 600 cover from the cover store into the now-playing artwork, best of 15 runs:\n");
    measure("sample cover", cover);
    measure("sample cover, grainy", bench::grainy(*cover));
    media::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
    std::filesystem::remove_all(folder);
    return 0;
}
