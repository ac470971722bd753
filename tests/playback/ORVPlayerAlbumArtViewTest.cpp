// The album art view against the real local catalogue service (the mixtape fetch and the cover
// images) and a cover store in a temporary home; and the three player views composed on the
// Now Playing screen.

#include "playback/ORVPlayerAlbumArtView.h"
#include "playback/ORVPlayerControlsView.h"
#include "playback/ORVPlayerProgressView.h"

#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVMixtape.h"
#include "catalog/ORVSingle.h"
#include "catalog/ORVTrack.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/ImageLoader.h"
#include "support/PixelChecks.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "tools/CoverArt.h"
#include "ui/Image.h"
#include "ui/Layer.h"

#include "support/CatalogueServiceEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::isNear;
using ui::Rect;

// Initialised while statics are set up, so install() has been called before the first test body
// runs.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install();

// May be null when no service is available, which is why SetUp asserts on it before touching it.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// An upper bound for a wait that should succeed, not a pause: a condition that comes true early
// ends the wait early.
constexpr auto kWait = 20s;

class ORVPlayerAlbumArtViewTest : public testsupport::UITestFixture {
  protected:
    // The base fixture goes first. A null service is a fatal failure here, so googletest skips the
    // test body instead of running it without a service.
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // This image cache is shared by the whole process. Left filled, it could answer a cover
        // load from an earlier test's picture, and the request counts checked below would no
        // longer hold.
        net::ImageLoader::sharedImageCache().removeAllImages();
    }
    // The main loop runs a little longer before anything is cleared, so answers already on their
    // way land while the overrides and the base fixture are still in place.
    void TearDown() override {
        settle();
        service()->clearOverrides();
        net::ImageLoader::sharedImageCache().removeAllImages();
        UITestFixture::TearDown();
    }

    // Lets late answers show themselves.
    static void settle() {
        // The condition is always false, so the loop runs for the full 100 ms. Tests call this
        // before checking that something did not happen; without it such a check could pass merely
        // because it came too soon.
        core::RunLoop::main().runUntil([] { return false; }, 100ms);
    }
    // Returns false when kWait passes first, so callers wrap it in ASSERT_TRUE to stop there and
    // not go on to use an image that is still null.
    static bool waitFor(const std::function<bool()>& condition) {
        return core::RunLoop::main().runUntil(condition, kWait);
    }
    // Waits, without running the main loop, until the service has seen a request to path.
    static bool serviceSaw(const std::string& path) {
        // Up to 5000 sleeps of 1 ms, so at least five seconds before giving up. Because the main
        // loop stands still meanwhile, a test can change the track after the request has gone out
        // but before a main-loop callback handles its answer.
        for (int i = 0; i < 5000 && service()->requestsTo(path).empty(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        // Asks once more instead of looking at the counter, so a request that arrived during the
        // last sleep still counts.
        return !service()->requestsTo(path).empty();
    }

    // A track of a plain mixtape record that knows only its identifier.
    static std::shared_ptr<ORVTrack> trackOfMixtape(std::int32_t identifier) {
        // With no cover address in the record, the view has to ask the catalogue for the mixtape
        // before it can load the picture. That gives the mixtape tests two stages, a fetch and
        // then an image load.
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(identifier);
        auto track = ORVTrack::create(mixtape);
        mixtape->setTracks(ORVTrackList{track});
        return track;
    }
    // Unlike the mixtape track above, a single carries its cover address from the start, so its
    // picture can be loaded without a catalogue fetch.
    static std::shared_ptr<ORVSingle> single(std::int32_t identifier) {
        return ORVSingle::create(nlohmann::json{
            {"id", identifier},
            {"title", "Copper Skies"},
            {"cover_url", service()->baseURL() + "/covers/singles/" + std::to_string(identifier) + ".jpg"}});
    }
    // Used both to override the service's answer and to count requests, so the two cannot drift
    // apart.
    static std::string mixtapeCoverPath(int identifier) {
        return "/covers/mixtapes/" + std::to_string(identifier) + "-huge.jpg";
    }

    // A fixture member is built anew for each test, so covers stored by one test are not found by
    // the next. It exists before SetUp runs and outlives TearDown.
    testsupport::TempHome home;
};

TEST_F(ORVPlayerAlbumArtViewTest, CreationBuildsTheCoverOverlayAndSpinner) {
    // No run loop turn follows, so the frames checked here are the initial ones. Once laid out,
    // the same 320 x 398 view has its cover at {20, 59, 280, 280}, as the layout test shows.
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 398});
    EXPECT_EQ(view->backgroundColor().pattern(), ui::Image::imageNamed("pw_maze_black.png"));
    EXPECT_EQ(view->autoresizingMask(),
              ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight);

    const auto& cover = view->coverImageView();
    EXPECT_EQ(cover->frame(), (Rect{40, 40, 240, 240})) << "until the first layout";
    EXPECT_EQ(cover->contentMode(), ui::ContentMode::redraw);
    EXPECT_EQ(cover->layer().borderWidth(), 1.0);
    EXPECT_EQ(cover->layer().borderColor(), ui::Color::blackColor());
    EXPECT_EQ(cover->layer().shadowRadius(), 2.0);
    EXPECT_EQ(cover->layer().shadowColor(), ui::Color::whiteColor());
    EXPECT_EQ(cover->layer().shadowOpacity(), 0.4);
    EXPECT_EQ(cover->layer().shadowOffset(), (ui::Size{0, 0}));
    // The shadow has no offset and is drawn outside the layer's bounds as a glow on every side;
    // clipping the cover to its bounds would cut it off.
    EXPECT_FALSE(cover->clipsToBounds());

    const auto& overlay = view->loadingView();
    EXPECT_EQ(overlay->frame(), cover->frame());
    EXPECT_EQ(overlay->backgroundColor(), ui::Color::blackColor());
    EXPECT_EQ(overlay->alpha(), 0.8);
    // Order matters: the overlay comes after the cover and so is drawn over it, dimming it at 0.8
    // alpha. The fatal size check protects the two index accesses that follow.
    ASSERT_EQ(view->subviews().size(), 2u);
    EXPECT_EQ(view->subviews()[0], cover);
    EXPECT_EQ(view->subviews()[1], overlay);

    const auto& spinner = view->activityIndicator();
    // As a child of the overlay, the spinner disappears along with it, and its frame is in the
    // overlay's coordinates, not the view's.
    EXPECT_EQ(spinner->superview(), overlay.get());
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::whiteLarge);
    EXPECT_EQ(spinner->frame().size, (ui::Size{37, 37}));
    EXPECT_TRUE(spinner->hidesWhenStopped());
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(overlay->isHidden()) << "the overlay shows until the first setIsLoading";
}

