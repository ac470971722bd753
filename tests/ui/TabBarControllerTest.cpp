// The tab bar controller: the selected child above the bar, taps on items, stacks kept per tab,
// the bar hidden under a pushed screen that asks for it, and the bar's drawing.

#include "ui/TabBarController.h"
#include "ControllerLog.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/TabBar.h"
#include "ui/TabBarItem.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

namespace {

using testsupport::Log;
using testsupport::LoggedController;
using ui::NavigationController;
using ui::Rect;

// A filled disc, as tab images are: only its alpha counts.
std::shared_ptr<ui::Image> discImage() {
    // The bitmap is 30 by 30 points, so a centre of 15 and a radius of 12 leave a margin of 3
    // points, and the middle pixel of the image is well inside the disc.
    ui::BitmapContext bitmap({30, 30}, 2.0);
    cairo_t* cr = bitmap.context().cairo();
    // The angles are in radians, and 6.2832 is just over a full turn, so the outline closes.
    cairo_arc(cr, 15, 15, 12, 0, 6.2832);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
    return bitmap.image();
}

// Shows a two-tab controller in a visible window, each tab a navigation stack over a logging
// controller. Both tabs write to one log, so a test can check the order of events across the two,
// not just within one.
class TabBarControllerTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        library = std::make_shared<LoggedController>("Mixtapes", log);
        downloads = std::make_shared<LoggedController>("Downloads", log);
        library->tabBarItem()->setImage(discImage());
        downloads->tabBarItem()->setImage(discImage());
        libraryStack = std::make_shared<NavigationController>(library);
        downloadsStack = std::make_shared<NavigationController>(downloads);
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({libraryStack, downloadsStack}, false);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        // Lays everything out at once, so a test can compare frames straight away without
        // advancing the clock.
        window->layoutIfNeeded();
    }
    // Hands over the events logged so far and leaves the log empty, so each expectation covers
    // only what happened since the last call.
    Log take() { return std::exchange(log, {}); }

    // Declared before the controllers that write into it: members are destroyed in reverse order,
    // so the log outlives them.
    Log log;
    std::shared_ptr<LoggedController> library, downloads;
    std::shared_ptr<NavigationController> libraryStack, downloadsStack;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::Window> window;
};

TEST_F(TabBarControllerTest, TheSelectedControllerLiesAboveTheBarAndATapSwitchesKeepingEachStack) {
    EXPECT_EQ(tabs->selectedIndex(), 0);
    // The window is 568 points high and the bar takes the lowest 49, so it starts at 568 - 49 =
    // 519, which is also the height left to the selected child.
    EXPECT_EQ(tabs->tabBar()->frame(), Rect(0, 519, 320, 49));
    EXPECT_EQ(libraryStack->view()->frame(), Rect(0, 0, 320, 519));
    EXPECT_EQ(libraryStack->view()->superview(), tabs->view().get());
    EXPECT_EQ(tabs->tabBar()->items().size(), 2u);
    EXPECT_EQ(tabs->tabBar()->items()[1]->title(), "Downloads") << "titled with the controller's title";
    EXPECT_EQ(library->tabBarController(), tabs.get());
    // Only the selected tab's controller has appeared; the one in the other tab logs nothing until
    // its tab is chosen.
    EXPECT_EQ(take(), (Log{"Mixtapes willAppear", "Mixtapes didAppear"}));

    auto pushed = std::make_shared<LoggedController>("Mixtape", log);
    libraryStack->pushViewController(pushed, false);
    // Throws away the events of the push, so the next check sees only those of the tab switch.
    take();
    ui::TouchDriver touches(*window, clock);
    // Two items share 320 points, 160 each: x 240 is the middle of the second and x 80 of the
    // first, and y 540 lies inside the bar.
    touches.tap({240, 540});
    EXPECT_EQ(tabs->selectedViewController(), downloadsStack.get());
    // The view of the tab that was left is taken out of the hierarchy, not just hidden or covered.
    EXPECT_EQ(libraryStack->view()->superview(), nullptr);
    EXPECT_EQ(downloadsStack->view()->frame(), Rect(0, 0, 320, 519));
    // The two controllers' events interleave: both "will" calls come before both "did" calls, and
    // the incoming controller goes first each time.
    EXPECT_EQ(take(), (Log{"Downloads willAppear", "Mixtape willDisappear", "Downloads didAppear",
                           "Mixtape didDisappear"}));
    touches.tap({240, 540});
    EXPECT_TRUE(take().empty()) << "the selected item again: nothing";
    touches.tap({80, 540});
    EXPECT_EQ(libraryStack->topViewController(), pushed) << "the tab kept its stack";
    EXPECT_EQ(take(), (Log{"Mixtape willAppear", "Downloads willDisappear", "Mixtape didAppear",
                           "Downloads didDisappear"}));

    // The selected stack is the one dropped here, so index 0 must now mean the remaining stack,
    // with its view put in place.
    tabs->setViewControllers({downloadsStack}, false);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_EQ(libraryStack->parentViewController(), nullptr);
    EXPECT_EQ(downloadsStack->view()->superview(), tabs->view().get());
}

