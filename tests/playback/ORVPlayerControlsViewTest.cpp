/*
 * Checks the player's control panel: where its buttons and labels sit, how they are set up, how
 * the repeat button toggles and how a long title scrolls. Expected frames are worked out again
 * from the sizes of the loaded images, so most layout checks follow the artwork; a second fixture
 * swaps in pictures of chosen sizes to pin exact numbers and rounding. Button positions form a
 * chain, with pause placed first, previous and next measured from it, and repeat measured from
 * previous. Taps are driven through a window, and scrolling by advancing the fixture's clock.
 */
#include "playback/ORVPlayerControlsView.h"

#include "core/Platform.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using ui::R;
using ui::Rect;
using ui::Size;

// A missing image counts as zero by zero, so the frame arithmetic also works when there is no
// picture.
Size imageSize(const char* name) {
    const auto image = ui::Image::imageNamed(name);
    return image ? image->size() : Size{};
}

// The frames the panel's buttons take for a width and the current images.
struct ExpectedFrames {
    Rect pause, previous, next, repeat;
};

// The repeat picture is a parameter because the button's frame changes with the picture it
// currently shows.
ExpectedFrames expectedFrames(double W, const char* repeatImage = "repeat-disabled.png") {
    const Size p = imageSize("pause.png"), q = imageSize("previous-track.png"),
               n = imageSize("next-track.png"), r = imageSize(repeatImage);
    ExpectedFrames e;
    // The top 60 points belong to the labels, so the button is centred in the remaining 80 of the
    // panel's 140. The 60 is added after rounding.
    e.pause = {R((W - p.width) / 2), 60 + R((140 - 60 - p.height) / 2), p.width, p.height};
    e.previous = {e.pause.x() - q.width - 50, e.pause.y() + R((p.height - q.height) / 2), q.width, q.height};
    // Takes its y from the previous button instead of being centred by its own height, so the two
    // share a top edge even when their pictures differ in height.
    e.next = {e.pause.x() + p.width + 50, e.previous.y(), n.width, n.height};
    // Centred in the space between the panel's left edge and the previous button. Here the y is
    // rounded after the sum, whereas previous rounds only its offset from pause.
    e.repeat = {R((e.previous.x() - r.width) / 2), R(e.previous.y() + (q.height - r.height) / 2), r.width,
                r.height};
    return e;
}

class ORVPlayerControlsViewTest : public testsupport::UITestFixture {};

TEST_F(ORVPlayerControlsViewTest, BuildsItsSubviewsFromTheImageSizes) {
    // 301 is odd, so for some image widths the centring ends in a half and the rounding matters.
    for (double W : {320.0, 375.0, 301.0}) {
        auto panel = ORVPlayerControlsView::create({0, 568, W, 0});
        const ExpectedFrames e = expectedFrames(W);
        EXPECT_EQ(panel->pauseButton()->frame(), e.pause) << W;
        // Play and pause share one frame, taken from the pause picture, so swapping them does not
        // shift the control.
        EXPECT_EQ(panel->playButton()->frame(), e.pause) << W;
        EXPECT_EQ(panel->previousButton()->frame(), e.previous) << W;
        EXPECT_EQ(panel->nextButton()->frame(), e.next) << W;
        EXPECT_EQ(panel->repeatButton()->frame(), e.repeat) << W;
        EXPECT_EQ(panel->titleLabel()->frame(), (Rect{10, 10, W - 20, 30}));
        EXPECT_EQ(panel->artistLabel()->frame(), (Rect{10, 40, W - 20, 20}));

        // The background first, then title, artist, pause, play, previous, next and repeat.
        const auto& subviews = panel->subviews();
        // Fatal, since the checks below index into this list. The background must be first, or it
        // would be drawn over the labels and buttons.
        ASSERT_EQ(subviews.size(), 8u);
        const auto background = std::dynamic_pointer_cast<ui::ImageView>(subviews[0]);
        ASSERT_TRUE(background);
        EXPECT_EQ(background->frame(), (Rect{{0, 0}, imageSize("player-controls-bg.png")}));
        const std::vector<std::shared_ptr<ui::View>> order{
            panel->titleLabel(),     panel->artistLabel(), panel->pauseButton(), panel->playButton(),
            panel->previousButton(), panel->nextButton(),  panel->repeatButton()};
        for (std::size_t i = 0; i < order.size(); ++i) {
            EXPECT_EQ(subviews[i + 1], order[i]) << i;
        }
    }
}

