// Image views, named images and the controls: buttons, sliders, progress views and activity
// indicators, driven by touches on a window.

#include "core/Platform.h"
#include "support/PixelChecks.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BitmapContext.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Layer.h"
#include "ui/ProgressView.h"
#include "ui/Slider.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Pixel = ui::Image::Pixel;
using testsupport::isNear;
using ui::ControlEvents;
using ui::Point;
using ui::Rect;

// An image of one colour, of a size in points at a scale.
std::shared_ptr<ui::Image> solidImage(ui::Size size, ui::Color color, double scale = 1.0) {
    // The context takes its size in points, so the picture has size times scale pixels: 30 by 20
    // at scale 2 is stored as 60 by 40.
    ui::BitmapContext bitmap(size, scale);
    bitmap.context().fillRect({{0, 0}, size}, color);
    return bitmap.image();
}

class ImageViewTest : public testsupport::UITestFixture {};

TEST_F(ImageViewTest, TakesTheImageSizeInPoints) {
    ui::ImageView view(solidImage({30, 20}, ui::Color::redColor(), 2.0));
    EXPECT_EQ(view.frame(), (Rect{0, 0, 30, 20}));
    EXPECT_FALSE(view.isUserInteractionEnabled());
    // Without an image the fitting size drops to zero, but the frame is left alone until someone
    // asks for a resize.
    view.setImage(nullptr);
    EXPECT_EQ(view.sizeThatFits({}), (ui::Size{0, 0}));
    EXPECT_EQ(view.frame(), (Rect{0, 0, 30, 20})) << "a new image keeps the frame";
}

// A 10 by 20 image goes into a 40 by 20 view. Centred, it covers x from 15 to 25, so 20 is red and
// 5 is clear. Aspect fit uses the smaller of the factors 4 and 1 and gives the same picture;
// aspect fill uses 4 and covers the whole view.
TEST_F(ImageViewTest, ContentModesPlaceTheImage) {
    const auto image = solidImage({10, 20}, ui::Color::redColor());
    struct Case {
        ui::ContentMode mode;
        // A clear point with a negative x means the mode covers the view and there is nothing to
        // check for transparency.
        Point red, clear;
    } cases[] = {
        {ui::ContentMode::scaleToFill, {1, 1}, {-1, -1}},
        {ui::ContentMode::redraw, {38, 1}, {-1, -1}},
        {ui::ContentMode::center, {20, 10}, {5, 10}},
        {ui::ContentMode::scaleAspectFit, {20, 10}, {5, 10}},
        {ui::ContentMode::scaleAspectFill, {1, 1}, {-1, -1}},
    };
    for (const auto& c : cases) {
        auto view = std::make_shared<ui::ImageView>(Rect{0, 0, 40, 20});
        view->setImage(image);
        view->setContentMode(c.mode);
        const auto shot = view->snapshotImage(1.0);
        EXPECT_TRUE(isNear(shot->pixelAt(c.red.x, c.red.y), {255, 0, 0, 255}, 2)) << int(c.mode);
        if (c.clear.x >= 0) {
            EXPECT_EQ(shot->pixelAt(c.clear.x, c.clear.y).alpha, 0) << int(c.mode);
        }
    }
}

TEST_F(ImageViewTest, TheImageCastsTheLayersShadow) {
    auto root = std::make_shared<ui::View>(Rect{0, 0, 40, 40});
    root->setBackgroundColor(ui::Color::blackColor());
    auto view = std::make_shared<ui::ImageView>(Rect{10, 10, 20, 20});
    view->setImage(solidImage({5, 5}, ui::Color::blueColor()));
    root->addSubview(view);
    // The pixel 2 points left of the image is black at first, so the red found there later can
    // come only from the white shadow.
    EXPECT_TRUE(isNear(root->snapshotImage(1.0)->pixelAt(8, 20), {0, 0, 0, 255}, 0));

    view->layer().setShadowColor(ui::Color::whiteColor());
    view->layer().setShadowOpacity(1.0);
    view->layer().setShadowRadius(2.0);
    view->layer().setShadowOffset({0, 0});
    const auto glowing = root->snapshotImage(1.0);
    EXPECT_GT(glowing->pixelAt(8, 20).red, 40) << "a glow just outside the image";
    // The shadow lies under the image, so the centre keeps its blue; the pixel near the corner is
    // too far off for a radius of 2.
    EXPECT_TRUE(isNear(glowing->pixelAt(20, 20), {0, 0, 255, 255}, 2)) << "beneath the image";
    EXPECT_TRUE(isNear(glowing->pixelAt(2, 2), {0, 0, 0, 255}, 2));
}

class NamedImageTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        // Sends the lookup of named images to the temporary folder, where write() puts its files.
        core::Platform::setResourceDirectory(folder.path());
    }
    // The size is in points, so the same size at scale 2 gives a file with twice the pixels each
    // way. An ASSERT in a helper ends only the helper, not the test that called it.
    void write(const std::string& name, ui::Size size, double scale) {
        ASSERT_TRUE(solidImage(size, ui::Color::blueColor(), scale)->writePNG(folder / name));
    }
    testsupport::TempDir folder;
};

TEST_F(NamedImageTest, PicksTheVariantForTheScreenScale) {
    write("knob.png", {10, 10}, 1);
    write("knob@2x.png", {10, 10}, 2);
    write("only-plain.png", {8, 6}, 1);

    // The lookup takes the @2x file on a screen of scale 2 and also for scale 3, where no closer
    // file exists. A name without an extension finds the same file, and a missing @2x variant
    // falls back to the plain one. The size in points is the same whichever variant is chosen.
    struct Case {
        double screenScale;
        const char* name;
        double imageScale;
        ui::Size size;
    } cases[] = {{2, "knob.png", 2, {10, 10}},
                 {1, "knob.png", 1, {10, 10}},
                 {3, "knob.png", 2, {10, 10}},
                 {2, "knob", 2, {10, 10}},
                 {2, "only-plain.png", 1, {8, 6}}};
    for (const auto& c : cases) {
        // The same name is asked for at several scales in a row, so images kept from earlier calls
        // must be told apart by scale as well as by name.
        core::Platform::setScreenScale(c.screenScale);
        const auto image = ui::Image::imageNamed(c.name);
        ASSERT_TRUE(image) << c.name << " at " << c.screenScale;
        EXPECT_EQ(image->scale(), c.imageScale) << c.name << " at " << c.screenScale;
        EXPECT_EQ(image->size(), c.size) << c.name;
    }
    core::Platform::setScreenScale(2);
    // Compares the pointers, so both calls have to return the very same image object.
    EXPECT_EQ(ui::Image::imageNamed("knob.png"), ui::Image::imageNamed("knob.png")) << "kept once loaded";
    // Names with a directory part give no image, just like names for which there is no file.
    for (const char* bad : {"", "missing.png", "../knob.png", "sub/knob.png", "/etc/passwd", ".."}) {
        EXPECT_FALSE(ui::Image::imageNamed(bad)) << bad;
    }
}

TEST_F(NamedImageTest, TheApplicationImagesComeInBothScales) {
    // Takes back the folder that SetUp() put in place, so the names below are looked up among the
    // application's own resources.
    core::Platform::setResourceDirectory(std::nullopt);
    for (const char* name :
         {"player-controls-bg.png", "pause.png", "play.png", "previous-track.png", "next-track.png",
          "repeat-enabled.png", "repeat-disabled.png", "pw_maze_black.png", "seek-background.png"}) {
        core::Platform::setScreenScale(1);
        const auto plain = ui::Image::imageNamed(name);
        core::Platform::setScreenScale(2);
        const auto retina = ui::Image::imageNamed(name);
        ASSERT_TRUE(plain && retina) << name;
        EXPECT_EQ(retina->scale(), 2) << name;
        // Equal sizes in points mean a layout does not shift when the screen scale changes.
        EXPECT_EQ(plain->size(), retina->size()) << name;
    }
}

// ---- Controls on a window

class ControlTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // Records every event of the control by name.
    void watch(ui::Control& control) {
        const std::pair<ControlEvents, const char*> names[] = {{ControlEvents::touchDown, "down"},
                                                               {ControlEvents::touchDragInside, "drag-in"},
                                                               {ControlEvents::touchDragOutside, "drag-out"},
                                                               {ControlEvents::touchDragExit, "exit"},
                                                               {ControlEvents::touchDragEnter, "enter"},
                                                               {ControlEvents::touchUpInside, "up-in"},
                                                               {ControlEvents::touchUpOutside, "up-out"},
                                                               {ControlEvents::touchCancel, "cancel"},
                                                               {ControlEvents::valueChanged, "changed"}};
        for (const auto& [event, name] : names) {
            // The name is copied into the closure, because the loop variable is gone by the time
            // an event arrives.
            control.addTarget(
                log, [this, name = std::string(name)](ui::Control&) { log->push_back(name); }, event);
        }
    }
    // Hands over what was recorded and leaves the log empty, so each check sees only the events
    // since the last one. It swaps the contents and not the pointer, since the controls know the
    // log as their target.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        out.swap(*log);
        return out;
    }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
};

using Events = std::vector<std::string>;

TEST_F(ControlTest, TouchesBecomeControlEvents) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setFrame({100, 100, 40, 40});
    window->addSubview(button);
    watch(*button);

    driver->tap({120, 120});
    EXPECT_EQ(events(), (Events{"down", "up-in"}));

    driver->touchDown({120, 120});
    EXPECT_TRUE(button->isHighlighted());
    // The button ends at x = 140, so this is 160 points outside it and the highlight goes. At 200
    // the distance is 60, within the margin of 70, and the highlight returns.
    driver->moveTo({300, 120});
    EXPECT_FALSE(button->isHighlighted()) << "more than 70 points outside";
    driver->moveTo({200, 120});
    EXPECT_TRUE(button->isHighlighted()) << "within 70 points counts as inside";
    // Leaves the margin again before lifting, so the touch ends with up-out. At each crossing the
    // drag event comes first and the exit or enter event after it.
    driver->moveTo({300, 300});
    driver->lift();
    EXPECT_EQ(events(),
              (Events{"down", "drag-out", "exit", "drag-in", "enter", "drag-out", "exit", "up-out"}));
    EXPECT_FALSE(button->isHighlighted());

    driver->touchDown({120, 120});
    // A cancelled touch reports neither kind of touch-up, only the cancel.
    driver->cancel();
    EXPECT_EQ(events(), (Events{"down", "cancel"}));
}

TEST_F(ControlTest, DisabledControlsAndDeadTargetsGetNothing) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setFrame({0, 0, 50, 50});
    window->addSubview(button);
    watch(*button);
    int fromDeadTarget = 0;
    {
        // The only owner of the target is this block, so it is dead when the taps come. The
        // counter lives outside, which lets the test see whether the action still ran.
        auto target = std::make_shared<int>(0);
        button->addTarget(
            target, [&fromDeadTarget](ui::Control&) { ++fromDeadTarget; }, ControlEvents::touchUpInside);
    }
    button->setEnabled(false);
    EXPECT_EQ(button->state(), ui::ControlState::disabled);
    driver->tap({25, 25});
    EXPECT_TRUE(events().empty());
    button->setEnabled(true);
    driver->tap({25, 25});
    EXPECT_EQ(events(), (Events{"down", "up-in"}));
    EXPECT_EQ(fromDeadTarget, 0);

    // Removal goes by target address and event, so the same target goes on receiving the touch-up.
    button->removeTarget(log.get(), ControlEvents::touchDown);
    driver->tap({25, 25});
    EXPECT_EQ(events(), (Events{"up-in"}));
}

