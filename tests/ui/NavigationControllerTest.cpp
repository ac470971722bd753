// The navigation controller: its stack, the slides on the run loop's clock, the appearance calls
// and the delegate's, the bar with its items and back button, and where the screens lie.

#include "ui/NavigationController.h"
#include "ControllerLog.h"
#include "core/Platform.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/Application.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Log;
using testsupport::LoggedController;
using ui::NavigationController;
using ui::Rect;

// The controllers and the delegate write into one shared log, so a test can check the order of
// calls between them as well as within each. The log is declared before the delegate, which is
// constructed with it. The window comes last and is therefore destroyed first, while the log still
// exists for calls made as the screens go away.
class NavigationControllerTest : public testsupport::UITestFixture {
  protected:
    std::shared_ptr<LoggedController> make(const std::string& name) {
        return std::make_shared<LoggedController>(name, log);
    }
    // A navigation controller with a root, shown in a window, the log emptied.
    std::shared_ptr<NavigationController> showInWindow(const std::shared_ptr<ui::ViewController>& root) {
        // The delegate is set before the window shows the controller, so the first appearance is
        // reported to it too. Those calls are in the log on return, and a test reads or drops them
        // with take().
        auto navigation = std::make_shared<NavigationController>(root);
        navigation->setDelegate(delegate);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The layout runs here because a test may read frames right after this helper.
        window->layoutIfNeeded();
        return navigation;
    }
    // Reading and emptying are one step, so each expectation covers just the calls since the
    // previous take().
    Log take() { return std::exchange(log, {}); }

    Log log;
    std::shared_ptr<testsupport::LoggedNavigationDelegate> delegate =
        std::make_shared<testsupport::LoggedNavigationDelegate>(log);
    std::shared_ptr<ui::Window> window;
};

TEST_F(NavigationControllerTest, TheStackPushesPopsAndKeepsItsRoot) {
    auto root = make("root");
    auto a = make("a");
    auto b = make("b");
    // The stack is used without a window or an animation, so each change is complete when its call
    // returns.
    NavigationController navigation(root);
    EXPECT_EQ(navigation.topViewController(), root);
    EXPECT_EQ(root->navigationController(), &navigation);
    EXPECT_EQ(root->parentViewController(), &navigation);

    navigation.pushViewController(a, false);
    navigation.pushViewController(b, false);
    navigation.pushViewController(a, false); // already in the stack: nothing
    EXPECT_EQ(navigation.viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{root, a, b}));
    EXPECT_EQ(b->navigationController(), &navigation);

    // A pop returns the controller it removed. The test still holds it, so its links to the stack
    // can be checked after it has left.
    EXPECT_EQ(navigation.popViewControllerAnimated(false), b);
    EXPECT_EQ(b->navigationController(), nullptr) << "a popped controller belongs to no stack";
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(navigation.popViewControllerAnimated(false), a);
    EXPECT_EQ(navigation.popViewControllerAnimated(false), nullptr) << "the root stays";
    EXPECT_EQ(navigation.viewControllers().size(), 1u);

    // The null entry and the second b are dropped, which leaves {a, b}. The old root is not in the
    // new list and loses its link to the stack, so it can be pushed again below.
    navigation.setViewControllers({a, b, nullptr, b});
    EXPECT_EQ(navigation.viewControllers(), (std::vector<std::shared_ptr<ui::ViewController>>{a, b}));
    EXPECT_EQ(root->navigationController(), nullptr);
    navigation.pushViewController(root, false);
    const auto popped = navigation.popToRootViewControllerAnimated(false);
    // The popped controllers come in stack order, from the lowest to the former top, not in the
    // order of repeated single pops.
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ui::ViewController>>{b, root}));
    EXPECT_EQ(navigation.topViewController(), a);
    EXPECT_TRUE(navigation.popToRootViewControllerAnimated(false).empty());
}