TEST_F(ORVPlayerControlsViewTest, SetsUpTheTextsAndButtons) {
    auto panel = ORVPlayerControlsView::create({0, 0, 320, 0});
    const ui::Color C = ui::Color::rgb(107, 123, 151);
    EXPECT_EQ(panel->autoresizingMask(), ui::AutoresizingMask::flexibleWidth);

    const auto& title = *panel->titleLabel();
    EXPECT_EQ(title.textColor(), C);
    EXPECT_EQ(title.font(), ui::Font::boldSystemFontOfSize(22));
    EXPECT_EQ(title.textAlignment(), ui::TextAlignment::center);
    EXPECT_EQ(title.lineBreakMode(), ui::LineBreakMode::truncateTail);
    EXPECT_EQ(title.backgroundColor(), ui::Color::clearColor());
    EXPECT_TRUE(title.adjustsFontSizeToFitWidth());
    EXPECT_EQ(title.minimumScaleFactor(), 0.7);
    EXPECT_EQ(title.scrollType(), ui::ScrollType::continuous);
    EXPECT_EQ(title.scrollDuration(), 7.0);
    EXPECT_EQ(title.pauseInterval(), 5.0);
    EXPECT_EQ(title.gap(), 60);
    EXPECT_EQ(title.fadeLength(), 6);
    EXPECT_EQ(title.animationCurve(), ui::AnimationOptions::curveLinear);

    const auto& artist = *panel->artistLabel();
    EXPECT_EQ(artist.font(), ui::Font::systemFontOfSize(16));
    EXPECT_EQ(artist.textColor(), C);
    EXPECT_EQ(artist.textAlignment(), ui::TextAlignment::center);
    EXPECT_EQ(artist.backgroundColor(), ui::Color::clearColor());

    // Pause and play lie on the same spot, so just one of them is visible at the start.
    EXPECT_FALSE(panel->pauseButton()->isHidden());
    EXPECT_TRUE(panel->playButton()->isHidden());
    for (const auto& button : {panel->pauseButton(), panel->playButton(), panel->previousButton(),
                               panel->nextButton(), panel->repeatButton()}) {
        EXPECT_EQ(button->buttonType(), ui::ButtonType::custom);
    }
    for (const auto& button :
         {panel->pauseButton(), panel->playButton(), panel->previousButton(), panel->nextButton()}) {
        EXPECT_TRUE(button->showsTouchWhenHighlighted());
    }
    EXPECT_EQ(panel->playButton()->currentImage(), ui::Image::imageNamed("play.png"));
    EXPECT_EQ(panel->repeatButton()->currentImage(), ui::Image::imageNamed("repeat-disabled.png"));
    EXPECT_FALSE(panel->isRepeating());

    // Widening the panel leaves every subview where it is.
    std::map<const ui::View*, Rect> before;
    for (const auto& v : panel->subviews()) {
        before[v.get()] = v->frame();
    }
    // The buttons are placed for the width given at creation and are not moved when the panel
    // grows, so the panel has to be created with its final width.
    panel->setFrame({0, 0, 480, 140});
    for (const auto& v : panel->subviews()) {
        EXPECT_EQ(v->frame(), before[v.get()]);
    }
}

