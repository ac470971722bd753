/*
 * Sets view properties inside animation blocks and compares two sets of values: the model, which
 * changes at once, and the presentation values, which follow as advance() moves the test's time.
 * Completions are caught in optionals, and runLoopTurn() delivers those due without time passing.
 * The cases cover curves, empty or immediate animations, one animation replacing another, delays
 * and a view destroyed on the way.
 */
#include "support/UITestFixture.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ui::AnimationOptions;
using ui::Rect;
using ui::View;

class AnimationTest : public testsupport::UITestFixture {
  protected:
    std::shared_ptr<View> view = std::make_shared<View>(Rect{0, 0, 100, 100});
};

TEST_F(AnimationTest, ModelChangesAtOnceAndTheDrawnValueFollowsOverTheDuration) {
    // The optional tells three states apart: empty while the completion has not run, then true or
    // false as it reports. EXPECT_FALSE(finished) therefore checks that it has not been called.
    std::optional<bool> finished;
    View::animateWithDuration(
        0.5, 0, AnimationOptions::curveLinear,
        [&] {
            view->setFrame({200, 0, 100, 100});
            view->setAlpha(0);
            view->setBackgroundColor(ui::Color::whiteColor());
        },
        [&](bool f) { finished = f; });
    EXPECT_EQ(view->frame().x(), 200) << "the model is set at once";
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->presentationFrame().x(), 0) << "the drawn value has not moved yet";
    advance(0.25);
    // Half of 0.5 s on a linear curve is half the way from 0 to 200.
    EXPECT_DOUBLE_EQ(view->presentationFrame().x(), 100);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.5);
    EXPECT_DOUBLE_EQ(view->presentationBackgroundColor().red(), 0.5) << "from black (clear) to white";
    EXPECT_FALSE(finished);
    advance(0.25);
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(view->presentationFrame(), view->frame());
    EXPECT_FALSE(view->isAnimating());
}

TEST_F(AnimationTest, TheDefaultCurveEasesInAndOut) {
    // The centre moves from (50, 50) to (150, 50), which takes the frame's x from 0 to 100.
    View::animateWithDuration(1.0, [&] { view->setCenter({150, 50}); });
    advance(0.1);
    const double early = view->presentationFrame().x();
    advance(0.4);
    EXPECT_NEAR(view->presentationFrame().x(), 50, 1e-6) << "half way at half time";
    EXPECT_GT(early, 0);
    // A linear curve would be at 10 after a tenth of the time, so less than that shows the slow
    // start.
    EXPECT_LT(early, 10) << "slow at the start";
}

TEST_F(AnimationTest, ZeroOrNegativeDurationsApplyAtOnceAndFinish) {
    for (double duration : {0.0, -1.0}) {
        std::optional<bool> finished;
        View::animateWithDuration(
            duration, [&] { view->setAlpha(0.3); }, [&](bool f) { finished = f; });
        EXPECT_EQ(view->presentationAlpha(), 0.3);
        EXPECT_FALSE(finished) << "the completion comes after the call has returned";
        runLoopTurn();
        EXPECT_EQ(finished, std::optional<bool>(true));
    }
}

TEST_F(AnimationTest, ABlockThatChangesNothingFinishesAtOnce) {
    std::optional<bool> finished;
    // Setting the frame to its present value starts no animation, so the completion comes without
    // the 0.25 s having to pass.
    View::animateWithDuration(
        0.25, [&] { view->setFrame(view->frame()); }, [&](bool f) { finished = f; });
    runLoopTurn();
    EXPECT_EQ(finished, std::optional<bool>(true));
}

TEST_F(AnimationTest, AnimationTakenOverFinishesUnfinishedAndTheNewOneStartsFromTheDrawnValue) {
    std::optional<bool> first, second;
    View::animateWithDuration(
        1.0, 0, AnimationOptions::curveLinear,
        [&] {
            view->setFrame({100, 0, 100, 100});
        },
        [&](bool f) { first = f; });
    // The drawn x is now 50 while the model says 100; the next animation must set out from 50.
    advance(0.5);
    View::animateWithDuration(
        1.0, 0, AnimationOptions::curveLinear,
        [&] {
            view->setFrame({0, 0, 100, 100});
        },
        [&](bool f) { second = f; });
    runLoopTurn();
    EXPECT_EQ(first, std::optional<bool>(false));
    advance(0.5);
    // Half of the second animation's 1 s has passed, so half of the 50 is left.
    EXPECT_DOUBLE_EQ(view->presentationFrame().x(), 25) << "from 50 back to 0";
    advance(0.5);
    EXPECT_EQ(second, std::optional<bool>(true));

    std::optional<bool> third;
    View::animateWithDuration(
        1.0, [&] { view->setAlpha(0); }, [&](bool f) { third = f; });
    advance(0.2);
    view->setAlpha(1); // set without animation: the drawn value jumps to the model
    EXPECT_EQ(view->presentationAlpha(), 1);
    runLoopTurn();
    EXPECT_EQ(third, std::optional<bool>(false));
}

TEST_F(AnimationTest, DelayHoldsTheOldValueAndAViewThatDiesStillCompletes) {
    std::optional<bool> finished;
    View::animateWithDuration(
        0.5, 1.0, AnimationOptions::curveLinear, [&] { view->setAlpha(0); }, [&](bool f) { finished = f; });
    // At 0.75 s the delay of 1 s still holds. At 1.25 s a quarter second of the 0.5 s has run,
    // which gives half the alpha.
    advance(0.75);
    EXPECT_EQ(view->presentationAlpha(), 1);
    advance(0.5);
    EXPECT_DOUBLE_EQ(view->presentationAlpha(), 0.5);
    // This drops the test's pointer to the view in the middle of the animation, due to end at 1.5
    // s. The completion must still come, and with true.
    view.reset();
    advance(1.0);
    EXPECT_EQ(finished, std::optional<bool>(true));
}

} // namespace