TEST_F(NavigationControllerTest, APushSlidesOnTheClockWithTheAppearanceAndDelegateCallsInOrder) {
    auto root = make("root");
    auto next = make("next");
    auto navigation = showInWindow(root);
    EXPECT_EQ(take(), (Log{"root willAppear", "will-show root", "root didAppear", "did-show root"}))
        << "the root is shown when the controller first enters a window";

    navigation->pushViewController(next, true);
    // An animated push makes the "will" calls before it returns. The "did" calls wait for the end
    // of the slide.
    EXPECT_EQ(take(), (Log{"next willAppear", "root willDisappear", "will-show next"}));
    EXPECT_TRUE(navigation->isTransitioning());
    EXPECT_TRUE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    // Half the duration puts the slide between its ends: the new screen comes in from x = 320
    // towards 0, and neither value is reached yet.
    advance(NavigationController::kTransitionDuration / 2);
    const double x = next->view()->presentationFrame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 320);
    EXPECT_LT(root->view()->presentationFrame().x(), 0) << "the screen below moves aside";
    EXPECT_TRUE(log.empty());

    // The extra millisecond carries the clock past the end, so the finish does not depend on how
    // the two halves add up in floating point.
    advance(NavigationController::kTransitionDuration / 2 + 0.001);
    EXPECT_EQ(take(), (Log{"next didAppear", "root didDisappear", "did-show next"}));
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    // The covered screen's view leaves the hierarchy after the slide, though its controller stays
    // in the stack.
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_EQ(next->view()->superview(), navigation->contentView().get());
    EXPECT_EQ(next->view()->presentationFrame().x(), 0);

    // Without animation one call makes both the "will" and the "did" calls, in the same order as
    // the slide does.
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(take(), (Log{"root willAppear", "next willDisappear", "will-show root", "root didAppear",
                           "next didDisappear", "did-show root"}))
        << "at once: everything in the call";
}

TEST_F(NavigationControllerTest, TheDelegateHearsOnlyChangesOfTheTopAndAStackOutsideAWindowHasNoAppearances) {
    auto root = make("root");
    auto a = make("a");
    auto navigation = std::make_shared<NavigationController>(root);
    navigation->setDelegate(delegate);
    // Neither the controller nor its screens have appeared in a window, so no appearance calls are
    // due. The delegate still hears of the new top.
    navigation->pushViewController(a, false);
    EXPECT_EQ(take(), (Log{"will-show a", "did-show a"})) << "no view yet";
    // The call is made for its effect: it loads the controller's view, so the next pop runs with a
    // view but without a window.
    navigation->view();
    navigation->popViewControllerAnimated(true);
    EXPECT_EQ(take(), (Log{"will-show root", "did-show root"})) << "view loaded, in no window: at once";
    EXPECT_FALSE(navigation->isTransitioning());

    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    // The view is put into the window by hand, without a root view controller. Entering a window
    // brings the appearance calls, but the delegate was already told of this top and is not told
    // again.
    window->addSubview(navigation->view());
    EXPECT_EQ(take(), (Log{"root willAppear", "root didAppear"})) << "the top was shown before";
    // Leaving and entering again gives each appearance call once more, the disappearance first,
    // and again nothing from the delegate.
    navigation->view()->removeFromSuperview();
    window->addSubview(navigation->view());
    EXPECT_EQ(take(), (Log{"root willDisappear", "root didDisappear", "root willAppear", "root didAppear"}));

    // The new list has the same top, and popping to the root finds nothing above it, so asking for
    // an animation makes no difference.
    navigation->setViewControllers({root}, true);
    navigation->popToRootViewControllerAnimated(true);
    EXPECT_TRUE(take().empty()) << "the top stays the same";

    // The controller a goes in below the root. The stack changes but its top does not, and the top
    // decides about the calls.
    navigation->setViewControllers({a, root}, false);
    EXPECT_TRUE(take().empty()) << "the root stays on top: no calls";
}

TEST_F(NavigationControllerTest, AtWillShowTheStackHoldsAPushedScreenAndNoLongerAPoppedOne) {
    struct Recorder : ui::NavigationControllerDelegate {
        // The size is read during the call, which shows whether the stack was changed before the
        // delegate was told.
        void willShowViewController(NavigationController& navigation, ui::ViewController&, bool) override {
            sizes.push_back(navigation.viewControllers().size());
        }
        std::vector<std::size_t> sizes;
    };
    auto recorder = std::make_shared<Recorder>();
    auto navigation = std::make_shared<NavigationController>(make("root"));
    navigation->setDelegate(recorder);
    navigation->pushViewController(make("a"), true);
    navigation->pushViewController(make("b"), true);
    navigation->popViewControllerAnimated(true);
    navigation->popToRootViewControllerAnimated(true);
    // The two pushes show 2 and 3 with the new screen already counted. The pop shows 2 with the
    // old one gone, and popping to the root shows 1.
    EXPECT_EQ(recorder->sizes, (std::vector<std::size_t>{2, 3, 2, 1}));
}

