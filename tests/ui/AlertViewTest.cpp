// Alerts over the key window: the box and its buttons, taps that dismiss and tell the delegate,
// the line of alerts shown one at a time, and the rendered alert.

#include "ui/AlertView.h"

#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/Image.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testsupport::isNear;
using ui::AlertRecord;
using ui::AlertView;

// Records the indexes it is told and the alert's visibility during the call, which is how the
// tests see that dismissal comes first. The flag starts as true, so reading false proves that the
// delegate was called.
class RecordingDelegate : public ui::AlertViewDelegate {
  public:
    void clickedButtonAtIndex(AlertView& alert, int index) override {
        clicks.push_back(index);
        wasVisible = alert.isVisible();
    }
    std::vector<int> clicks;
    bool wasVisible = true;
};

class AlertViewTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        root->view()->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Taps the middle of an alert's button with a finger on the window.
    void tap(const AlertView& alert, int index) {
        // The touch goes to the window at the button's place in window coordinates, so the alert
        // has to be in that window. An alert still waiting in line can't be tapped this way.
        const auto button = alert.buttonAtIndex(index);
        ASSERT_NE(button, nullptr);
        const ui::Rect frame = button->convertRectToView(button->bounds(), nullptr);
        ui::TouchDriver(*window, clock).tap(frame.center());
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(AlertViewTest, ShowsACentredBoxOverADimmedCoverOfTheKeyWindow) {
    auto alert = AlertView::create("Error", "Something went wrong.", delegate, "Ok");
    EXPECT_FALSE(alert->isVisible());
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(AlertView::visibleAlert(), alert);
    EXPECT_EQ(alert->superview(), window.get()) << "above everything the window shows";
    EXPECT_EQ(window->subviews().back(), alert);
    EXPECT_EQ(alert->frame(), window->bounds());
    EXPECT_EQ(alert->backgroundColor(), ui::Color::fromComponents(0, 0, 0, AlertView::kCoverAlpha));

    const ui::Rect box = alert->boxView()->frame();
    EXPECT_EQ(box.width(), AlertView::kBoxWidth);
    // The window is 320 x 568, so its middle is at 160, 284. Half a point of tolerance leaves room
    // for a box placed on whole points.
    EXPECT_NEAR(box.center().x, 160, 0.5);
    EXPECT_NEAR(box.center().y, 284, 0.5);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().height(), AlertView::kButtonHeight);
    // The button's frame is in the box's own coordinates, so its lower edge is compared with the
    // box's height and not with its maxY.
    EXPECT_EQ(alert->buttonAtIndex(0)->frame().maxY(), box.height()) << "the button closes the box";
    EXPECT_EQ(alert->buttonAtIndex(1), nullptr);
    // The whole list is compared, so it has to be empty when a test starts.
    EXPECT_EQ(AlertView::shownAlerts(),
              (std::vector<AlertRecord>{{"Error", "Something went wrong.", {"Ok"}}}));
}

TEST_F(AlertViewTest, ATapOnAButtonDismissesTheAlertThenTellsTheDelegateItsIndex) {
    // The other buttons count from 0 in their order; the cancel button comes last.
    const struct { int tapped; } cases[] = {{0}, {1}, {2}};
    for (const auto& c : cases) {
        // A new delegate for each case starts with no clicks and with wasVisible true, so nothing
        // carries over from the case before.
        auto recording = std::make_shared<RecordingDelegate>();
        auto alert = AlertView::create("Share", "", recording, "Cancel", {"Twitter", "Download"});
        EXPECT_EQ(alert->cancelButtonIndex(), 2);
        alert->show();
        tap(*alert, c.tapped);
        EXPECT_EQ(recording->clicks, (std::vector<int>{c.tapped}));
        EXPECT_FALSE(recording->wasVisible) << "dismissed before the delegate hears";
        EXPECT_FALSE(alert->isVisible());
        EXPECT_EQ(alert->superview(), nullptr);
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    }
}

