// The appearance proxies of the navigation bar, toolbar, tab bar and refresh control: a value set
// on a proxy holds for every instance without a value of its own, made before or after, and is
// drawn as each system version draws it.

#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/RefreshControl.h"
#include "ui/TabBar.h"
#include "ui/TabBarItem.h"
#include "ui/Toolbar.h"

#include <gtest/gtest.h>

namespace {

using testsupport::isNear;
using ui::Color;

constexpr double kModern = 1047.25;
constexpr double kOld = 993.0;

ui::Image::Pixel pixel(const Color& c) {
    return {static_cast<std::uint8_t>(c.red() * 255 + 0.5), static_cast<std::uint8_t>(c.green() * 255 + 0.5),
            static_cast<std::uint8_t>(c.blue() * 255 + 0.5), 255};
}

// The brightest and the darkest pixel of a box.
ui::Image::Pixel extreme(const ui::Image& image, const testsupport::PixelBox& box, bool wantBright) {
    ui::Image::Pixel best =
        wantBright ? ui::Image::Pixel{0, 0, 0, 255} : ui::Image::Pixel{255, 255, 255, 255};
    auto sum = [](const ui::Image::Pixel& p) { return p.red + p.green + p.blue; };
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const auto p = image.pixelAt(x, y);
            if (wantBright ? sum(p) > sum(best) : sum(p) < sum(best)) {
                best = p;
            }
        }
    }
    return best;
}
ui::Image::Pixel brightest(const ui::Image& image, const testsupport::PixelBox& box) {
    return extreme(image, box, true);
}
ui::Image::Pixel darkest(const ui::Image& image, const testsupport::PixelBox& box) {
    return extreme(image, box, false);
}

class AppearanceProxyTest : public testsupport::UITestFixture {};

TEST_F(AppearanceProxyTest, AProxyValueHoldsForBarsMadeBeforeAndAfterThatHaveNoneOfTheirOwn) {
    const Color purple = Color::rgb(54, 14, 68);
    const Color own = Color::rgb(10, 200, 30);
    auto before = std::make_shared<ui::NavigationBar>();
    auto mine = std::make_shared<ui::NavigationBar>();
    mine->setTintColor(own);
    const Color platformTint = before->tintColor();

    ui::NavigationBar::appearance().tintColor = Color::whiteColor();
    ui::NavigationBar::appearance().barTintColor = purple;
    ui::NavigationBar::appearance().titleTextColor = Color::whiteColor();
    ui::Toolbar::appearance().barTintColor = purple;
    ui::TabBar::appearance().tintColor = purple;
    ui::RefreshControl::appearance().tintColor = purple;
    auto after = std::make_shared<ui::NavigationBar>();

    for (const auto& bar : {before, after}) {
        EXPECT_EQ(bar->tintColor(), Color::whiteColor());
        EXPECT_EQ(bar->barTintColor(), purple);
        EXPECT_EQ(bar->titleTextColor(), Color::whiteColor());
    }
    EXPECT_EQ(mine->tintColor(), own) << "a bar's own value wins over the proxy's";
    EXPECT_EQ(ui::Toolbar().barTintColor(), purple);
    EXPECT_EQ(ui::TabBar().tintColor(), purple);
    EXPECT_EQ(ui::RefreshControl().tintColor(), purple);

    // Taking a bar's own value away gives it the proxy's; emptying the proxy gives the platform's.
    mine->setTintColor(std::nullopt);
    EXPECT_EQ(mine->tintColor(), Color::whiteColor());
    ui::Application::sharedApplication().resetToDefaults();
    EXPECT_EQ(before->tintColor(), platformTint);
    EXPECT_EQ(before->barTintColor(), std::nullopt);
    EXPECT_EQ(ui::RefreshControl().tintColor(), std::nullopt);
}