TEST_F(NavigationControllerTest, APushDuringAPushCompletesTheRunningOneFirst) {
    auto root = make("root");
    auto a = make("a");
    auto b = make("b");
    auto navigation = showInWindow(root);
    take();
    navigation->pushViewController(a, true);
    // The test relies on 0.1 s being less than the slide's duration, so that the second push meets
    // a running one.
    advance(0.1);
    navigation->pushViewController(b, true);
    // The first slide's "did" calls come before the second push's "will" calls, so a has fully
    // appeared before it is told that it will disappear.
    EXPECT_EQ(take(),
              (Log{"a willAppear", "root willDisappear", "will-show a", "a didAppear", "root didDisappear",
                   "did-show a", "b willAppear", "a willDisappear", "will-show b"}));
    EXPECT_EQ(root->view()->superview(), nullptr);
    EXPECT_FALSE(root->view()->isAnimating()) << "the first slide stopped at its end";
    // The screen below moves aside by a third of the width, 320 / 3 to the left. The interrupted
    // slide jumps to that final place and does not stop halfway.
    EXPECT_EQ(root->view()->presentationFrame().x(), -320.0 / 3);
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(take(), (Log{"b didAppear", "a didDisappear", "did-show b"}));
    // A further turn of the run loop gives a completion left over from the first slide the chance
    // to run. An empty log shows that it finishes nothing twice.
    runLoopTurn();
    EXPECT_TRUE(take().empty()) << "the first slide's animation ends without a second finish";
    // Both covered screens have left the content view, including the one whose slide was cut
    // short.
    EXPECT_EQ(navigation->contentView()->subviews(), (std::vector<std::shared_ptr<ui::View>>{b->view()}));
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
}

TEST_F(NavigationControllerTest, TheBarAndTheTopScreenAreLaidOutByTranslucencyEdgesAndSystemVersion) {
    struct Case {
        const char* name;
        bool ios7;
        bool statusBarHidden;
        bool translucent;
        ui::RectEdge edges;
        // The bar's frame and the top screen's frame are written out for a window of 320 x 568. A
        // 44-point bar below a 20-point status bar ends at 64 and leaves 504. A bar at the top
        // edge ends at 44 and leaves 524. A screen that extends under a translucent bar keeps the
        // full height.
        Rect bar, screen;
    } cases[] = {
        {"translucent, all edges", true, false, true, ui::RectEdge::all, {0, 20, 320, 44}, {0, 0, 320, 568}},
        {"translucent, no edges", true, false, true, ui::RectEdge::none, {0, 20, 320, 44}, {0, 64, 320, 504}},
        {"translucent, bottom only",
         true,
         false,
         true,
         ui::RectEdge::bottom,
         {0, 20, 320, 44},
         {0, 64, 320, 504}},
        {"opaque", true, false, false, ui::RectEdge::all, {0, 20, 320, 44}, {0, 64, 320, 504}},
        {"status bar hidden", true, true, false, ui::RectEdge::all, {0, 0, 320, 44}, {0, 44, 320, 524}},
        {"before iOS 7", false, false, false, ui::RectEdge::all, {0, 0, 320, 44}, {0, 44, 320, 524}},
    };
    for (const auto& c : cases) {
        // The version is set before the controller is made, because the bar's default
        // translucency, checked below, follows it.
        core::Platform::setFoundationVersionNumber(c.ios7 ? 1047.2 : 993.0);
        // The status bar is application-wide state, so each case sets it, whatever the case before
        // has left.
        ui::Application::sharedApplication().setStatusBarHidden(c.statusBarHidden);
        auto root = make("root");
        root->setEdgesForExtendedLayout(c.edges);
        auto navigation = std::make_shared<NavigationController>(root);
        EXPECT_EQ(navigation->navigationBar()->isTranslucent(), c.ios7) << c.name << ": the default";
        // The default has been checked by now, so the case's own value can replace it before the
        // first layout.
        navigation->navigationBar()->setTranslucent(c.translucent);
        // Each case has a local window in place of the fixture's, so one case's controllers do not
        // carry over into the next.
        auto window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The frame was noted during the appearance call. It is compared before layoutIfNeeded, so
        // a later layout pass cannot be what made it right.
        EXPECT_EQ(root->frameAtWillAppear, c.screen) << c.name << ": sized before it appears";
        window->layoutIfNeeded();
        EXPECT_EQ(navigation->navigationBar()->frame(), c.bar) << c.name;
        EXPECT_EQ(root->view()->frame(), c.screen) << c.name;
    }
}