TEST_F(ORVPlayerAlbumArtViewTest, LayoutCentresASquareCover) {
    // The side is the shorter edge less 40, not below zero, and halves round away from zero. For
    // 481 x 300 the side is 260, x = 110.5 gives 111 and y = 20; the 37-point spinner sits at (260
    // - 37) / 2 = 111.5, so 112. For 30 x 30 the side is 0, the cover collapses at 15, 15 and the
    // spinner's -18.5 becomes -19.
    struct Case {
        ui::Size size;
        Rect cover;
        ui::Point spinner;
    } cases[] = {
        {{320, 330}, {20, 25, 280, 280}, {122, 122}}, {{320, 246}, {57, 20, 206, 206}, {85, 85}},
        {{320, 398}, {20, 59, 280, 280}, {122, 122}}, {{481, 300}, {111, 20, 260, 260}, {112, 112}},
        {{30, 30}, {15, 15, 0, 0}, {-19, -19}},
    };
    for (const auto& c : cases) {
        auto view = ORVPlayerAlbumArtView::create({{0, 0}, c.size});
        // Layout is still pending after creation; this turn lets it happen before the frames are
        // read.
        runLoopTurn();
        EXPECT_EQ(view->coverImageView()->frame(), c.cover) << c.size;
        EXPECT_EQ(view->loadingView()->frame(), c.cover) << c.size;
        EXPECT_EQ(view->activityIndicator()->frame().origin, c.spinner) << c.size;
    }
}