TEST_F(ORVPlayerControlsViewTest, SizeThatFitsTakesTheSuperviewsWidth) {
    auto panel = ORVPlayerControlsView::create({0, 0, 320, 0});
    // The proposed size is ignored: the height is fixed at 140 and the width comes from the
    // superview, which is absent here and so gives 0.
    EXPECT_EQ(panel->sizeThatFits({999, 999}), (Size{0, 140}));
    auto screen = std::make_shared<ui::View>(Rect{0, 0, 320, 568});
    screen->addSubview(panel);
    EXPECT_EQ(panel->sizeThatFits({}), (Size{320, 140}));
    panel->sizeToFit();
    EXPECT_EQ(panel->frame(), (Rect{0, 0, 320, 140}));
}

TEST_F(ORVPlayerControlsViewTest, EachTapOnRepeatFlipsItsImageAndCentresItAgain) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto panel = ORVPlayerControlsView::create({0, 0, 320, 0});
    panel->sizeToFit();
    // sizeToFit ran before the panel had a superview and so left it with no width; the full frame
    // is set here so that taps can land inside it.
    panel->setFrame({0, 384, 320, 140});
    window->addSubview(panel);
    // The player keeps its own flag through its own target on the same button.
    auto player = std::make_shared<bool>(false);
    // A second target for the same event as the panel's own. The panel's flag and this one stay in
    // step only if both handlers run exactly once per tap.
    panel->repeatButton()->addTarget(
        player, [player](ui::Control&) { *player = !*player; }, ui::ControlEvents::touchUpInside);
    ui::TouchDriver driver(*window, clock);

    const Rect previous = panel->previousButton()->frame();
    for (int tap = 1; tap <= 4; ++tap) {
        // Read before the tap, because the tap swaps the picture and moves the frame. The frame is
        // relative to the panel, hence the 384 added for window coordinates.
        const Rect before = panel->repeatButton()->frame();
        driver.tap({before.midX(), 384 + before.midY()});
        const bool on = tap % 2 == 1;
        EXPECT_EQ(panel->isRepeating(), on) << tap;
        EXPECT_EQ(*player, on) << "both flags flip together";
        const char* image = on ? "repeat-enabled.png" : "repeat-disabled.png";
        EXPECT_EQ(panel->repeatButton()->imageForState(ui::ControlState::normal),
                  ui::Image::imageNamed(image));
        EXPECT_EQ(panel->repeatButton()->frame(), expectedFrames(320, image).repeat) << tap;
        // Centred (to the rounding) on the same point left of the previous button.
        EXPECT_NEAR(panel->repeatButton()->frame().midX(), previous.x() / 2, 0.5);
        EXPECT_NEAR(panel->repeatButton()->frame().midY(), previous.midY(), 0.5);
    }
    EXPECT_NE(imageSize("repeat-enabled.png"), imageSize("repeat-disabled.png"))
        << "the two images differ in size, so the re-centring shows";
}

// Images of chosen sizes in a resource folder of the test's own.
class ORVPlayerControlsViewImageTest : public ORVPlayerControlsViewTest {
  protected:
    // The folder and scale are set after the base set-up. At scale 1 a picture of 45 x 45 pixels
    // also measures 45 x 45 points, so the sizes below can be used directly in the arithmetic.
    void SetUp() override {
        ORVPlayerControlsViewTest::SetUp();
        core::Platform::setResourceDirectory(folder.path());
        core::Platform::setScreenScale(1);
    }
    void image(const std::string& name, Size size) {
        ui::BitmapContext bitmap(size, 1);
        bitmap.context().fillRect({{0, 0}, size}, ui::Color::whiteColor());
        ASSERT_TRUE(bitmap.image()->writePNG(folder / name));
    }
    // A member, so it exists before SetUp hands its path to the platform.
    testsupport::TempDir folder;
};