TEST_F(NavigationControllerTest, AChangeOfTranslucencySizesTheScreenAgainAtOnce) {
    auto root = make("root");
    auto navigation = showInWindow(root);
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 568));
    navigation->navigationBar()->setTranslucent(false);
    // No layout is asked for between the setter and this check, so the change has to size the
    // screen itself. An opaque bar pushes the screen down to 64.
    EXPECT_EQ(root->view()->frame(), Rect(0, 64, 320, 504));
    navigation->setNavigationBarHidden(true);
    // With the bar hidden the screen gets the whole height back, even though the bar is still set
    // to opaque.
    EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 568));
}

TEST_F(NavigationControllerTest, TheDefaultViewHasTheApplicationFrameUntilAContainerSizesIt) {
    ui::ViewController plain;
    // The application frame leaves out the status bar: it starts at 20 and is 568 - 20 = 548 high.
    EXPECT_EQ(plain.view()->frame(), Rect(0, 20, 320, 548));
    ui::Application::sharedApplication().setStatusBarHidden(true);
    // A second controller is needed because the first one's view is already made. The frame is
    // chosen when the view is first asked for.
    ui::ViewController full;
    EXPECT_EQ(full.view()->frame(), Rect(0, 0, 320, 568));
}

TEST_F(NavigationControllerTest, TheBarShowsTheTopItemWithItsBackButtonAndRightItem) {
    auto root = make("Mixtapes");
    auto middle = make("Middle");
    auto top = make("Top");
    auto navigation = showInWindow(root);
    // The reference stays valid as long as the navigation controller does, since the same bar
    // serves the whole stack.
    auto& bar = *navigation->navigationBar();
    EXPECT_EQ(bar.titleLabel()->text(), "Mixtapes");
    EXPECT_EQ(bar.backButton(), nullptr) << "the root has no back button";

    navigation->pushViewController(middle, false);
    ASSERT_NE(bar.backButton(), nullptr);
    EXPECT_EQ(bar.backButton()->title(), "Mixtapes") << "the item below's title";
    // The back button takes its title from the item below the top: its back item first, then its
    // own title, then the word "Back". The changes here are made while the button is showing, and
    // the bar follows each one without a new push.
    root->navigationItem()->setBackBarButtonItem(
        ui::BarButtonItem::withTitle("Library", ui::BarButtonItemStyle::plain, {}, {}));
    EXPECT_EQ(bar.backButton()->title(), "Library") << "the item below's back item";
    navigation->pushViewController(top, false);
    // Middle is now the item below the top. It has no back item, and an empty title counts as
    // none.
    middle->navigationItem()->setTitle("");
    EXPECT_EQ(bar.backButton()->title(), "Back") << "neither title nor back item";

    int taps = 0;
    auto item = ui::BarButtonItem::withTitle("Edit", ui::BarButtonItemStyle::bordered, {},
                                             [&](ui::BarButtonItem&) { ++taps; });
    top->navigationItem()->setRightBarButtonItem(item, true);
    // A tenth of a second is partway through the fade. The next step brings the total to 0.4 s,
    // when it must be over.
    advance(0.1);
    EXPECT_LT(bar.rightButton()->presentationAlpha(), 1) << "an animated setter fades the item in";
    advance(0.3);
    EXPECT_EQ(bar.rightButton()->presentationAlpha(), 1);
    top->setTitle("Renamed");
    EXPECT_EQ(bar.titleLabel()->text(), "Renamed");
    // The frames read below are current only after this layout, since the new item and title
    // changed what the bar holds.
    window->layoutIfNeeded();
    ASSERT_NE(bar.rightButton(), nullptr);
    const Rect right = bar.rightButton()->frame();
    // The button's frame extends past the edge margin by its padding, so its content and not its
    // frame lines up with the margin.
    EXPECT_EQ(right.maxX(), 320 - ui::NavigationBar::kEdgeMargin + ui::BarButton::kPadding);
    EXPECT_GT(bar.titleLabel()->frame().x(), bar.backButton()->frame().maxX());

    ui::TouchDriver touches(*window, clock);
    // The button's frame is in the bar's coordinates, while the driver takes window coordinates.
    // The bar starts at y 20, hence the added 20.
    touches.tap({right.midX(), 20 + right.midY()});
    EXPECT_EQ(taps, 1);

    top->navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withTitle("Menu", ui::BarButtonItemStyle::plain, {}, {}));
    EXPECT_EQ(bar.backButton(), nullptr) << "a left item takes the back button's place";
    // With the left item gone, the flag alone has to keep the back button away, so the two reasons
    // for hiding it are tested separately.
    top->navigationItem()->setLeftBarButtonItem(nullptr);
    top->navigationItem()->setHidesBackButton(true);
    EXPECT_EQ(bar.backButton(), nullptr);
    top->navigationItem()->setHidesBackButton(false);
    ASSERT_NE(bar.backButton(), nullptr);

    window->layoutIfNeeded();
    const Rect back = bar.backButton()->frame();
    // The earlier pushes have filled the log. It is emptied here so that the last check shows the
    // calls of the pop alone.
    take();
    touches.tap({back.midX(), 20 + back.midY()});
    EXPECT_EQ(navigation->topViewController(), middle) << "the back button pops, animated";
    EXPECT_TRUE(navigation->isTransitioning());
    // The second tap hits the same spot during the slide. If it counted, it would pop Middle too
    // and leave the root on top.
    touches.tap({back.midX(), 20 + back.midY()});
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(navigation->topViewController(), middle) << "a tap during the slide is dropped";
    EXPECT_EQ(take(), (Log{"Middle willAppear", "Top willDisappear", "will-show Middle", "Middle didAppear",
                           "Top didDisappear", "did-show Middle"}));
}