TEST_F(ORVPlayerAlbumArtViewTest, LoadingShowsTheOverlayAndTurnsTheSpinner) {
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    view->setIsLoading(true);
    EXPECT_FALSE(view->loadingView()->isHidden());
    EXPECT_TRUE(view->activityIndicator()->isAnimating());
    EXPECT_FALSE(view->activityIndicator()->isHidden());
    EXPECT_TRUE(view->needsLayout());
    view->setIsLoading(false);
    EXPECT_TRUE(view->loadingView()->isHidden());
    EXPECT_FALSE(view->activityIndicator()->isAnimating());
    EXPECT_TRUE(view->activityIndicator()->isHidden());
}

TEST_F(ORVPlayerAlbumArtViewTest, AStoredSingleCoverShowsWithoutARequest) {
    // The store's key is the kind, a dash and the identifier. The view must build the same string
    // from the track, or it would miss this entry and start a load.
    const auto stored = tools::drawCover(5003, 120);
    ORVCachedImageController::cacheImage(stored, "single-5003");
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    view->setTrack(single(5003));
    // Read without turning the run loop, so the picture has to be set within setTrack itself.
    // Comparing PNG bytes below compares the content and does not need the store to hand back the
    // same object.
    const auto shown = view->coverImageView()->image();
    ASSERT_TRUE(shown) << "at once";
    EXPECT_EQ(shown->PNGRepresentation(), stored->PNGRepresentation());
    EXPECT_EQ(view->coverImageView()->frame(), (Rect{20, 25, 280, 280})) << "laid out at once";
    settle();
    EXPECT_TRUE(service()->requests().empty());
}

TEST_F(ORVPlayerAlbumArtViewTest, AnUnstoredSingleCoverIsLoadedFromItsAddressAndStored) {
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    view->setTrack(single(5004));
    // The load only starts here; its result arrives through the main loop, so the cover is still
    // empty when setTrack returns.
    EXPECT_EQ(view->coverImageView()->image(), nullptr);
    ASSERT_TRUE(waitFor([&] { return view->coverImageView()->image() != nullptr; }));
    EXPECT_EQ(service()->requestsTo("/covers/singles/5004.jpg").size(), 1u);
    // Zero stands for a missing mixtape identifier here: the single must go straight to its cover
    // address and not ask the catalogue for a mixtape it doesn't have.
    EXPECT_TRUE(service()->requestsTo("/api/v1/mixtapes/0").empty());
    const auto stored = ORVCachedImageController::cachedImageWithIdentifier("single-5004");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelWidth(), 300);
}

TEST_F(ORVPlayerAlbumArtViewTest, AnUnstoredMixtapeCoverTakesOneFetchAndOneLoadThenIsStored) {
    // The cover is held back a little, to see the blank cover while it loads.
    service()->setOverride(mixtapeCoverPath(101), {.delay = 300ms});
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    // A picture set by hand makes the two stages visible: it survives the fetch, is removed when
    // the image load starts, and is then replaced by the new cover.
    const auto previous = tools::drawCover(1, 10);
    view->coverImageView()->setImage(previous);

    const auto track = trackOfMixtape(101);
    view->setTrack(track);
    EXPECT_EQ(view->coverImageView()->image(), previous) << "the previous cover stays while the fetch runs";
    ASSERT_TRUE(waitFor([&] { return view->coverImageView()->image() == nullptr; }))
        << "blank once the image load starts";
    ASSERT_TRUE(waitFor([&] { return view->coverImageView()->image() != nullptr; }));

    EXPECT_EQ(service()->requestsTo("/api/v1/mixtapes/101").size(), 1u);
    EXPECT_EQ(service()->requestsTo(mixtapeCoverPath(101)).size(), 1u) << "the huge cover at scale 2";
    const auto stored = ORVCachedImageController::cachedImageWithIdentifier("mixtape-101");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->pixelWidth(), view->coverImageView()->image()->pixelWidth());

    // The next track of that mixtape shows the stored cover at once.
    service()->clearRequests();
    // The sibling shares the mixtape, so it leads to the same stored entry, mixtape-101. The
    // requests were cleared and the cover emptied first, so neither earlier traffic nor the old
    // picture can satisfy the checks.
    auto sibling = ORVTrack::create(track->mixtape());
    view->coverImageView()->setImage(nullptr);
    view->setTrack(sibling);
    EXPECT_TRUE(view->coverImageView()->image());
    settle();
    EXPECT_TRUE(service()->requests().empty());
}

