/*
 * Checks the strip that shows a track's position and duration on either side of a slider. The
 * first test looks at a new strip's texts, colours and order of subviews, the second at the frames
 * that layout gives them. Layout is reached in two ways: by a turn of the run loop after creation,
 * and by asking for it directly after a resize.
 */
#include "playback/ORVPlayerProgressView.h"

#include "support/UITestFixture.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

namespace {

using ui::Rect;

class ORVPlayerProgressViewTest : public testsupport::UITestFixture {};

TEST_F(ORVPlayerProgressViewTest, ANewStripShowsZeroTimesBesideTheSlider) {
    auto strip = ORVPlayerProgressView::create({0, 354, 320, 30});
    for (const auto& label : {strip->positionLabel(), strip->durationLabel()}) {
        EXPECT_EQ(label->text(), "0:00");
        EXPECT_EQ(label->textColor(), ui::Color::rgb(114, 114, 114));
        EXPECT_EQ(label->font(), ui::Font::boldSystemFontOfSize(12));
        EXPECT_EQ(label->textAlignment(), ui::TextAlignment::center);
        EXPECT_EQ(label->backgroundColor(), ui::Color::clearColor());
    }
    EXPECT_EQ(strip->progressSlider()->minimumTrackTintColor(), ui::Color::rgb(57, 22, 91));

    const auto& subviews = strip->subviews();
    ASSERT_EQ(subviews.size(), 4u);
    const auto background = std::dynamic_pointer_cast<ui::ImageView>(subviews[0]);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->image(), ui::Image::imageNamed("seek-background.png"));
    EXPECT_EQ(background->frame(), (Rect{{0, 0}, background->image()->size()}));
    EXPECT_EQ(subviews[1], strip->positionLabel());
    EXPECT_EQ(subviews[2], strip->progressSlider());
    EXPECT_EQ(subviews[3], strip->durationLabel());
}

TEST_F(ORVPlayerProgressViewTest, LayoutStretchesTheSliderBetweenTheLabels) {
    // The labels keep 40 by 30 at the edges and the slider takes the rest: 480 - 2 * 40 = 400. The
    // slider is centred vertically, (44 - 30) / 2 = 7, and a half is rounded up, so height 31
    // gives 1.
    struct Case {
        ui::Size size;
        Rect position, slider, duration;
    } cases[] = {
        {{320, 30}, {0, 0, 40, 30}, {40, 0, 240, 30}, {280, 0, 40, 30}},
        {{480, 44}, {0, 0, 40, 30}, {40, 7, 400, 30}, {440, 0, 40, 30}},
        {{200, 31}, {0, 0, 40, 30}, {40, 1, 120, 30}, {160, 0, 40, 30}},
    };
    for (const auto& c : cases) {
        auto strip = ORVPlayerProgressView::create({{0, 0}, c.size});
        runLoopTurn();
        EXPECT_EQ(strip->positionLabel()->frame(), c.position) << c.size;
        EXPECT_EQ(strip->progressSlider()->frame(), c.slider) << c.size;
        EXPECT_EQ(strip->durationLabel()->frame(), c.duration) << c.size;
    }

    // A later change of size lays the strip out again.
    auto strip = ORVPlayerProgressView::create({0, 0, 320, 30});
    // Laid out once at width 320 first, so the frames below can only come from the resize: the
    // right label moves to 400 - 40 = 360 and the slider grows to 320.
    strip->layoutIfNeeded();
    strip->setFrame({0, 0, 400, 30});
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->durationLabel()->frame(), (Rect{360, 0, 40, 30}));
    EXPECT_EQ(strip->progressSlider()->frame(), (Rect{40, 0, 320, 30}));
}

} // namespace