TEST_F(NavigationControllerTest, ViewsAddedToTheControllersViewStayAboveTheBarAndEveryLaterScreen) {
    auto navigation = showInWindow(make("root"));
    auto overlay = std::make_shared<ui::View>(Rect{0, 64, 320, 40});
    // The overlay is added straight to the controller's view, next to its content view and bar,
    // not to one of the screens.
    navigation->view()->addSubview(overlay);
    navigation->pushViewController(make("a"), false);
    // One push is immediate and one animated, so both ways of bringing in a screen are checked for
    // their effect on the order. One second is enough for the slide to finish.
    navigation->pushViewController(make("b"), true);
    advance(1);
    const auto& subviews = navigation->view()->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    // Later subviews are drawn above earlier ones, so this order puts the bar over the screens and
    // the overlay over both.
    EXPECT_EQ(subviews[0], navigation->contentView());
    EXPECT_EQ(subviews[1], navigation->navigationBar());
    EXPECT_EQ(subviews[2], overlay);
}

TEST_F(NavigationControllerTest, AScreenForwardingItsLayoutPassToTheControllerStartsNoNewPass) {
    struct Forwarding : ui::ViewController {
        void viewDidLayoutSubviews() override {
            ++passes;
            if (auto* navigation = navigationController()) {
                // The screen passes its layout call on to the controller and also marks the
                // controller's view for layout, all from within a running pass. If each pass led
                // to another, the count would grow with every turn of the run loop.
                navigation->viewDidLayoutSubviews();
                navigation->view()->setNeedsLayout();
            }
        }
        int passes = 0;
    };
    auto screen = std::make_shared<Forwarding>();
    auto navigation = showInWindow(screen);
    screen->view()->setNeedsLayout();
    for (int i = 0; i < 5; ++i) {
        runLoopTurn();
    }
    // Five turns follow the first layout. A pass that kept starting new ones would go beyond
    // three, while the bound leaves room for the passes made when the window was shown.
    EXPECT_LE(screen->passes, 3);
    EXPECT_EQ(screen->view()->frame(), Rect(0, 0, 320, 568));
}