TEST_F(ORVPlayerAlbumArtViewTest, AFailedFetchLeavesTheCoverEmpty) {
    service()->setOverride("/api/v1/mixtapes/102", {.status = 500, .body = "{}"});
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    // Starting from a visible picture makes the wait below meaningful, since an empty cover would
    // fulfil it immediately.
    view->coverImageView()->setImage(tools::drawCover(1, 10));
    view->setTrack(trackOfMixtape(102));
    ASSERT_TRUE(waitFor([&] { return view->coverImageView()->image() == nullptr; }));
    settle();
    EXPECT_EQ(view->coverImageView()->image(), nullptr);
    // The failure ends the chain at the fetch: no image request is made, nothing is stored, and
    // the image view is not left marked as loading.
    EXPECT_TRUE(service()->requestsTo(mixtapeCoverPath(102)).empty());
    EXPECT_FALSE(ORVCachedImageController::cachedImageWithIdentifier("mixtape-102"));
    EXPECT_FALSE(net::ImageLoader::isLoading(*view->coverImageView()));
}

TEST_F(ORVPlayerAlbumArtViewTest, ALaterLoadOnTheViewCancelsTheEarlierOne) {
    service()->setOverride(mixtapeCoverPath(103), {.delay = 3000ms});
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    view->setTrack(trackOfMixtape(103));
    ASSERT_TRUE(waitFor([&] { return net::ImageLoader::isLoading(*view->coverImageView()); }));
    // Both sides are checked: the image view reports a load and the service has received the
    // request. The second track therefore interrupts a load that is really in progress, held open
    // by the 3-second delay.
    ASSERT_TRUE(serviceSaw(mixtapeCoverPath(103)));

    view->setTrack(trackOfMixtape(104));
    ASSERT_TRUE(waitFor([&] { return view->coverImageView()->image() != nullptr; }));
    settle();
    EXPECT_TRUE(ORVCachedImageController::cachedImageWithIdentifier("mixtape-104"));
    EXPECT_FALSE(ORVCachedImageController::cachedImageWithIdentifier("mixtape-103"))
        << "the earlier load was cancelled";
    EXPECT_EQ(view->coverImageView()->image()->PNGRepresentation(),
              ORVCachedImageController::cachedImageWithIdentifier("mixtape-104")->PNGRepresentation());
}