TEST_F(ControlTest, ButtonsShowTheirStateImagesAndSizeToThem) {
    // 88 by 60 pixels at scale 2, which makes the 44 by 30 points the button sizes itself to.
    auto normal = solidImage({44, 30}, ui::Color::blueColor(), 2.0);
    auto selected = solidImage({20, 20}, ui::Color::greenColor());
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    button->setImage(normal, ui::ControlState::normal);
    button->setImage(selected, ui::ControlState::selected);
    button->sizeToFit();
    EXPECT_EQ(button->frame().size, (ui::Size{44, 30}));
    EXPECT_EQ(button->imageForState(ui::ControlState::highlighted), normal) << "falls back to normal";
    button->setSelected(true);
    EXPECT_EQ(button->currentImage(), selected);
    // Back to the normal image, so the pixel comparisons below start from plain blue.
    button->setSelected(false);

    // Highlighted: darker, and with the glow of a button that shows touches, lighter at its centre.
    button->setFrame({0, 0, 44, 30});
    const Pixel plain = button->snapshotImage(1.0)->pixelAt(22, 15);
    button->setHighlighted(true);
    const Pixel darkened = button->snapshotImage(1.0)->pixelAt(22, 15);
    // The highlight has to darken the image clearly, by more than 40 levels of blue.
    EXPECT_LT(darkened.blue, plain.blue - 40);
    button->setShowsTouchWhenHighlighted(true);
    const Pixel glowing = button->snapshotImage(1.0)->pixelAt(22, 15);
    // The image is pure blue, so red at the centre can come only from the glow.
    EXPECT_GT(glowing.red, 150);
    // The image has one colour throughout, so the corner must match the darkened centre exactly
    // unless the glow reaches it.
    EXPECT_EQ(button->snapshotImage(1.0)->pixelAt(1, 1), darkened) << "the glow stays near the centre";
}

TEST_F(ControlTest, SlidersFollowTheThumbAndReportTheDrag) {
    auto slider = std::make_shared<ui::Slider>(Rect{20, 200, 280, 30});
    window->addSubview(slider);
    slider->setMaximumValue(200);
    slider->setValue(50);
    watch(*slider);

    const Rect track = slider->trackRectForBounds(slider->bounds());
    const Rect thumb = slider->thumbRectForBounds(slider->bounds(), track, 50);
    // The thumb stays within the track, so its centre can move only by the track's width less its
    // own. That distance stands for the whole range of 200.
    const double travel = track.width() - thumb.width();
    // Adding 20 turns slider coordinates into window coordinates, and 215 is the middle of its
    // height. The 3 points off the thumb's centre show that the slider keeps the grab offset: a
    // thumb that jumped to the finger would miss the exact value.
    const Point grab{20 + thumb.midX() + 3, 215};

    // Missing the thumb does nothing.
    driver->tap({20 + thumb.midX() + 100, 215});
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(slider->value(), 50);

    // Moving by a quarter of the travel moves the value by a quarter of the range.
    driver->touchDown(grab);
    // A quarter of 200 is 50, added to the starting 50. The move is made in two steps, and each
    // reports the changed value first and the drag after it.
    driver->moveTo({grab.x + travel / 4, grab.y}, 0.25, 2);
    EXPECT_NEAR(slider->value(), 100, 1e-9);
    driver->lift();
    EXPECT_EQ(events(), (Events{"down", "changed", "drag-in", "changed", "drag-in", "up-in"}));

    // Dragging far beyond the end stops at the maximum and lets go outside.
    const Rect at100 = slider->thumbRectForBounds(slider->bounds(), track, 100);
    driver->touchDown({20 + at100.midX(), 215});
    // One single step, so there is one change, and the value is held at 200 however far the finger
    // goes. The end point is outside the slider's margin, hence the exit and the up-out.
    driver->moveTo({20 + at100.midX() + 400, 400});
    driver->lift();
    EXPECT_EQ(slider->value(), 200);
    EXPECT_EQ(events(), (Events{"down", "changed", "drag-out", "exit", "up-out"}));

    // A slider that is not continuous reports the change once, at the end.
    slider->setContinuous(false);
    const Rect atMax = slider->thumbRectForBounds(slider->bounds(), track, 200);
    driver->touchDown({20 + atMax.midX(), 215});
    // Half the travel back from 200 gives 100. The four steps report only drags; the one change
    // comes on lifting, before the up-in.
    driver->moveTo({20 + atMax.midX() - travel / 2, 215}, 0.5, 4);
    driver->lift();
    EXPECT_NEAR(slider->value(), 100, 1e-9);
    EXPECT_EQ(events(), (Events{"down", "drag-in", "drag-in", "drag-in", "drag-in", "changed", "up-in"}));
}