TEST_F(AlertViewTest, AlertsShowOneAtATimeInTheOrderShown) {
    auto first = AlertView::create("First", "One", delegate, "Ok");
    auto second = AlertView::create("Second", "Two", {}, "Ok");
    // Without a cancel button, "Go" is this alert's only button.
    auto third = AlertView::create("Third", "", {}, std::nullopt, {"Go"});
    first->show();
    second->show();
    third->show();
    second->show(); // already in line: nothing changes
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(AlertView::waitingAlerts(), (std::vector<std::shared_ptr<AlertView>>{second, third}));
    EXPECT_EQ(second->superview(), nullptr) << "a waiting alert is not on the screen";
    // An alert is recorded when it comes onto the screen, not when show() puts it in line.
    EXPECT_EQ(AlertView::shownAlerts().size(), 1u);

    // Dismissing the first alert brings up the next in line, with no further call to show().
    tap(*first, 0);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->superview(), window.get());
    // Left in line, the third alert would come up after the tap below and visibleAlert() would not
    // be null. Never having been shown, it is also missing from the records at the end.
    third->dismiss(); // taken out of line without being shown
    tap(*second, 0);
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
    // Only the first alert was given this delegate, so the tap on the second adds nothing here.
    EXPECT_EQ(delegate->clicks, (std::vector<int>{0}));
    EXPECT_EQ(AlertView::shownAlerts(),
              (std::vector<AlertRecord>{{"First", "One", {"Ok"}}, {"Second", "Two", {"Ok"}}}));
}

TEST_F(AlertViewTest, WithoutAKeyWindowTheAlertIsStillShownAndItsButtonsWork) {
    // This takes away the key window made in SetUp, so the alert has no view to go into.
    ui::Application::sharedApplication().resetToDefaults();
    auto alert = AlertView::create("File Error", "Unable to configure network read stream.", delegate, "OK");
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
    // With no window there is nothing for a finger to touch, so the event is sent straight to the
    // button.
    alert->buttonAtIndex(0)->sendActionsForControlEvents(ui::ControlEvents::touchUpInside);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(delegate->clicks, (std::vector<int>{0}));
}

TEST_F(AlertViewTest, RendersTheBoxWithItsTextsOverTheDimmedWindow) {
    // No pointer to the alert is kept here. It stays alive while it is shown, and the test gets it
    // back from visibleAlert().
    AlertView::create("Error",
                      "An error has occurred. This is most likely from a loss of network connection. Ensure "
                      "you're connected to the internet.",
                      {}, "Ok")
        ->show();
    auto image = window->snapshotImage(2.0);
    ASSERT_TRUE(image);
    // The picture is written only when an output folder is given; the checks below run either way.
    if (auto folder = testsupport::renderOutputFolder()) {
        image->writePNG(*folder / "alert.png");
    }
    const auto box = AlertView::visibleAlert()->boxView()->frame();
    // Takes points and reads the pixel at twice their value, so (10, 10) reads pixel (20, 20).
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
    EXPECT_TRUE(isNear(at(10, 10), {153, 153, 153, 255}, 3)) << "white dimmed by the cover";
    EXPECT_TRUE(isNear(at(box.x() + 4, box.y() + 12), {247, 247, 247, 255}, 6)) << "the box itself";
    // Half a point in from the box's corner lies outside the rounding, so the dimmed window shows
    // there instead of the box colour.
    EXPECT_FALSE(isNear(at(box.x() + 0.5, box.y() + 0.5), {247, 247, 247, 255}, 6)) << "a rounded corner";
    // The search area is in pixels. It starts 20 pixels, or 10 points, inside the box so that its
    // edges and corners don't count as ink, and ends 70 pixels below the top.
    const auto title =
        testsupport::inkBounds(*image, {247, 247, 247, 255}, 60,
                               testsupport::PixelBox{int(box.x() * 2) + 20, int(box.y() * 2) + 20,
                                                     int(box.maxX() * 2) - 20, int(box.y() * 2) + 70});
    ASSERT_TRUE(title) << "the title is drawn near the top";
    // midX() is in pixels, so half of it is compared with the window's middle at 160 points.
    EXPECT_NEAR(title->midX() / 2, 160, 3) << "centred";
}

} // namespace