TEST_F(ORVPlayerAlbumArtViewTest, OnlyTheLatestTracksCoverIsShown) {
    // A late catalogue answer for an earlier track is dropped.
    service()->setOverride("/api/v1/mixtapes/105", {.delay = 400ms});
    auto view = ORVPlayerAlbumArtView::create({0, 0, 320, 330});
    view->setTrack(trackOfMixtape(105));
    // The loop is not run while waiting, so the answer for 105 cannot be handled before the track
    // changes to 106.
    ASSERT_TRUE(serviceSaw("/api/v1/mixtapes/105"));
    view->setTrack(trackOfMixtape(106));
    ASSERT_TRUE(waitFor(
        [&] { return ORVCachedImageController::cachedImageWithIdentifier("mixtape-106") != nullptr; }));
    // 600 ms is longer than the 400 ms delay, which began earlier, so the late answer for 105 has
    // time to arrive. It must be dropped before an image load starts, hence no request for that
    // cover.
    core::RunLoop::main().runUntil([] { return false; }, 600ms);
    EXPECT_TRUE(service()->requestsTo(mixtapeCoverPath(105)).empty());
    EXPECT_EQ(view->coverImageView()->image()->PNGRepresentation(),
              ORVCachedImageController::cachedImageWithIdentifier("mixtape-106")->PNGRepresentation());

    // A stored cover is not overwritten by an earlier track's load that was still running.
    service()->setOverride("/covers/singles/5005.jpg", {.delay = 300ms});
    view->setTrack(single(5005));
    ASSERT_TRUE(serviceSaw("/covers/singles/5005.jpg"));
    view->setTrack(trackOfMixtape(106));
    // Mixtape 106 is already stored, so its cover is in place at once. The 500 ms run below
    // outlasts the 300 ms delay of the single's cover, and comparing the image pointers shows that
    // nothing replaced it.
    const auto shown = view->coverImageView()->image();
    core::RunLoop::main().runUntil([] { return false; }, 500ms);
    EXPECT_EQ(view->coverImageView()->image(), shown);
    EXPECT_FALSE(ORVCachedImageController::cachedImageWithIdentifier("single-5005"));

    // A null track empties the cover.
    view->setTrack(nullptr);
    // Checked without turning the run loop, so the cover is emptied within setTrack.
    EXPECT_EQ(view->coverImageView()->image(), nullptr);
}

