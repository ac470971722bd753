// Action sheets over the key window: the groups of buttons and their indexes, the rise from the
// bottom over the dimmed screen on the manual clock, taps that take the sheet down and tell the
// delegate once, and the rendered sheet.

#include "ui/ActionSheet.h"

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
using ui::ActionSheet;

// Notes each index it is told and whether the sheet was still visible during the call, which can't
// be seen once the tap has returned. The flag starts as true, so a check for false also needs the
// call to have happened.
class RecordingDelegate : public ui::ActionSheetDelegate {
  public:
    void clickedButtonAtIndex(ActionSheet& sheet, int index) override {
        clicks.push_back(index);
        visibleWhenTold = sheet.isVisible();
    }
    std::vector<int> clicks;
    bool visibleWhenTold = true;
};

class ActionSheetTest : public testsupport::UITestFixture {
  protected:
    // The white root view gives the pixel checks a known colour under the dimming, and the window
    // must be key for the sheet to appear over it.
    void SetUp() override {
        UITestFixture::SetUp();
        root->view()->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Finds the button's middle in window coordinates and touches the window there, so the tap
    // takes the path of a real finger. A failed assertion leaves only this helper, not the test
    // that called it.
    void tap(const ActionSheet& sheet, int index) {
        const auto button = sheet.buttonAtIndex(index);
        ASSERT_NE(button, nullptr);
        ui::TouchDriver(*window, clock).tap(button->convertRectToView(button->bounds(), nullptr).center());
    }
    // Shows the sheet from the bottom edge of the root view, as the screens do.
    void show(ActionSheet& sheet, bool animated = true) {
        // The rect has no height and lies on the bottom edge, {0, 568, 320, 0} for a root view of
        // 320 x 568.
        const ui::Rect b = root->view()->bounds();
        sheet.showFromRect({b.x(), b.height(), b.width(), 0}, *root->view(), animated);
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(ActionSheetTest, RisesFromTheWindowsBottomWithTheOtherButtonsAboveTheCancelButton) {
    auto sheet =
        ActionSheet::create(std::nullopt, delegate, "Cancel", {"Share on Twitter", "Download Mixtape"});
    EXPECT_EQ(sheet->buttonTitles(),
              (std::vector<std::string>{"Share on Twitter", "Download Mixtape", "Cancel"}));
    // The cancel button is counted after the others, so two other buttons put it at index 2.
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    EXPECT_EQ(ActionSheet::visibleActionSheet(), nullptr);
    show(*sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(ActionSheet::visibleActionSheet(), sheet);
    EXPECT_EQ(window->subviews().back(), sheet) << "above everything the window shows";
    EXPECT_EQ(sheet->frame(), window->bounds());

    // Two buttons of 44 in one group, 8 apart from the cancel button, 8 above the bottom edge.
    const ui::Rect shown{8, 568 - 8 - 44 - 8 - 88, 304, 8 + 44 + 8 + 88};
    // This works out to {8, 420, 304, 148}. The height includes the margin of 8 under the cancel
    // button, so the panel reaches down to 568.
    EXPECT_EQ(sheet->panelView()->frame(), shown) << "the model value at once";
    const auto button = [&](int i) {
        return sheet->buttonAtIndex(i)->convertRectToView(sheet->buttonAtIndex(i)->bounds(), nullptr);
    };
    EXPECT_EQ(button(0), (ui::Rect{8, 420, 304, 44}));
    EXPECT_EQ(button(1), (ui::Rect{8, 464, 304, 44}));
    // The group of 88 and the gap of 8 put the cancel button at 420 + 96 = 516, and it ends at
    // 560.
    EXPECT_EQ(button(2), (ui::Rect{8, 516, 304, 44}));

    // Drawn below the screen at first, then rising for 0.3 s.
    auto image = window->snapshotImage(1.0);
    // The snapshot shows drawn values, not the model ones checked above. The point at y 540 will
    // lie in the cancel button, from 516 to 560, but is still plain white.
    EXPECT_TRUE(isNear(image->pixelAt(160, 540), ui::Image::Pixel{255, 255, 255, 255}, 2)) << "not risen yet";
    advance(0.15);
    // The two steps add up to 0.35 s, past the end of the rise.
    advance(0.2);
    image = window->snapshotImage(1.0);
    EXPECT_TRUE(isNear(image->pixelAt(20, 540), ui::Image::Pixel{247, 247, 247, 255}, 3))
        << "the cancel group";
    // This point is well above the panel's top at 420, so only the dimming covers it: 60% of white
    // is 255 x 0.6 = 153.
    EXPECT_TRUE(isNear(image->pixelAt(160, 100), ui::Image::Pixel{153, 153, 153, 255}, 3))
        << "the dimmed screen";
}

TEST_F(ActionSheetTest, ATapTakesTheSheetDownAndTellsTheDelegateOnce) {
    // The last case has a single other button at 0, which makes index 1 the cancel button.
    const struct {
        const char* name;
        std::vector<std::string> others;
        int tapped;
    } cases[] = {
        {"first other button", {"Share on Twitter", "Download Mixtape"}, 0},
        {"second other button", {"Share on Twitter", "Download Mixtape"}, 1},
        {"cancel", {"Download Mixtape"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's delegate serves every case, so clicks of the case before must go first.
        delegate->clicks.clear();
        auto sheet = ActionSheet::create(std::nullopt, delegate, "Cancel", c.others);
        show(*sheet);
        advance(0.35);
        tap(*sheet, c.tapped);
        EXPECT_EQ(delegate->clicks, std::vector<int>{c.tapped});
        EXPECT_FALSE(delegate->visibleWhenTold) << "already going down";
        tap(*sheet, c.tapped);
        EXPECT_EQ(delegate->clicks.size(), 1u) << "a tap while it goes down does nothing";
        EXPECT_EQ(sheet->superview(), window.get()) << "still sliding down";
        // The slide down runs on the manual clock too, so the sheet leaves the window only once
        // this time has passed.
        advance(0.35);
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(ActionSheet::visibleActionSheet(), nullptr);
    }
}

TEST_F(ActionSheetTest, ATitleAndOnlyACancelButtonMakeTheirOwnGroups) {
    auto sheet = ActionSheet::create("Choose", delegate, "Cancel");
    show(*sheet, false);
    EXPECT_EQ(sheet->numberOfButtons(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 0);
    // The title fills a group of 44 where the other buttons would be, without counting as a
    // button. The frame is {8, 464, 304, 104}.
    EXPECT_EQ(sheet->panelView()->frame(), (ui::Rect{8, 568 - 8 - 44 - 8 - 44, 304, 8 + 44 + 8 + 44}));
    auto bare = ActionSheet::create(std::nullopt, delegate, std::nullopt, {"One"});
    show(*bare, false);
    EXPECT_EQ(sheet->superview(), nullptr) << "showing another takes the first away";
    // With no cancel button the index is -1, and the panel is one button of 44 plus the bottom
    // margin of 8.
    EXPECT_EQ(bare->cancelButtonIndex(), -1);
    EXPECT_EQ(bare->panelView()->frame(), (ui::Rect{8, 568 - 8 - 44, 304, 52}));
    tap(*bare, 0);
    EXPECT_EQ(delegate->clicks, std::vector<int>{0});
    // Indexes out of range are answered with an empty title or a null button, even by a sheet that
    // has been taken away.
    EXPECT_TRUE(sheet->buttonTitleAtIndex(5).empty());
    EXPECT_EQ(sheet->buttonAtIndex(-1), nullptr);
}

TEST_F(ActionSheetTest, RendersOverTheScreen) {
    auto sheet =
        ActionSheet::create(std::nullopt, delegate, "Cancel", {"Share on Twitter", "Download Mixtape"});
    show(*sheet);
    advance(0.35);
    auto image = window->snapshotImage(2.0);
    if (auto folder = testsupport::renderOutputFolder()) {
        image->writePNG(*folder / "action-sheet.png");
    }
    // Pixels are twice the points at this scale. The y of 442 is the middle of the first button,
    // 420 + 22, and x is 20 points, near its left edge.
    EXPECT_TRUE(isNear(image->pixelAt(40, 442 * 2), ui::Image::Pixel{247, 247, 247, 255}, 3));
}

} // namespace
