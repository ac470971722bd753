/*
 * Plays scripted finger movements into a scroll view under a clock the tests advance, and checks
 * where the content ends up. The driver sends touches to the window, the scroll view turns them
 * into offsets, and the delegate log records the steps on the way. With a height of 400 and
 * content of 1000, offsets run from 0 to 600 unless a test changes the content or the inset.
 * Finger and offset have opposite signs: a finger going up makes the offset grow.
 */
#include "ui/ScrollView.h"
#include "support/UITestFixture.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ui::Point;
using ui::Rect;

// A delegate that keeps every offset it is told of.
struct ScrollLog : ui::ScrollViewDelegate {
    // The offset is read during the call, so the list keeps the path of the movement and not just
    // its end.
    void scrollViewDidScroll(ui::ScrollView& view) override { offsets.push_back(view.contentOffset()); }
    // Counted apart from the end of an animated offset, so a test can tell which of the two ways
    // of moving has finished.
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { ++endedDecelerating; }
    void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override { ++endedAnimation; }
    std::vector<Point> offsets;
    int endedDecelerating = 0;
    int endedAnimation = 0;
};

// A view in the content that writes the touch calls it gets.
class TouchLog : public ui::View {
  public:
    using View::View;
    void touchesBegan(const ui::TouchSet&, const ui::Event&) override { calls.push_back("began"); }
    void touchesEnded(const ui::TouchSet&, const ui::Event&) override { calls.push_back("ended"); }
    // Kept distinct from "ended", which separates a touch taken over by a drag from a completed
    // tap.
    void touchesCancelled(const ui::TouchSet&, const ui::Event&) override { calls.push_back("cancelled"); }
    std::vector<std::string> calls;
};

class ScrollViewTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        // Covers y from 100 to 500 in the window, so the touches at y 300 land in its middle.
        scroll = std::make_shared<ui::ScrollView>(Rect{0, 100, 320, 400});
        scroll->setContentSize({320, 1000});
        scroll->setDelegate(log);
        window->addSubview(scroll);
        // Made after the window, which it needs, and with the fixture's clock, so its timed moves
        // and the scroll view's steps share one time.
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    double y() const { return scroll->contentOffset().y; }
    // A drag of dy points (negative: the finger goes up) that rests before lifting, so nothing
    // moves on after it.
    void slowDrag(double dy) {
        driver->touchDown({160, 300});
        driver->moveTo({160, 300 + dy}, 0.125, 8);
        // The rest has to come before the lift: it lets the finger's speed die away, so that the
        // release starts no glide.
        driver->wait(0.25);
        driver->lift();
    }
    // 8 moves 1/64 s apart: exactly |dy| * 8 points per second.
    void flick(double dy) { driver->drag({160, 300}, {160, 300 + dy}, 0.125, 8); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
    std::unique_ptr<ui::TouchDriver> driver;
};

TEST_F(ScrollViewTest, ADragMovesTheContentWithTheFingerAndHalfAsFarPastAnEdge) {
    slowDrag(-200);
    EXPECT_EQ(y(), 200);
    EXPECT_EQ(scroll->bounds().origin, Point(0, 200)) << "the offset is the bounds' origin";
    ASSERT_FALSE(log->offsets.empty());
    EXPECT_EQ(log->offsets.back(), Point(0, 200));
    advance(1);
    EXPECT_EQ(y(), 200) << "a finger that rested before lifting throws nothing";

    scroll->setContentOffset({0, 0});
    // y 100 is the scroll view's own top edge; from there the finger pulls down with the content
    // already at offset 0.
    driver->touchDown({160, 100});
    driver->moveTo({160, 200}, 0.125, 8);
    EXPECT_EQ(y(), -50) << "100 points past the top edge show as 50";
    driver->moveTo({160, 150}, 0.125, 8);
    // The halving applies to the finger's present distance past the edge: 50 points left give 25.
    EXPECT_EQ(y(), -25);
    driver->wait(0.25);
    driver->lift();
    // Cleared after the lift, so the list holds the spring back alone and not the drag.
    log->offsets.clear();
    advance(2);
    EXPECT_EQ(y(), 0) << "springs back to the edge";
    ASSERT_GT(log->offsets.size(), 5u) << "stepped, the delegate told at each step";
    for (std::size_t i = 1; i < log->offsets.size(); ++i) {
        // Strictly rising offsets mean that the return neither overshoots nor reports the same
        // place twice.
        EXPECT_GT(log->offsets[i].y, log->offsets[i - 1].y);
    }
    // One for the whole test: the first drag rested before lifting and ended without a
    // deceleration, so the spring back is the one counted.
    EXPECT_EQ(log->endedDecelerating, 1);
}