// The three views placed as the Now Playing screen places them on a 320 x 568 screen whose
// navigation bar is 44 points high: the album art fills the view less the strip and the controls,
// the controls sit at the bottom less the bar's height, the strip just above them.
TEST_F(ORVPlayerAlbumArtViewTest, RenderedNowPlayingScreen) {
    constexpr double kNavigationBarHeight = 44;
    auto screen = std::make_shared<ui::View>(Rect{0, 0, 320, 568});
    screen->setBackgroundColor(ui::Color::whiteColor());
    const Rect bounds = screen->bounds();

    auto albumArt = ORVPlayerAlbumArtView::create(bounds);
    screen->addSubview(albumArt);
    auto controls = ORVPlayerControlsView::create({bounds.x(), bounds.height(), bounds.width(), 0});
    screen->addSubview(controls);
    // The panel takes its width from its superview, so it has to be added to the screen before it
    // is sized.
    controls->sizeToFit();
    const double controlsHeight = controls->frame().height();
    // The panel is 140 high, so its y is 568 - 140 - 44 = 384. The strip, 30 high, then starts at
    // 354.
    controls->setFrame({controls->frame().x(), bounds.height() - controlsHeight - kNavigationBarHeight,
                        bounds.width(), controlsHeight});
    auto strip = ORVPlayerProgressView::create(
        {bounds.x(), controls->frame().y() - ORVPlayerProgressView::kHeight, bounds.width(), 30});
    strip->setBackgroundColor(ui::Color::redColor());
    screen->addSubview(strip);
    Rect art = albumArt->frame();
    // 568 - 140 - 30 = 398. The bar's 44 points are not taken off, so the art reaches 44 points
    // below the strip's top edge and runs on behind the strip and the panel.
    art.size.height -= controlsHeight + ORVPlayerProgressView::kHeight;
    albumArt->setFrame(art);
    // The strip overlaps the art from 354 to 384 and would be hidden if the art were drawn later.
    screen->bringSubviewToFront(strip.get());

    EXPECT_EQ(albumArt->frame(), (Rect{0, 0, 320, 398}));
    EXPECT_EQ(strip->frame(), (Rect{0, 354, 320, 30}));
    EXPECT_EQ(controls->frame(), (Rect{0, 384, 320, 140}));

    // A playing track with its stored cover.
    const auto cover = tools::drawCover(5006, 560);
    ORVCachedImageController::cacheImage(cover, "single-5006");
    albumArt->setTrack(single(5006));
    // The overlay shows from creation until this call; left visible, it would darken the cover and
    // spoil the colour checks.
    albumArt->setIsLoading(false);
    controls->titleLabel()->setText("Copper Skies");
    controls->artistLabel()->setText("Mina Sol");
    // In seconds, matching the labels below: 3 x 60 + 34 = 214 and 60 + 23 = 83.
    strip->progressSlider()->setMaximumValue(214);
    strip->progressSlider()->setValue(83);
    strip->positionLabel()->setText("1:23");
    strip->durationLabel()->setText("3:34");

    const auto image = screen->snapshotImage(2.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 640);
    EXPECT_EQ(image->pixelHeight(), 1136);
    if (auto folder = testsupport::renderOutputFolder()) {
        image->writePNG(*folder / "now-playing.png");
    }
    // Takes points on the screen and reads the pixel at twice those coordinates, so half a point
    // is one pixel.
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };

    // The cover: its own pixels at its centre, a black border, the maze around it.
    const auto coverCentre = cover->pixelAt(280, 280);
    // The cover's top is at 59 and its side is 280, so its centre is at y = 59 + 140 = 199.
    EXPECT_TRUE(isNear(at(160, 199), coverCentre, 12));
    EXPECT_TRUE(isNear(at(20.25, 199), {0, 0, 0, 255}, 40)) << "the cover's border";
    const auto maze = ui::Image::imageNamed("pw_maze_black.png")->pixelAt(1, 1);
    EXPECT_TRUE(isNear(at(0.5, 0.5), maze, 4)) << "the patterned background";
    // The glow: half a point outside the cover's edge, lighter than the maze there.
    const auto tile = ui::Image::imageNamed("pw_maze_black.png");
    // Point (19.5, 199) is pixel (39, 398), just left of the cover's edge at pixel 40. The
    // remainders find the same place in the repeated tile, so the glow is compared with the maze
    // exactly where it lies.
    EXPECT_GT(at(19.5, 199).red, tile->pixelAt(39 % tile->pixelWidth(), 398 % tile->pixelHeight()).red + 15);

    // The strip: its image covers the red background; the slider's filled part is purple.
    const auto strip0 = at(100, 356);
    EXPECT_LT(strip0.red, 80) << "no red shows through";
    bool purple = false;
    // Half-point steps visit each pixel column along the strip's middle, 354 + 15, so the test
    // does not depend on exactly where the filled track begins.
    for (double x = 50; x < 100 && !purple; x += 0.5) {
        const auto p = at(x, 369);
        purple = isNear(p, {57, 22, 91, 255}, 16);
    }
    EXPECT_TRUE(purple) << "the filled track left of the thumb";

    // The controls: the panel's background, the title in the panel's text colour, the pause glyph.
    const auto panel = ui::Image::imageNamed("player-controls-bg.png");
    // Point (3, 514) is pixel (6, 1028); the panel starts at pixel 768, which leaves row 260 of
    // its image.
    EXPECT_TRUE(isNear(at(3, 384 + 130), panel->pixelAt(6, 260), 4));
    const auto title =
        testsupport::inkBounds(*image, at(3, 384 + 25), 40, testsupport::PixelBox{20, 788, 620, 848});
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->midX(), 320, 6) << "centred";
    const Rect pause = controls->pauseButton()->frame();
    // Button frames are relative to the panel, so 384 is added. Seven points left of the middle
    // lies on a bar of the glyph, not in the gap between the bars.
    EXPECT_GT(at(pause.midX() - 7, 384 + pause.midY()).red, 180) << "the pause glyph's bar";
    EXPECT_TRUE(controls->playButton()->isHidden());
    // Below the panel the screen's own background.
    EXPECT_TRUE(isNear(at(160, 560), {255, 255, 255, 255}, 0));
}

} // namespace
