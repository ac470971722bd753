// Image loading into image views through the local catalogue service on 127.0.0.1 (its cover
// images), and the in-memory image cache.

#include "net/ImageLoader.h"
#include "net/ImageCache.h"

#include "tools/CatalogueService.h"
#include "tools/CoverArt.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using net::Error;
using net::ImageLoader;

const core::Duration kWait(30.0);

// Draws at scale 1.0, so side is also the width in pixels. Each call makes a new image, which lets
// the tests compare images by pointer.
std::shared_ptr<ui::Image> solidImage(int side, ui::Color color) {
    ui::BitmapContext bitmap({double(side), double(side)}, 1.0);
    bitmap.context().fillRect({0, 0, double(side), double(side)}, color);
    return bitmap.image();
}

// What the callbacks of one load saw.
struct Outcome {
    int successes = 0;
    int failures = 0;
    bool onMainThread = true;
    // Starts true and is and-ed with each callback's finding, so one early callback turns it false
    // for good. It also stays true when nothing was called, so it has to be read together with the
    // call counts.
    bool afterReturn = true;
    bool hadResponse = false;
    std::shared_ptr<ui::Image> image;
    std::optional<Error> error;
    int calls() const { return successes + failures; }
};

// Runs one catalogue service for the whole suite and clears what the tests share, its request log,
// its overrides and the loader's image cache, before each test. A test starts loads with load(),
// runs the main loop through waitFor() or settle(), then reads the Outcome.
class ImageLoaderTest : public testsupport::UITestFixture {
  protected:
    static void SetUpTestSuite() {
        service_ = new tools::CatalogueService(
            {.password = "Ab3dEf6hIj9kLm", .searchToken = "aBcDeFgHiJkLmNoPqRsT"});
        ASSERT_TRUE(service_->start()) << service_->startError();
    }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service_, nullptr);
        core::Platform::setExtraTrustedCAFile(service_->caCertificateFile());
        service_->clearRequests();
        service_->clearOverrides();
        // A cover left from an earlier test would be handed over from the cache, with no request
        // and inside the call.
        ImageLoader::sharedImageCache().removeAllImages();
    }
    void TearDown() override {
        // Lets late callbacks run first, so that an image cached meanwhile is removed below and
        // does not reach the next test.
        settle();
        ImageLoader::sharedImageCache().removeAllImages();
        UITestFixture::TearDown();
    }

    static tools::CatalogueService& service() { return *service_; }
    static net::URL url(const std::string& path) { return *net::URL::parse(service().baseURL() + path); }

    // Starts a load whose callbacks fill the returned outcome.
    static std::shared_ptr<Outcome> load(const std::shared_ptr<ui::ImageView>& view,
                                         const std::optional<net::URL>& at,
                                         std::shared_ptr<ui::Image> placeholder = nullptr) {
        auto outcome = std::make_shared<Outcome>();
        // Shared, because the callbacks can run after this function's frame is gone. It turns true
        // once setImageWithURLRequest is back, so a callback run inside the call still finds
        // false.
        auto returned = std::make_shared<bool>(false);
        auto note = [outcome, returned] {
            outcome->onMainThread = outcome->onMainThread && core::isMainThread();
            outcome->afterReturn = outcome->afterReturn && *returned;
        };
        ImageLoader::setImageWithURLRequest(
            view, ImageLoader::imageRequestWithURL(at), std::move(placeholder),
            [outcome, note](const net::HTTPRequest&, const std::optional<net::HTTPResponse>& response,
                            std::shared_ptr<ui::Image> image) {
                note();
                ++outcome->successes;
                outcome->hadResponse = response.has_value();
                outcome->image = std::move(image);
            },
            [outcome, note](const net::HTTPRequest&, const std::optional<net::HTTPResponse>&,
                            const Error& error) {
                note();
                ++outcome->failures;
                outcome->error = error;
            });
        *returned = true;
        return outcome;
    }
    // True for a success as well as a failure, so callers still check which one came; false when
    // kWait runs out.
    static bool waitFor(const std::shared_ptr<Outcome>& outcome) {
        return core::RunLoop::main().runUntil([&] { return outcome->calls() > 0; }, kWait);
    }
    // Gives late callbacks (a cancelled load's) the chance to show themselves.
    static void settle() {
        // The condition is never met, so the loop runs for the full 0.1 seconds.
        core::RunLoop::main().runUntil([] { return false; }, core::Duration(0.1));
    }

    static tools::CatalogueService* service_;
};