TEST_F(ScrollViewTest, AReleaseDeceleratesByTheRatePerMillisecondInSixtyHertzSteps) {
    // The glide covers about 500 points from 125, which would run past the usual end at 600.
    // Content of 3000 moves the end to 2600 and keeps the edge out of the sums.
    scroll->setContentSize({320, 3000});
    flick(-125); // 1000 points per second up
    const double start = y();
    ASSERT_TRUE(scroll->isDecelerating());
    log->offsets.clear();
    advance(1.0 / 60);
    ASSERT_EQ(log->offsets.size(), 1u);
    // The speed is reduced before the step moves the content: 1000 falls to about 967 in one
    // sixtieth of a second, so the first step is about 16.1 points and not 16.7.
    const double v1 = 1000 * std::pow(0.998, 1000.0 / 60);
    EXPECT_NEAR(y() - start, v1 / 60, 1e-6);
    advance(1.0 / 60);
    EXPECT_NEAR(y() - start, (v1 + v1 * std::pow(0.998, 1000.0 / 60)) / 60, 1e-6);
    advance(5);
    EXPECT_FALSE(scroll->isDecelerating());
    // The whole glide comes close to v / (-ln 0.998 per ms), half a second's worth of speed (the
    // steps and the stop below the least speed take a little off).
    EXPECT_NEAR(y() - start, 1000 / (-std::log(0.998) * 1000), 15);
    EXPECT_EQ(log->endedDecelerating, 1);
}

TEST_F(ScrollViewTest, AFlickPastTheEndSettlesAtTheLastOffsetAndATouchStopsTheContent) {
    // Starts 100 short of the end, so the 250-point drag already crosses it; the excess of 150
    // shows as 75.
    scroll->setContentOffset({0, 500});
    flick(-250); // 2000 points per second toward the end at 600
    double furthest = 0;
    // Three seconds in single steps, because the furthest point is passed on the way and could not
    // be read from the final offset.
    for (int i = 0; i < 180; ++i) {
        advance(1.0 / 60);
        furthest = std::max(furthest, y());
    }
    EXPECT_GT(furthest, 600) << "it bounces past the edge";
    EXPECT_EQ(y(), 600) << "and settles at the last offset";
    EXPECT_EQ(scroll->maximumContentOffset(), Point(0, 600));

    scroll->setContentOffset({0, 100});
    flick(-125);
    // A tenth of a second leaves the glide still running, so the touch below has something to
    // stop.
    advance(0.1);
    ASSERT_TRUE(scroll->isDecelerating());
    driver->touchDown({160, 300});
    EXPECT_FALSE(scroll->isDecelerating());
    const double stopped = y();
    advance(0.5);
    EXPECT_EQ(y(), stopped);
    driver->lift();
    advance(0.5);
    EXPECT_EQ(y(), stopped) << "lifting without a drag leaves it there";
}

TEST_F(ScrollViewTest, TheInsetSetsTheRestingOffsetAndTheEdges) {
    scroll->setContentInset({100, 0, 0, 0});
    EXPECT_EQ(y(), -100) << "at rest the offset is minus the inset's top";
    EXPECT_EQ(scroll->minimumContentOffset(), Point(0, -100));
    slowDrag(60);
    // The finger pulls 60 past the edge at -100, and half of that shows: -100 - 30 = -130.
    EXPECT_EQ(y(), -130);
    advance(2);
    EXPECT_EQ(y(), -100);

    scroll->setBounces(false);
    slowDrag(60);
    EXPECT_EQ(y(), -100) << "without bouncing the content stops at the edge";
    scroll->setScrollEnabled(false);
    // With scrolling on, this drag would bring the offset to 100.
    slowDrag(-200);
    EXPECT_EQ(y(), -100) << "scrolling off";
    EXPECT_TRUE(scroll->scrollsToTop());
}

TEST_F(ScrollViewTest, TapsReachTheContentAndADragCancelsItsTouch) {
    // As tall as the content, so a touch inside the scroll view lands on it at any offset.
    auto leaf = std::make_shared<TouchLog>(Rect{0, 0, 320, 1000});
    scroll->addSubview(leaf);
    driver->tap({160, 300});
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "ended"}));
    leaf->calls.clear();
    flick(-100);
    // No "ended" follows: once the drag takes over, the content hears nothing of the lift.
    EXPECT_EQ(leaf->calls, (std::vector<std::string>{"began", "cancelled"}));
}

TEST_F(ScrollViewTest, AnAnimatedOffsetStepsToItsEnd) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(y(), 0) << "nothing moves before the first step";
    advance(0.15);
    // About half of a 0.3 s animation. The tolerance of 20 leaves room for the position moving in
    // steps.
    EXPECT_NEAR(y(), 150, 20);
    // 0.35 s in total, past the end, so the offset must be exactly 300 with no remainder from the
    // last step.
    advance(0.2);
    EXPECT_EQ(y(), 300);
    EXPECT_EQ(log->endedAnimation, 1);
    EXPECT_GE(log->offsets.size(), 17u) << "about 18 steps at 60 Hz";
}

} // namespace