TEST_F(ORVPlayerControlsViewImageTest, ATallerNextImageStillTakesThePreviousButtonsY) {
    image("player-controls-bg.png", {320, 140});
    image("pause.png", {45, 45});
    image("play.png", {60, 60});
    image("previous-track.png", {31, 20});
    // Twice the height of the previous picture. Centred by its own height, the button would sit at
    // 78 + R(2.5) = 81; the expected 91 shows that the previous button's y is used.
    image("next-track.png", {33, 40});
    image("repeat-disabled.png", {21, 15});
    image("repeat-enabled.png", {25, 19});

    auto panel = ORVPlayerControlsView::create({0, 0, 320, 0});
    // Halves round away from zero: R(137.5) = 138, R(17.5) = 18, R(12.5) = 13.
    EXPECT_EQ(panel->pauseButton()->frame(), (Rect{138, 78, 45, 45}));
    EXPECT_EQ(panel->playButton()->frame(), (Rect{138, 78, 45, 45})) << "the play image's size is not used";
    EXPECT_EQ(panel->previousButton()->frame(), (Rect{57, 91, 31, 20}));
    EXPECT_EQ(panel->nextButton()->frame(), (Rect{233, 91, 33, 40}));
    // x = R((57 - 21) / 2) = 18, y = R(91 + 2.5) = 94.
    EXPECT_EQ(panel->repeatButton()->frame(), (Rect{18, 94, 21, 15}));
    panel->repeatButtonTapped(*panel->repeatButton());
    // The enabled picture is 25 x 19, so x = R((57 - 25) / 2) = 16 and y = R(91 + 0.5) = 92.
    EXPECT_EQ(panel->repeatButton()->frame(), (Rect{16, 92, 25, 19}));
}

TEST_F(ORVPlayerControlsViewImageTest, MissingImagesLeaveEmptyButtons) {
    auto panel = ORVPlayerControlsView::create({0, 0, 320, 0});
    // With zero sizes only the fixed distances remain: x = 320 / 2 = 160 and y = 60 + 80 / 2 =
    // 100. Next is then 160 + 0 + 50 = 210.
    EXPECT_EQ(panel->pauseButton()->frame(), (Rect{160, 100, 0, 0}));
    EXPECT_EQ(panel->nextButton()->frame(), (Rect{210, 100, 0, 0}));
    panel->repeatButtonTapped(*panel->repeatButton());
    // The flag flips even though there is no picture to swap in.
    EXPECT_TRUE(panel->isRepeating());
}

TEST_F(ORVPlayerControlsViewTest, TheTitleScrollsOnlyWhenItDoesNotFit) {
    auto panel = ORVPlayerControlsView::create({0, 0, 320, 0});
    auto& title = *panel->titleLabel();
    title.setText("Orbit Outro");
    EXPECT_FALSE(title.isScrolling());
    // Nine seconds is well past the 5-second pause, so a title that did scroll would have moved by
    // now.
    advance(9);
    EXPECT_EQ(title.textOffset(), 0);

    title.setText("Pilot Season (feat. Nova Kane) - Harbor Money Remix");
    ASSERT_TRUE(title.isScrolling());
    // The label is allowed to shrink its text down to 0.7, but text that is too wide scrolls at
    // full size instead.
    EXPECT_EQ(title.displayedFont().pointSize(), 22) << "the title never shrinks";
    // One pass moves the text by its own width plus the 60-point gap, which brings the copy
    // following it to where the original began.
    const double distance = title.textWidth() + 60;
    advance(5);
    EXPECT_EQ(title.textOffset(), 0) << "still at the start after the 5-second pause";
    advance(7);
    // Seven of the 14 seconds of movement have passed, and the linear curve makes that exactly
    // half the distance. The offset is negative because the text moves left.
    EXPECT_NEAR(title.textOffset(), -distance / 2, 1e-6);
    advance(7);
    EXPECT_EQ(title.textOffset(), 0) << "after 14 seconds of movement the copy stands at the start";
    // Still inside the second 5-second pause; 4.5 seconds of movement would have given a clear
    // offset.
    advance(4.5);
    EXPECT_EQ(title.textOffset(), 0) << "and the next pass pauses again";
}

} // namespace