TEST_F(ControlTest, SliderValuesAreClampedToTheRange) {
    ui::Slider slider(Rect{0, 0, 100, 30});
    slider.setMaximumValue(10);
    // NaN compares false with every bound, so an ordinary clamp would let it through. It is
    // expected to become the minimum instead.
    for (auto [given, kept] :
         std::vector<std::pair<double, double>>{{-3, 0}, {4.5, 4.5}, {12, 10}, {NAN, 0}}) {
        slider.setValue(given);
        EXPECT_EQ(slider.value(), kept) << given;
    }
    slider.setValue(8);
    slider.setMaximumValue(5);
    EXPECT_EQ(slider.value(), 5) << "a smaller maximum pulls the value down";
    // A minimum above the maximum of 5 pushes the maximum up to 7, and the value with it, so the
    // range never turns inside out.
    slider.setMinimumValue(7);
    EXPECT_EQ(slider.maximumValue(), 7);
    EXPECT_EQ(slider.value(), 7);
}

TEST_F(ControlTest, ProgressIsClampedAndAnimatedOnTheClock) {
    ui::ProgressView progress;
    EXPECT_EQ(progress.frame().height(),
              ui::ProgressView::standardHeight(ui::ProgressViewStyle::defaultStyle));
    progress.setFrame({0, 0, 200, 40});
    // Only the height is set to the standard 2; the width of 200 is kept.
    progress.sizeToFit();
    EXPECT_EQ(progress.frame().size, (ui::Size{200, 2}));
    // The NaN case stands last and leaves the progress at 0, which is where the animation below
    // starts from.
    for (auto [given, kept] :
         std::vector<std::pair<double, double>>{{-1, 0}, {0.25, 0.25}, {2, 1}, {NAN, 0}}) {
        progress.setProgress(given);
        EXPECT_EQ(progress.progress(), kept) << given;
        // Without animation, the shown progress jumps to the new value at once.
        EXPECT_EQ(progress.presentationProgress(), kept) << given;
    }
    progress.setProgress(0.8, true);
    // The progress itself changes right away, while the shown one still stands at the old 0 and
    // catches up with the clock.
    EXPECT_EQ(progress.progress(), 0.8);
    EXPECT_EQ(progress.presentationProgress(), 0);
    advance(ui::ProgressView::kAnimationDuration / 2);
    // Half the duration gives half the way, 0.8 / 2 = 0.4, so the animation runs at an even pace.
    EXPECT_NEAR(progress.presentationProgress(), 0.4, 1e-9);
    // This goes past the end of the animation, where the shown value must stay at its target and
    // not overshoot.
    advance(ui::ProgressView::kAnimationDuration);
    EXPECT_EQ(progress.presentationProgress(), 0.8);
}

TEST_F(ControlTest, ActivityIndicatorsHideWhileStoppedAndTurnOnTheClock) {
    ui::ActivityIndicatorView spinner(ui::ActivityIndicatorViewStyle::whiteLarge);
    EXPECT_EQ(spinner.frame(), (Rect{0, 0, 37, 37}));
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_FALSE(spinner.isAnimating());

    spinner.startAnimating();
    EXPECT_FALSE(spinner.isHidden());
    EXPECT_EQ(spinner.leadingSpoke(), 0);
    advance(0.25);
    // Three spokes in a quarter of a second make twelve in a full turn. At 1.25 seconds one turn
    // has been completed and the count is back at 3.
    EXPECT_EQ(spinner.leadingSpoke(), 3);
    advance(1.0);
    EXPECT_EQ(spinner.leadingSpoke(), 3) << "one turn a second";
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());

    // Takes effect at once on an indicator that is already stopped: it shows again without
    // turning.
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden());
    ui::ActivityIndicatorView gray(ui::ActivityIndicatorViewStyle::gray);
    gray.setFrame({0, 0, 50, 50});
    // The indicator has a fixed size for each style, so the 50 by 50 frame shrinks back to 20 by
    // 20.
    gray.sizeToFit();
    EXPECT_EQ(gray.frame().size, (ui::Size{20, 20}));
}

} // namespace
