// The now-playing bar on its own and in a real window: its subviews as made, the artist line
// switched on and off, the pressed background following a finger (dragged off, lifted inside and
// outside, taken away) with the control's action, and its screenshot at scale 1.

#include "shell/ORVNowPlayingBarView.h"

#include "core/Platform.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ui::Color;
using ui::Rect;

// The title's frame whenever the artist line shows. It ends at y 23, so it overlaps the artist
// label, which starts at y 22 as made and at y 21 after setHasArtist(true).
const Rect kTitleWithArtist{45, 1, 240, 22};

// The image is looked up by name on each call and compared by pointer, so the tests rely on a name
// giving the same shared image object both here and inside the bar.
std::shared_ptr<ui::Image> normalBackground() {
    return ui::Image::imageNamed(ORVNowPlayingBarView::kBackgroundImageName);
}
std::shared_ptr<ui::Image> pressedBackground() {
    return ui::Image::imageNamed(ORVNowPlayingBarView::kPressedBackgroundImageName);
}

class NowPlayingBarTest : public testsupport::UITestFixture {
  protected:
    // Made anew for each test and in no window, so these tests see the bar as its constructor and
    // setters leave it, with no touch involved.
    std::shared_ptr<ORVNowPlayingBarView> bar = std::make_shared<ORVNowPlayingBarView>(Rect{0, 64, 320, 40});
};

TEST_F(NowPlayingBarTest, IsMadeWithItsFourSubviewsInOrderOverARedBackground) {
    // An assertion, because the four lines below index the list and would read past its end if it
    // were shorter.
    ASSERT_EQ(bar->subviews().size(), 4u);
    EXPECT_EQ(bar->subviews()[0], bar->backgroundImageView());
    EXPECT_EQ(bar->subviews()[1], bar->coverImageView());
    EXPECT_EQ(bar->subviews()[2], bar->titleLabel());
    EXPECT_EQ(bar->subviews()[3], bar->artistLabel());
    EXPECT_EQ(bar->backgroundColor(), Color::redColor());

    EXPECT_EQ(bar->backgroundImageView()->frame(), (Rect{0, 0, 320, 40}));
    EXPECT_EQ(bar->backgroundImageView()->image(), normalBackground());
    // The comparison above would also pass with null on both sides; this makes sure that the image
    // was really found.
    ASSERT_NE(normalBackground(), nullptr);
    EXPECT_EQ(bar->coverImageView()->frame(), (Rect{5, 5, 30, 30}));
    EXPECT_EQ(bar->coverImageView()->image(), nullptr);
    EXPECT_EQ(bar->coverImageView()->contentMode(), ui::ContentMode::scaleToFill);

    const auto& title = *bar->titleLabel();
    EXPECT_EQ(title.frame(), kTitleWithArtist);
    EXPECT_EQ(title.font(), ui::Font::boldSystemFontOfSize(16));
    EXPECT_EQ(title.textColor(), Color::whiteColor());
    EXPECT_TRUE(title.backgroundColor().isClear());

    // The artist line shows at y 22 although no setHasArtist was sent.
    const auto& artist = *bar->artistLabel();
    EXPECT_EQ(artist.frame(), (Rect{45, 22, 240, 18}));
    EXPECT_FALSE(artist.isHidden());
    EXPECT_EQ(artist.font(), ui::Font::systemFontOfSize(14));
    EXPECT_EQ(artist.textColor(), Color::white(0.9));
    EXPECT_TRUE(artist.backgroundColor().isClear());
}

TEST_F(NowPlayingBarTest, ArtistLineFollowsTheLastSetHasArtist) {
    struct Case {
        std::vector<bool> calls;
        Rect title;
        Rect artist;
        bool artistHidden;
    };
    // Hiding the artist leaves its frame where the last call put it: {false} alone keeps the y 22
    // it was made with, while {true, false} keeps the y 21 that the first call set. The title's
    // frame depends on the last call alone.
    const Case cases[] = {
        {{true}, kTitleWithArtist, {45, 21, 240, 18}, false},
        {{false}, {45, 0, 240, 40}, {45, 22, 240, 18}, true},
        {{false, true}, kTitleWithArtist, {45, 21, 240, 18}, false},
        {{true, false}, {45, 0, 240, 40}, {45, 21, 240, 18}, true},
        {{true, true}, kTitleWithArtist, {45, 21, 240, 18}, false},
    };
    for (const auto& c : cases) {
        // Each case needs its own bar, since the artist's y depends on the calls made before.
        auto fresh = std::make_shared<ORVNowPlayingBarView>(Rect{0, 64, 320, 40});
        for (bool hasArtist : c.calls) {
            fresh->setHasArtist(hasArtist);
        }
        SCOPED_TRACE(::testing::Message() << "calls: " << c.calls.size() << ", last " << c.calls.back());
        EXPECT_EQ(fresh->titleLabel()->frame(), c.title);
        EXPECT_EQ(fresh->artistLabel()->frame(), c.artist);
        EXPECT_EQ(fresh->artistLabel()->isHidden(), c.artistHidden);
    }
}

TEST_F(NowPlayingBarTest, WithoutArtistTheTitleTakesTheBarsHeight) {
    // A height of 52 tells a title that takes the bar's own height from one with a fixed 40, which
    // the other tests could not tell apart.
    auto tall = std::make_shared<ORVNowPlayingBarView>(Rect{0, 0, 320, 52});
    tall->setHasArtist(false);
    EXPECT_EQ(tall->titleLabel()->frame(), (Rect{45, 0, 240, 52}));
}

