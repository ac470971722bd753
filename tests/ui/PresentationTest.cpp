// Modal presentation: the slide up over the window, the presenting view leaving the window and
// coming back with its appearance calls, dismissal from the presenter, the presented controller or
// one inside it, and touches dropped while a slide runs.

#include "ControllerLog.h"
#include "support/UITestFixture.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/NavigationController.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Log;
using testsupport::LoggedController;
using ui::Rect;
using ui::ViewController;

// Tests begin with the presenter already on screen and an empty log, so the expected lists hold
// nothing from the setup. Controllers built with the log write to this one member, which puts
// calls from different controllers in a single order that a test can compare.
class PresentationTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        presenter = std::make_shared<LoggedController>("presenter", log);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        // Drops whatever the presenter logged while the window came up; without it the first
        // take() of a test would carry those entries too.
        log.clear();
    }
    // Hands over the entries and leaves the log empty, so a check covers just the calls since the
    // one before it, and an unexpected extra call makes the next comparison fail.
    Log take() { return std::exchange(log, {}); }

    // Declared ahead of the presenter because members are destroyed in reverse order: the log then
    // outlives the fixture's controller that was given it.
    Log log;
    std::shared_ptr<LoggedController> presenter;
    std::shared_ptr<ui::Window> window;
};

TEST_F(PresentationTest, APresentationSlidesUpOverTheWindowAndThePresenterLeavesIt) {
    auto shown = std::make_shared<LoggedController>("shown", log);
    int completions = 0;
    presenter->presentViewController(shown, true, [&] { ++completions; });
    // Both "will" calls arrive before presentViewController returns, the incoming controller's
    // first; no time has passed yet.
    EXPECT_EQ(take(), (Log{"shown willAppear", "presenter willDisappear"}));
    EXPECT_EQ(presenter->presentedViewController(), shown.get());
    EXPECT_EQ(shown->presentingViewController(), presenter.get());
    EXPECT_EQ(shown->view()->superview(), window.get());
    // The frame holds its final value from the start. What moves during the slide is
    // presentationFrame, read below.
    EXPECT_EQ(shown->view()->frame(), window->bounds());

    // Halfway through, any position strictly between 0 and 568 passes, so the check does not
    // depend on the easing curve.
    advance(ViewController::kPresentationDuration / 2);
    const double y = shown->view()->presentationFrame().y();
    EXPECT_GT(y, 0);
    EXPECT_LT(y, 568);
    EXPECT_EQ(presenter->view()->superview(), window.get()) << "still shown under the slide";
    EXPECT_EQ(completions, 0);

    // The extra millisecond takes the clock past the end of the slide, so rounding in the two
    // halves cannot leave it just short.
    advance(ViewController::kPresentationDuration / 2 + 0.001);
    runLoopTurn();
    EXPECT_EQ(take(), (Log{"shown didAppear", "presenter didDisappear"}));
    EXPECT_EQ(presenter->view()->superview(), nullptr);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());

    presenter->dismissViewControllerAnimated(true, [&] { ++completions; });
    EXPECT_EQ(take(), (Log{"presenter willAppear", "shown willDisappear"}));
    // The first subview is the rearmost one. The presenter's view has to be back there before the
    // slide down starts, or nothing would show behind the departing view.
    EXPECT_EQ(window->subviews().front(), presenter->view()) << "back where it was, under the presented view";
    advance(ViewController::kPresentationDuration + 0.001);
    runLoopTurn();
    EXPECT_EQ(take(), (Log{"presenter didAppear", "shown didDisappear"}));
    EXPECT_EQ(shown->view()->superview(), nullptr);
    // Both directions of the link are cleared at the end, which leaves the presenter free to
    // present again.
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_EQ(shown->presentingViewController(), nullptr);
    EXPECT_EQ(completions, 2);
}

TEST_F(PresentationTest, PresentingWhilePresentingDoesNothing) {
    auto first = std::make_shared<LoggedController>("first", log);
    auto second = std::make_shared<LoggedController>("second", log);
    bool secondCompleted = false;
    presenter->presentViewController(first, true);
    // Refused because the presenter already has a presented controller. The block given here must
    // be dropped, not run later.
    presenter->presentViewController(second, true, [&] { secondCompleted = true; });
    first->presentViewController(second, false); // from the presented one during its slide: nothing
    // A full second is longer than the slide, so a request that had been queued instead of refused
    // would have had time to show itself.
    advance(1);
    EXPECT_EQ(presenter->presentedViewController(), first.get());
    EXPECT_EQ(second->presentingViewController(), nullptr);
    // The refusal comes before the second controller's view is asked for, so a refused call does
    // not load it.
    EXPECT_FALSE(second->isViewLoaded());
    EXPECT_FALSE(secondCompleted);
}