// Each bar rendered at scale 1 after the proxies were set, on both systems: from iOS 7 on the bar
// tint fills the bar, the tint colours the items and the title colour the title; before, the
// navigation bar's tint colours its gradient and bordered buttons.
TEST_F(AppearanceProxyTest, BarsAreDrawnInTheProxysColoursOnBothSystems) {
    const Color purple = Color::rgb(54, 14, 68);
    const Color old = Color::rgb(58, 2, 91);
    for (const double version : {kModern, kOld}) {
        SCOPED_TRACE(version);
        core::Platform::setFoundationVersionNumber(version);
        const bool modern = version == kModern;
        auto bar = std::make_shared<ui::NavigationBar>(ui::Rect{0, 0, 320, 44});
        bar->setTranslucent(false);
        auto below = std::make_shared<ui::NavigationItem>("Feeds");
        auto top = std::make_shared<ui::NavigationItem>("MMMMMMMM");
        top->setRightBarButtonItem(
            ui::BarButtonItem::withTitle("Edit", ui::BarButtonItemStyle::bordered, {}, {}));
        bar->setItems({below, top});
        if (modern) {
            ui::NavigationBar::appearance() = {Color::whiteColor(), purple, Color::whiteColor()};
        } else {
            ui::NavigationBar::appearance().tintColor = old;
        }
        bar->layoutIfNeeded();
        const auto image = bar->snapshotImage(1);
        ASSERT_NE(image, nullptr);
        if (modern) {
            EXPECT_TRUE(isNear(image->pixelAt(160, 3), pixel(purple), 2)) << "the bar tint fills the bar";
            EXPECT_EQ(bar->titleLabel()->textColor(), Color::whiteColor());
            EXPECT_EQ(bar->rightButton()->tintColor(), Color::whiteColor());
            EXPECT_EQ(bar->backButton()->tintColor(), Color::whiteColor()) << "and the back indicator";
            // The title's brightest pixel is white.
            EXPECT_TRUE(isNear(brightest(*image, {100, 0, 220, 44}), pixel(Color::whiteColor()), 30));
        } else {
            // The gradient runs from a lightened tint at the top to a darkened one at the bottom.
            const auto topPixel = image->pixelAt(2, 1);
            const auto bottomPixel = image->pixelAt(2, 41);
            EXPECT_GT(topPixel.blue, bottomPixel.blue);
            EXPECT_TRUE(isNear(bottomPixel, pixel(old.interpolate(Color::blackColor(), 0.1)), 8));
            EXPECT_EQ(bar->rightButton()->plateColor(), old.interpolate(Color::blackColor(), 0.25))
                << "a bordered button takes the tint";
            EXPECT_EQ(bar->titleLabel()->textColor(), Color::whiteColor()) << "the platform's title colour";
        }
        ui::Application::sharedApplication().resetToDefaults();
    }
}

TEST_F(AppearanceProxyTest, TheToolbarTabBarAndRefreshControlDrawTheProxysColours) {
    const Color purple = Color::rgb(54, 14, 68);
    auto toolbar = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, 320, 44});
    toolbar->setTranslucent(false);
    auto tabBar = std::make_shared<ui::TabBar>(ui::Rect{0, 0, 320, 49});
    tabBar->setTranslucent(false);
    tabBar->setItems({std::make_shared<ui::TabBarItem>("MMMMMM", nullptr),
                      std::make_shared<ui::TabBarItem>("MMMMMM", nullptr)});
    tabBar->setSelectedIndex(0);
    auto refresh = std::make_shared<ui::RefreshControl>();

    ui::Toolbar::appearance().barTintColor = purple;
    ui::TabBar::appearance().tintColor = purple;
    ui::RefreshControl::appearance().tintColor = purple;

    const auto toolbarImage = toolbar->snapshotImage(1);
    EXPECT_TRUE(isNear(toolbarImage->pixelAt(160, 22), pixel(purple), 2));
    const auto tabImage = tabBar->snapshotImage(1);
    const auto background = tabImage->pixelAt(2, 2);
    const auto selectedInk =
        testsupport::inkBounds(*tabImage, background, 40, testsupport::PixelBox{0, 30, 160, 49});
    const auto otherInk =
        testsupport::inkBounds(*tabImage, background, 40, testsupport::PixelBox{160, 30, 320, 49});
    ASSERT_TRUE(selectedInk && otherInk);
    // The darkest pixel of each title: the selected one in the tint, the other in grey.
    EXPECT_TRUE(isNear(darkest(*tabImage, *selectedInk), pixel(purple), 40));
    const auto grey = darkest(*tabImage, *otherInk);
    EXPECT_NEAR(grey.red, grey.blue, 6) << "the unselected item stays grey";

    refresh->layoutIfNeeded();
    EXPECT_EQ(refresh->subviews().size(), 1u);
    const auto* spinner = dynamic_cast<const ui::ActivityIndicatorView*>(refresh->subviews().front().get());
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->color(), purple) << "the spinner in the refresh control's tint";
}

} // namespace