tools::CatalogueService* ImageLoaderTest::service_ = nullptr;

TEST_F(ImageLoaderTest, TheServiceServesCoversAsPNGAndJPEG) {
    struct Case {
        const char* path;
        int side;
    } cases[] = {{"/covers/mixtapes/101-large.jpg", 300},
                 {"/covers/mixtapes/101-huge.jpg", 600},
                 {"/covers/mixtapes/102-large.png", 300},
                 {"/covers/singles/5001.jpg", 300}};
    for (const auto& c : cases) {
        auto view = std::make_shared<ui::ImageView>();
        auto outcome = load(view, url(c.path));
        ASSERT_TRUE(waitFor(outcome)) << c.path;
        ASSERT_EQ(outcome->successes, 1)
            << c.path << ": " << (outcome->error ? outcome->error->description : "");
        EXPECT_EQ(outcome->image->pixelWidth(), c.side) << c.path;
        EXPECT_EQ(outcome->image->scale(), 2.0) << "decoded at the screen's scale";
        EXPECT_TRUE(outcome->hadResponse);
    }
    // The same cover in both formats shows the same picture (JPEG within its loss).
    const auto png = ui::Image::imageWithData(*tools::encodedCover(7, 64, tools::CoverFormat::png));
    const auto jpeg = ui::Image::imageWithData(*tools::encodedCover(7, 64, tools::CoverFormat::jpeg));
    ASSERT_TRUE(png && jpeg);
    // Three points on the diagonal of the 64-pixel cover: near one corner, in the middle and near
    // the opposite corner. Each channel may differ by up to 24.
    for (int xy : {5, 32, 60}) {
        const auto a = png->pixelAt(xy, xy), b = jpeg->pixelAt(xy, xy);
        EXPECT_NEAR(a.red, b.red, 24);
        EXPECT_NEAR(a.green, b.green, 24);
        EXPECT_NEAR(a.blue, b.blue, 24);
    }

    auto view = std::make_shared<ui::ImageView>();
    auto missing = load(view, url("/covers/mixtapes/999999-large.jpg"));
    ASSERT_TRUE(waitFor(missing));
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->statusCode, 404);
}