TEST_F(PresentationTest, DismissalWorksFromThePresenterThePresentedOrOneInsideIt) {
    enum class From { presenter, presented, inside };
    // Passes share one presenter, and each must leave it in the window with nothing presented, or
    // the next presentation would be refused. The expected log is the same for the three callers.
    for (From from : {From::presenter, From::presented, From::inside}) {
        auto picker = std::make_shared<LoggedController>("picker", log);
        auto navigation = std::make_shared<ui::NavigationController>(picker);
        presenter->presentViewController(navigation, false);
        // Without animation no time needs to pass: one run loop turn is enough for the "did"
        // calls.
        runLoopTurn();
        EXPECT_EQ(take(), (Log{"picker willAppear", "presenter willDisappear", "picker didAppear",
                               "presenter didDisappear"}))
            << "the presented navigation controller passes its appearance on to its screen";
        // The casts give the branches one common type. The controller classes differ, and the
        // conditional operator could not otherwise yield a single reference.
        ViewController& caller = from == From::presenter   ? static_cast<ViewController&>(*presenter)
                                 : from == From::presented ? static_cast<ViewController&>(*navigation)
                                                           : static_cast<ViewController&>(*picker);
        int completions = 0;
        caller.dismissViewControllerAnimated(true, [&] { ++completions; });
        caller.dismissViewControllerAnimated(true, [&] { ++completions; }); // during the slide: once only
        advance(ViewController::kPresentationDuration + 0.001);
        runLoopTurn();
        // Two blocks were handed in, so a second dismissal that was not ignored would make this 2.
        EXPECT_EQ(completions, 1) << int(from);
        EXPECT_EQ(take(), (Log{"presenter willAppear", "picker willDisappear", "presenter didAppear",
                               "picker didDisappear"}))
            << int(from);
        EXPECT_EQ(presenter->view()->window(), window.get());
        EXPECT_EQ(navigation->view()->superview(), nullptr);
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
    }
}

TEST_F(PresentationTest, APresentationFromAScreenOnAStackIsMadeByTheRootOfItsParents) {
    auto screen = std::make_shared<LoggedController>("screen", log);
    auto stack = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(stack);
    // Throws away the calls caused by swapping the root controller.
    take();
    auto shown = std::make_shared<LoggedController>("shown", log);
    screen->presentViewController(shown, false);
    runLoopTurn();
    // The links are on the stack, although the screen was asked. The log still names the screen,
    // since the stack passes its appearance calls on.
    EXPECT_EQ(stack->presentedViewController(), shown.get());
    EXPECT_EQ(shown->presentingViewController(), stack.get());
    EXPECT_EQ(take(),
              (Log{"shown willAppear", "screen willDisappear", "shown didAppear", "screen didDisappear"}));
    EXPECT_EQ(stack->visibleViewController(), shown.get());
}

TEST_F(PresentationTest, TouchesDuringASlideAreDropped) {
    auto button = std::make_shared<ui::Control>(Rect{0, 0, 320, 568});
    int taps = 0;
    button->addAction([&](ui::Control&) { ++taps; }, ui::ControlEvents::touchUpInside);
    auto shown = std::make_shared<ViewController>();
    shown->view()->addSubview(button);
    ui::TouchDriver touches(*window, clock);

    presenter->presentViewController(shown, true);
    advance(0.3);
    // A low point is chosen because the view rises from the bottom. At an even speed its top would
    // be at 568 x 0.25 = 142 by now, so a tap let through would hit the button.
    touches.tap({160, 500}); // the slide runs until 0.4 s
    advance(0.2);
    EXPECT_EQ(taps, 0);
    touches.tap({160, 300});
    EXPECT_EQ(taps, 1);
    shown->dismissViewControllerAnimated(true);
    // Sent with no time advanced after the dismissal, so it falls at the start of the slide down;
    // the count stays at 1.
    touches.tap({160, 300});
    EXPECT_EQ(taps, 1);
    advance(1);
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
}

TEST_F(PresentationTest, ThePresentingViewReturnsToTheViewItLeft) {
    auto holder = std::make_shared<ui::View>(Rect{0, 0, 320, 568});
    auto marker = std::make_shared<ui::View>();
    window->addSubview(holder);
    auto host = std::make_shared<LoggedController>("host", log);
    holder->addSubview(marker);
    // Index 0 puts the host's view below the marker. If dismissal merely appended the view, it
    // would come back above the marker and the front() check would fail.
    holder->insertSubview(host->view(), 0);
    auto shown = std::make_shared<ViewController>();
    host->presentViewController(shown, false);
    runLoopTurn();
    EXPECT_EQ(host->view()->superview(), nullptr);
    host->dismissViewControllerAnimated(false);
    runLoopTurn();
    EXPECT_EQ(holder->subviews().front(), host->view());
    EXPECT_EQ(shown->view()->superview(), nullptr);
}

TEST_F(PresentationTest, WithoutAWindowThePresentationIsOnlyRecorded) {
    auto loose = std::make_shared<ViewController>();
    auto shown = std::make_shared<ViewController>();
    bool presented = false, dismissed = false;
    // Animation is asked for, yet the clock is not advanced in this test: with no window there is
    // no slide to wait for, and a run loop turn delivers the block.
    loose->presentViewController(shown, true, [&] { presented = true; });
    EXPECT_FALSE(presented) << "after the call returns";
    runLoopTurn();
    EXPECT_TRUE(presented);
    EXPECT_EQ(loose->presentedViewController(), shown.get());
    shown->dismissViewControllerAnimated(true, [&] { dismissed = true; });
    runLoopTurn();
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(loose->presentedViewController(), nullptr);
}

} // namespace