class NowPlayingBarTouchTest : public NowPlayingBarTest {
  protected:
    void SetUp() override {
        NowPlayingBarTest::SetUp();
        window = std::make_shared<ui::Window>();
        window->addSubview(bar);
        window->makeKeyAndVisible();
        // Only touchUpInside is registered, so taps counts touches that end inside the bar and
        // stays 0 for those that end outside or are cancelled.
        bar->addTarget(
            owner, [this](ui::Control&) { ++taps; }, ui::ControlEvents::touchUpInside);
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }

    // Judged by the image on show, not by the control's highlighted flag, because the two part
    // ways once a finger is dragged off the bar.
    bool pressed() const { return bar->backgroundImageView()->image() == pressedBackground(); }
    bool normal() const { return bar->backgroundImageView()->image() == normalBackground(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    std::unique_ptr<ui::TouchDriver> driver;
    int taps = 0;
};

TEST_F(NowPlayingBarTouchTest, PressedFromTouchDownUntilTheTouchEndsInsideWithOneAction) {
    // Points are in the window, where the bar covers y 64 to 104, so this is its centre. The move
    // to (200, 90) below stays inside it.
    driver->touchDown({160, 84});
    EXPECT_TRUE(pressed());
    EXPECT_TRUE(bar->isHighlighted());
    driver->moveTo({200, 90}, 0.1, 4);
    EXPECT_TRUE(pressed());
    driver->lift();
    EXPECT_TRUE(normal());
    EXPECT_EQ(taps, 1);
}

TEST_F(NowPlayingBarTouchTest, ATouchDraggedOffStaysPressedAndEndingOutsideSendsNoAction) {
    driver->touchDown({160, 84});
    driver->moveTo({160, 400}, 0.2, 8); // far beyond the control's tracking slop
    // The highlight goes when the finger leaves, but the pressed background stays until the touch
    // itself ends.
    EXPECT_TRUE(pressed());
    EXPECT_FALSE(bar->isHighlighted());
    driver->lift();
    EXPECT_TRUE(normal());
    EXPECT_EQ(taps, 0);
}

TEST_F(NowPlayingBarTouchTest, ATouchTakenAwayRestoresTheNormalBackgroundWithoutAction) {
    driver->touchDown({160, 84});
    EXPECT_TRUE(pressed());
    driver->cancel();
    EXPECT_TRUE(normal());
    EXPECT_EQ(taps, 0);
}

TEST_F(NowPlayingBarTest, ScreenshotIsTheBarAtScaleOneHiddenOrEmptyAlike) {
    // At a screen scale of 2, an image taken at the screen's scale would be 640 x 80 pixels; the
    // check below wants 320 x 40 at scale 1.
    core::Platform::setScreenScale(2.0);
    auto check = [](const std::shared_ptr<ui::Image>& image) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), 320);
        EXPECT_EQ(image->pixelHeight(), 40);
        EXPECT_EQ(image->scale(), 1.0);
    };
    // Empty: the background image, with nothing on the cover or in the labels.
    auto empty = bar->screenshot();
    check(empty);
    // The named image is the 2x one on this screen: its pixel (2x, 2y) is the point (x, y).
    const auto background = normalBackground();
    ASSERT_EQ(background->scale(), 2.0);
    // x 300 lies right of both labels, which end at 285, and (20, 20) lies within the cover, so
    // the second check shows that a cover without an image lets the background through.
    EXPECT_TRUE(testsupport::isNear(empty->pixelAt(300, 20), background->pixelAt(600, 40), 8));
    EXPECT_TRUE(testsupport::isNear(empty->pixelAt(20, 20), background->pixelAt(40, 40), 8));

    // Filled: the cover's colour within (5, 5)-(35, 35), the title's white ink.
    ui::BitmapContext cover({30, 30}, 1.0);
    // A green of 0.8 becomes 0.8 x 255 = 204, the value looked for in the screenshot below.
    cairo_set_source_rgb(cover.context().cairo(), 0, 0.8, 0);
    cairo_paint(cover.context().cairo());
    bar->coverImageView()->setImage(cover.image());
    bar->titleLabel()->setText("Midnight Run");
    bar->artistLabel()->setText("Nova Reign");
    auto filled = bar->screenshot();
    check(filled);
    EXPECT_TRUE(testsupport::isNear(filled->pixelAt(20, 20), {0, 204, 0, 255}, 4));
    // Ink is measured against the background at x 300, beyond the labels. The box is the title's
    // frame, x 45 to 285 and y 1 to 23.
    EXPECT_TRUE(
        testsupport::inkBounds(*filled, filled->pixelAt(300, 10), 80, testsupport::PixelBox{45, 1, 285, 23})
            .has_value());

    // Hidden: still the bar's size; nothing of it is drawn.
    bar->setHidden(true);
    auto hidden = bar->screenshot();
    check(hidden);
    // The same pixel was the cover's opaque green a moment ago, so an alpha of 0 shows that the
    // hidden bar left the image clear.
    EXPECT_EQ(hidden->pixelAt(20, 20).alpha, 0);

    // The caller holds the only reference.
    std::weak_ptr<ui::Image> kept = filled;
    // If the bar kept the screenshot for itself, the image would outlive this reset and the weak
    // pointer would not expire.
    filled.reset();
    EXPECT_TRUE(kept.expired());
}

} // namespace