// Uses the call without callbacks, where the loader itself puts the image into the view. The blue
// image set beforehand shows that the placeholder replaces what was there.
TEST_F(ImageLoaderTest, ShowsThePlaceholderThenTheLoadedImageAndCachesIt) {
    const auto placeholder = solidImage(4, ui::Color::redColor());
    auto view = std::make_shared<ui::ImageView>();
    view->setImage(solidImage(4, ui::Color::blueColor()));
    const net::URL cover = url("/covers/mixtapes/103-large.jpg");
    ImageLoader::setImageWithURL(view, cover, placeholder);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(ImageLoader::isLoading(*view));
    // The checks above come before the main loop runs, while the placeholder is still in the view;
    // from here the finished load can replace it.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return view->image() != placeholder; }, kWait));
    EXPECT_EQ(view->image()->pixelWidth(), 300);
    EXPECT_FALSE(ImageLoader::isLoading(*view));
    EXPECT_EQ(ImageLoader::sharedImageCache().cachedImageForURL(cover), view->image());

    const auto requests = service().requestsTo("/covers/mixtapes/103-large.jpg");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Accept"), "image/*");

    // Without a placeholder the view goes blank while loading.
    ImageLoader::setImageWithURL(view, url("/covers/mixtapes/104-large.jpg"));
    // The view still held cover 103 before this call, so the null image shows that it was cleared.
    EXPECT_EQ(view->image(), nullptr);
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return view->image() != nullptr; }, kWait));
}

TEST_F(ImageLoaderTest, ACachedImageIsHandedOverBeforeTheCallReturns) {
    const net::URL cover = url("/covers/mixtapes/105-large.png");
    auto first = std::make_shared<ui::ImageView>();
    auto loaded = load(first, cover);
    ASSERT_TRUE(waitFor(loaded));
    ASSERT_EQ(loaded->successes, 1);
    EXPECT_TRUE(loaded->onMainThread);
    EXPECT_TRUE(loaded->afterReturn);
    EXPECT_EQ(first->image(), nullptr) << "with a success callback the loader does not set the image";
    // Forgets the first load's request, so the check at the end counts only what the second and
    // third view cause.
    service().clearRequests();

    // Another view, with a callback: the callback runs inside the call, from the cache.
    auto second = std::make_shared<ui::ImageView>();
    second->setImage(solidImage(2, ui::Color::greenColor()));
    const auto kept = second->image();
    // No run loop turn lies between this call and the checks, so the one success must have come
    // from inside the call.
    auto cached = load(second, cover);
    EXPECT_EQ(cached->successes, 1);
    EXPECT_FALSE(cached->afterReturn) << "before the call returned";
    EXPECT_FALSE(cached->hadResponse);
    EXPECT_EQ(cached->image, loaded->image);
    EXPECT_EQ(second->image(), kept) << "neither the placeholder nor the image is set";

    // Without a callback the cached image becomes the view's at once.
    auto third = std::make_shared<ui::ImageView>();
    ImageLoader::setImageWithURL(third, cover);
    EXPECT_EQ(third->image(), loaded->image);
    EXPECT_FALSE(ImageLoader::isLoading(*third));
    settle();
    EXPECT_TRUE(service().requestsTo("/covers/mixtapes/105-large.png").empty());
}

TEST_F(ImageLoaderTest, ALaterLoadOnTheSameViewCancelsTheEarlierOne) {
    // Holds the answer back for 3 seconds, so the first load is still under way when the second
    // begins on the same view.
    service().setOverride("/covers/mixtapes/106-large.jpg", {.delay = std::chrono::milliseconds(3000)});
    auto view = std::make_shared<ui::ImageView>();
    auto early = load(view, url("/covers/mixtapes/106-large.jpg"));
    // The service has the request (and holds its answer back); the main loop is not run meanwhile.
    for (int i = 0; i < 3000 && service().requestsTo("/covers/mixtapes/106-large.jpg").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(service().requestsTo("/covers/mixtapes/106-large.jpg").size(), 1u);
    auto late = load(view, url("/covers/mixtapes/107-large.jpg"));
    ASSERT_TRUE(waitFor(late));
    EXPECT_EQ(late->successes, 1);
    settle();
    EXPECT_EQ(early->calls(), 0) << "the cancelled load calls nothing back";
    EXPECT_FALSE(ImageLoader::isLoading(*view));
    EXPECT_FALSE(ImageLoader::sharedImageCache().cachedImageForURL(url("/covers/mixtapes/106-large.jpg")));

    // Cancelling outright works the same way; other views' loads go on.
    service().setOverride("/covers/mixtapes/108-large.jpg", {.delay = std::chrono::milliseconds(200)});
    auto other = std::make_shared<ui::ImageView>();
    auto cancelled = load(view, url("/covers/mixtapes/108-large.jpg"));
    auto kept = load(other, url("/covers/mixtapes/108-large.jpg"));
    // Both loads ask for the same path, so this shows that cancelling goes by the view and not by
    // the URL. The kept load waits the same 200 ms as the cancelled one, so by its end a callback
    // of the cancelled load would be due as well.
    ImageLoader::cancelImageRequestOperation(*view);
    ASSERT_TRUE(waitFor(kept));
    settle();
    EXPECT_EQ(cancelled->calls(), 0);
    EXPECT_EQ(kept->successes, 1);
}

TEST_F(ImageLoaderTest, FailuresReachTheFailureCallbackAndLeaveTheView) {
    service().setOverride("/covers/broken.png",
                          {.status = 200, .contentType = "image/png", .body = "not a picture"});
    service().setOverride("/covers/page.html",
                          {.status = 200, .contentType = "text/html", .body = "<html></html>"});
    // Each case fails at a different stage: the status is refused; the type is an image but the
    // bytes do not decode; the type is not an image; there is no URL at all.
    struct Case {
        std::optional<net::URL> at;
        Error::Code code;
    } cases[] = {
        {url("/covers/mixtapes/999999-huge.jpg"), Error::Code::badStatusCode},
        {url("/covers/broken.png"), Error::Code::cannotDecodeContentData},
        {url("/covers/page.html"), Error::Code::unacceptableContentType},
        {std::nullopt, Error::Code::badURL},
    };
    for (const auto& c : cases) {
        const auto placeholder = solidImage(3, ui::Color::redColor());
        auto view = std::make_shared<ui::ImageView>();
        auto outcome = load(view, c.at, placeholder);
        ASSERT_TRUE(waitFor(outcome));
        settle();
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->successes, 0);
        ASSERT_TRUE(outcome->error);
        EXPECT_EQ(outcome->error->code, c.code) << outcome->error->description;
        EXPECT_TRUE(outcome->onMainThread);
        // Holds for the missing URL too: that failure needs no network, yet it is not reported
        // from inside the call.
        EXPECT_TRUE(outcome->afterReturn);
        EXPECT_EQ(view->image(), placeholder);
    }
}

TEST_F(ImageLoaderTest, AViewThatGoesAwayIsNotUpdated) {
    auto outcome = std::make_shared<Outcome>();
    {
        // The block holds the test's own reference to the view, and the Outcome does not refer to
        // it, so the view can go while the load is running.
        auto view = std::make_shared<ui::ImageView>();
        outcome = load(view, url("/covers/singles/5002.jpg"));
    }
    // No callback will come to wait for, so the image turning up in the cache is the sign that the
    // load has finished.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [] {
            return ImageLoader::sharedImageCache().cachedImageForURL(url("/covers/singles/5002.jpg")) !=
                   nullptr;
        },
        kWait))
        << "the image is still cached";
    settle();
    EXPECT_EQ(outcome->calls(), 0);
}

TEST(ImageCacheTest, DropsTheLeastRecentlyUsedImagesPastItsLimit) {
    // Each 10 x 10 image costs 400 bytes; the limit holds two of them.
    net::ImageCache cache(800);
    const auto a = net::URL::parse("https://127.0.0.1/a.png").value();
    const auto b = net::URL::parse("https://127.0.0.1/b.png").value();
    const auto c = net::URL::parse("https://127.0.0.1/c.png").value();
    const auto big = net::URL::parse("https://127.0.0.1/big.png").value();
    cache.cacheImage(solidImage(10, ui::Color::redColor()), a);
    cache.cacheImage(solidImage(10, ui::Color::redColor()), b);
    // This lookup is part of the setup: it moves a ahead of b, so adding c, which would bring the
    // cost to 1200, drops b and leaves 800.
    EXPECT_TRUE(cache.cachedImageForURL(a)) << "a is now the most recently used";
    cache.cacheImage(solidImage(10, ui::Color::redColor()), c);
    EXPECT_TRUE(cache.cachedImageForURL(a));
    EXPECT_FALSE(cache.cachedImageForURL(b));
    EXPECT_TRUE(cache.cachedImageForURL(c));
    EXPECT_EQ(cache.totalCost(), 800u);

    // 20 x 20 pixels cost 1600 bytes, twice the limit. The image is not kept, and a and c stay
    // rather than being pushed out for it.
    cache.cacheImage(solidImage(20, ui::Color::redColor()), big);
    EXPECT_FALSE(cache.cachedImageForURL(big)) << "larger than the whole limit";
    EXPECT_EQ(cache.count(), 2u);
    // The new a costs 5 x 5 x 4 = 100 bytes instead of 400, which with c's 400 makes 500.
    cache.cacheImage(solidImage(5, ui::Color::redColor()), a);
    EXPECT_EQ(cache.totalCost(), 500u) << "replacing an entry replaces its cost";
    cache.removeAllImages();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0u);
}

} // namespace