TEST_F(NavigationControllerTest, AControllerMayBeItsOwnDelegateWithoutKeepingItselfAlive) {
    struct Own : NavigationController, ui::NavigationControllerDelegate {
        using NavigationController::NavigationController;
        void willShowViewController(NavigationController&, ui::ViewController&, bool) override { ++shows; }
        int shows = 0;
    };
    auto own = std::make_shared<Own>(make("root"));
    // The object is handed to itself as its delegate. An owning reference would form a cycle, and
    // the weak pointer below would not expire after the reset.
    own->setDelegate(own);
    own->pushViewController(make("a"), false);
    EXPECT_EQ(own->shows, 1);
    std::weak_ptr<Own> watch = own;
    own.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(NavigationControllerTest, AControllerGoneDuringASlideLeavesTouchesOn) {
    {
        // This local reference keeps the controller alive after the window is gone, so its end can
        // be placed exactly at the closing brace.
        auto navigation = showInWindow(make("root"));
        navigation->pushViewController(make("a"), true);
        auto shown = std::make_shared<ui::ViewController>();
        // The presentation starts while the push is still sliding, so two transitions are
        // unfinished when the controller goes away.
        navigation->presentViewController(shown, true);
        window->setRootViewController(nullptr);
        window.reset();
        // Giving up the window does not end the slide, so touches are still ignored here. The
        // destruction of the controller has to turn them on again.
        EXPECT_TRUE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    }
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    // Time moves past the end of both animations, so whatever they still have scheduled runs
    // without the controller.
    advance(1);
}

TEST_F(NavigationControllerTest, RendersTheBarWithTitleBackButtonAndRightItem) {
    auto root = make("Mixtapes");
    auto top = make("Now Playing");
    top->view()->setBackgroundColor(ui::Color::whiteColor());
    // The item is set before the push, so the bar has to pick it up when this controller becomes
    // the top.
    top->navigationItem()->setRightBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::action, {}, {}));
    auto navigation = showInWindow(root);
    // The window gets a white background so that the translucent bar has a known colour behind it.
    // The expected grey depends on that.
    window->setBackgroundColor(ui::Color::whiteColor());
    navigation->pushViewController(top, false);
    const auto shot = window->snapshotImage(2.0);
    // The window of 320 x 568 points gives twice as many pixels each way at scale 2. The bar, 20
    // to 64 points, lies in rows 40 to 128.
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    // The picture is written only if an output folder is given. The checks below work on the
    // snapshot in memory and do not need the file.
    if (auto folder = testsupport::renderOutputFolder()) {
        shot->writePNG(*folder / "navigation-stack.png");
    }
    const ui::Image::Pixel barGrey{247, 247, 247, 255};
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 50), barGrey, 6))
        << "the bar, between title and buttons";
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 400), {255, 255, 255, 255}, 2)) << "the screen below";
    // The search box covers the middle of the bar, x from 200 to 440, so the buttons at both ends
    // stay out of the title's measure.
    const auto title = testsupport::inkBounds(*shot, barGrey, 60, testsupport::PixelBox{200, 40, 440, 128});
    ASSERT_TRUE(title.has_value());
    EXPECT_NEAR(title->midX(), 320, 8) << "the title is centred";
    const ui::Image::Pixel blue{0, 122, 255, 255};
    // The box ends at row 124, four pixels above the bar's lower edge, which keeps the hairline
    // out of the button's bounds.
    const auto back = testsupport::inkBounds(*shot, barGrey, 60, testsupport::PixelBox{0, 40, 200, 124});
    ASSERT_TRUE(back.has_value());
    // The margin is in points and the picture in pixels, hence the factor of 2.
    EXPECT_NEAR(back->x0, 2 * ui::NavigationBar::kEdgeMargin, 4) << "the back chevron at the left margin";
    int bluePixels = 0;
    for (int x = back->x0; x < back->x1; ++x) {
        // The count runs along the middle row of the button. The wide tolerance of 40 also accepts
        // glyph edges that are slightly mixed with the grey.
        bluePixels += testsupport::isNear(shot->pixelAt(x, static_cast<int>(back->midY())), blue, 40) ? 1 : 0;
    }
    EXPECT_GT(bluePixels, 8) << "the back button in the tint colour";
    const auto action = testsupport::inkBounds(*shot, barGrey, 60, testsupport::PixelBox{540, 40, 640, 124});
    ASSERT_TRUE(action.has_value()) << "the action item at the right";
    // The right edge mirrors the left one: 640 pixels less the margin at scale 2.
    EXPECT_NEAR(action->x1, 640 - 2 * ui::NavigationBar::kEdgeMargin, 4);
    // Row 127 is the last pixel row of the bar, since 64 points at scale 2 end at 128.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(320, 127), {178, 178, 178, 255}, 24)) << "the hairline";
}

} // namespace