TEST_F(TabBarControllerTest, APushedScreenThatHidesTheBarGetsTheFullHeightAndTheBarComesBackOnThePop) {
    // With an opaque navigation bar the content starts below it at y 64, so the heights checked
    // here are 568 - 64 = 504 without the tab bar and 519 - 64 = 455 with it.
    libraryStack->navigationBar()->setTranslucent(false);
    auto player = std::make_shared<LoggedController>("Now Playing", log);
    player->setHidesBottomBarWhenPushed(true);
    libraryStack->pushViewController(player, true);
    // The stack has its final height as soon as the push starts, so the new screen is never laid
    // out at the shorter one.
    EXPECT_EQ(libraryStack->view()->frame(), Rect(0, 0, 320, 568));
    EXPECT_EQ(player->frameAtWillAppear, Rect(0, 64, 320, 504)) << "the full height below the bar";
    advance(NavigationController::kTransitionDuration / 2);
    EXPECT_FALSE(tabs->tabBar()->isHidden()) << "the bar leaves with the screen below";
    EXPECT_LT(tabs->tabBar()->presentationFrame().x(), 0);
    // Half a duration has already passed, so a whole one more runs safely beyond the end of the
    // transition.
    advance(NavigationController::kTransitionDuration);
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_TRUE(tabs->tabBar()->isHidden());

    auto deeper = std::make_shared<LoggedController>("Deeper", log);
    // This screen does not ask for a hidden bar itself; the request of the player beneath it in
    // the stack still counts.
    libraryStack->pushViewController(deeper, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden()) << "a screen above still asks for it";
    libraryStack->popViewControllerAnimated(false);

    libraryStack->popViewControllerAnimated(true);
    // As on the push, the model frame changes at once, while the bar's presentation frame is still
    // on its way.
    EXPECT_EQ(libraryStack->view()->frame(), Rect(0, 0, 320, 519));
    EXPECT_EQ(library->frameAtWillAppear, Rect(0, 64, 320, 455));
    advance(NavigationController::kTransitionDuration / 2);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    EXPECT_LT(tabs->tabBar()->presentationFrame().x(), 0) << "the bar comes back with the screen below";
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(tabs->tabBar()->presentationFrame(), Rect(0, 519, 320, 49));
    EXPECT_FALSE(tabs->isTabBarHidden());
}

TEST_F(TabBarControllerTest, RendersTheSelectedItemInTheTintAndTheOthersGrey) {
    const ui::Color purple = ui::Color::rgb(54, 14, 68);
    tabs->tabBar()->setTintColor(purple);
    library->view()->setBackgroundColor(ui::Color::whiteColor());
    window->setBackgroundColor(ui::Color::whiteColor());
    const auto shot = window->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        shot->writePNG(*folder / "tab-bar.png");
    }
    // In pixels at scale 2: the image starts 4 points into the bar and its centre is 15 further
    // down, so y is (519 + 4 + 15) * 2 = 1076. The x values 160 and 480 are the middles of the two
    // items.
    const int imageY = (519 + 4 + 15) * 2;
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(160, imageY), {54, 14, 68, 255}, 3)) << "selected, tinted";
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(480, imageY), {146, 146, 146, 255}, 3))
        << "unselected, grey";
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(20, imageY), {247, 247, 247, 255}, 8)) << "the bar";
    // Searches the first item's half of the bar from 34 points down, where the image ends (4 +
    // 30), to the bottom of the window at 568 * 2 = 1136.
    const auto title = testsupport::inkBounds(*shot, {247, 247, 247, 255}, 60,
                                              testsupport::PixelBox{0, (519 + 34) * 2, 320, 1136});
    ASSERT_TRUE(title.has_value()) << "the title under the image";
    EXPECT_NEAR(title->midX(), 160, 4);
}

} // namespace
