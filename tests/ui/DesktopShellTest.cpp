// The desktop window on SDL's offscreen driver: events pushed into SDL's real queue, the run loop
// on the manual clock, a turn at a time.

#include "ui/DesktopShell.h"
#include "core/Date.h"
#include "core/Platform.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "ui/ApplicationDelegate.h"
#include "ui/Display.h"
#include "ui/Image.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using ui::Point;
using ui::Rect;

// A view that logs where the touches it gets are, in window points.
class TouchLog : public ui::View {
  public:
    using View::View;
    void touchesBegan(const ui::TouchSet& t, const ui::Event&) override { log("began", t); }
    void touchesMoved(const ui::TouchSet& t, const ui::Event&) override { log("moved", t); }
    void touchesEnded(const ui::TouchSet& t, const ui::Event&) override { log("ended", t); }
    void touchesCancelled(const ui::TouchSet& t, const ui::Event&) override { log("cancelled", t); }

    struct Entry {
        std::string phase;
        Point point;
    };
    std::vector<Entry> entries;

  private:
    // Only the first touch is recorded, so the set must not be empty. That is enough for a mouse
    // that acts as one finger.
    void log(const char* phase, const ui::TouchSet& touches) {
        entries.push_back({phase, touches.front()->locationInView(nullptr)});
    }
};

// Keeps the state changes in the order they arrive, so a test can compare the whole sequence at
// once. Tests clear the list after launching to drop whatever the launch itself reported.
struct LifeCycleLog : ui::ApplicationDelegate {
    void applicationWillResignActive(ui::Application&) override { calls.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { calls.push_back("background"); }
    void applicationWillEnterForeground(ui::Application&) override { calls.push_back("foreground"); }
    void applicationDidBecomeActive(ui::Application&) override { calls.push_back("active"); }
    std::vector<std::string> calls;
};

// Each test starts with an open shell, a visible key window and a TouchLog filling it, already
// settled, so frame counts are taken as differences from that point. Input is pushed into SDL's
// queue and takes effect when the shell next runs a turn.
class DesktopShellTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        // The status bar's minute timer is then a whole minute away.
        core::Date::setNowForTesting(core::Date{1384000440});
        std::string error;
        shell = ui::DesktopShell::open({"offscreen"}, error);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // shell without checking it again.
        ASSERT_TRUE(shell) << error;
        window = std::make_shared<ui::Window>();
        auto root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Covers the whole window of 320 by 568 points from its origin, so a press lands here
        // unless the status bar or a subview takes it first.
        log = std::make_shared<TouchLog>(Rect{0, 0, 320, 568});
        root->view()->addSubview(log);
        settle();
    }
    void TearDown() override {
        // The shell and the window go before the fixture's own teardown, and the fixed date is
        // lifted so that later tests do not inherit it.
        shell.reset();
        window.reset();
        core::Date::setNowForTesting(std::nullopt);
        UITestFixture::TearDown();
    }

    // Turns until the shell asks for no further frame.
    void settle() {
        // A returned wait of 1e9 seconds or more means that no frame is due. The clock moves only
        // after a turn that still wants one, and the cap of 200 turns, about 3.3 seconds of manual
        // time, keeps an endless animation from hanging the test.
        for (int i = 0; i < 200 && shell->runTurn().count() < 1e9; ++i) {
            advance(1.0 / 60);
        }
    }
    // Coordinates are window pixels, twice the values in points. SDL_Event is a union, so the
    // position has to go into the member that matches the type.
    static void pushMouse(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
            event.motion.state = SDL_BUTTON_LMASK;
        } else {
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
        }
        SDL_PushEvent(&event);
    }
    // SDL gives all window events the one type SDL_WINDOWEVENT; what happened is told by the inner
    // event field.
    static void pushWindowEvent(Uint8 which) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = which;
        SDL_PushEvent(&event);
    }

    std::shared_ptr<ui::DesktopShell> shell;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<TouchLog> log;
};

// A screen of 320 by 568 points at scale 2 gives 640 by 1136 pixels. The second open has to fail
// because the fixture's shell is still alive.
TEST_F(DesktopShellTest, OpensAWindowOfTheScreenTimesItsScale) {
    EXPECT_EQ(shell->videoDriver(), "offscreen");
    EXPECT_FALSE(shell->hasDisplay());
    EXPECT_EQ(shell->framePixelWidth(), 640);
    EXPECT_EQ(shell->framePixelHeight(), 1136);
    EXPECT_EQ(shell->windowSize(), (ui::Size{640, 1136}));
    std::string error;
    EXPECT_FALSE(ui::DesktopShell::open({"offscreen"}, error)) << "only one window at a time";
}

// Pixels are halved into points: the press at 160, 300 is logged at 80, 150 and the move to 170,
// 320 at 85, 160. One turn handles all three events in the order they were queued.
TEST_F(DesktopShellTest, TheLeftButtonIsOneFingerInWindowPoints) {
    pushMouse(SDL_MOUSEBUTTONDOWN, 160, 300);
    pushMouse(SDL_MOUSEMOTION, 170, 320);
    pushMouse(SDL_MOUSEBUTTONUP, 170, 320);
    shell->runTurn();
    ASSERT_EQ(log->entries.size(), 3u);
    EXPECT_EQ(log->entries[0].phase, "began");
    EXPECT_EQ(log->entries[0].point, (Point{80, 150}));
    EXPECT_EQ(log->entries[1].phase, "moved");
    EXPECT_EQ(log->entries[1].point, (Point{85, 160}));
    EXPECT_EQ(log->entries[2].phase, "ended");
}

// pushMouse sets the left button's mask on this motion too, so what keeps the log empty is that no
// press came before it.
TEST_F(DesktopShellTest, MovingWithoutTheButtonSendsNothing) {
    pushMouse(SDL_MOUSEMOTION, 100, 100);
    shell->runTurn();
    EXPECT_TRUE(log->entries.empty());
}

// One turn takes all five events. The press logs "began" and the focus loss must end that touch as
// "cancelled", since no button release follows. Losing focus and minimising are separate steps,
// and coming back undoes them in reverse order.
TEST_F(DesktopShellTest, LosingFocusCancelsTheTouchAndResigns) {
    auto delegate = std::make_shared<LifeCycleLog>();
    ui::Application::sharedApplication().launch(delegate);
    delegate->calls.clear();
    pushMouse(SDL_MOUSEBUTTONDOWN, 20, 100);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    shell->runTurn();
    ASSERT_EQ(log->entries.size(), 2u);
    EXPECT_EQ(log->entries[1].phase, "cancelled");
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "background", "foreground", "active"}));
}

TEST_F(DesktopShellTest, ClosingResignsEntersTheBackgroundAndStopsTheLoop) {
    auto delegate = std::make_shared<LifeCycleLog>();
    ui::Application::sharedApplication().launch(delegate);
    delegate->calls.clear();
    // This test lets the main run loop drive the shell instead of calling runTurn, so the shell is
    // installed first. If the close did not stop the loop, run() would not return and the test
    // would hang.
    shell->install();
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    // run() returns once the turn that saw the close has ended.
    core::RunLoop::main().run();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"resign", "background"}));
    EXPECT_EQ(ui::Application::sharedApplication().applicationState(), ui::ApplicationState::background);
}

// The application delegate's part: remote-control events that reach the end of the chain.
struct RemoteLog : ui::ApplicationDelegate, ui::Responder {
    void remoteControlReceivedWithEvent(const ui::Event& event) override {
        subtypes.push_back(static_cast<int>(event.subtype()));
    }
    std::vector<int> subtypes;
};

TEST_F(DesktopShellTest, MediaKeysAreRemoteControlCommands) {
    auto delegate = std::make_shared<RemoteLog>();
    auto& application = ui::Application::sharedApplication();
    application.launch(delegate);
    application.beginReceivingRemoteControlEvents();
    // Play, next, previous and stop must arrive as 103, 104, 105 and 102, in that order. The
    // letter A comes last to show that an ordinary key adds no entry.
    for (SDL_Scancode key : {SDL_SCANCODE_AUDIOPLAY, SDL_SCANCODE_AUDIONEXT, SDL_SCANCODE_AUDIOPREV,
                             SDL_SCANCODE_AUDIOSTOP, SDL_SCANCODE_A}) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = key;
        SDL_PushEvent(&event);
    }
    shell->runTurn();
    EXPECT_EQ(delegate->subtypes, (std::vector<int>{103, 104, 105, 102}));
}

TEST_F(DesktopShellTest, ASettledScreenDrawsNothing) {
    const auto frames = shell->framesDrawn();
    // Ten steps of half a second make 5 seconds, well short of the minute at which the status bar
    // would need a new frame.
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(shell->runTurn().count(), 1e9) << "no frame is due, so the loop may wait for its timers";
        advance(0.5);
    }
    EXPECT_EQ(shell->framesDrawn(), frames);
}

TEST_F(DesktopShellTest, AChangeDrawsOneFrameShowingIt) {
    const auto frames = shell->framesDrawn();
    // Puts the change well past the sixtieth of a second that must lie between frames, so a single
    // turn is enough to draw it.
    advance(1);
    log->setBackgroundColor(ui::Color::redColor());
    shell->runTurn();
    EXPECT_EQ(shell->framesDrawn(), frames + 1);
    auto frame = shell->lastFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 640);
    // Pixel 320, 600 is point 160, 300, far below the status bar's strip, so only the view's
    // colour is read.
    EXPECT_EQ(frame->pixelAt(320, 600), (ui::Image::Pixel{255, 0, 0, 255}));
    advance(1);
    shell->runTurn();
    EXPECT_EQ(shell->framesDrawn(), frames + 1);
}

TEST_F(DesktopShellTest, AnAnimationDrawsAtMostSixtyFramesASecondAndEndsWhereItStops) {
    const auto frames = shell->framesDrawn();
    auto box = std::make_shared<ui::View>(Rect{0, 0, 60, 60});
    box->setBackgroundColor(ui::Color::blueColor());
    log->addSubview(box);
    // Draws the box where it starts, which is the one frame counted besides the animation's own. A
    // quarter of a second at 60 frames a second has 15 intervals, so at most 16 frames with both
    // ends included.
    shell->runTurn();
    ui::View::animateWithDuration(0.25, [&] { box->setFrame({200, 0, 60, 60}); });
    settle();
    const auto drawn = shell->framesDrawn() - frames;
    EXPECT_LE(drawn, 17u) << "the first frame, then at most 16 for the 0.25 s";
    EXPECT_GE(drawn, 10u);
    auto frame = shell->lastFrame();
    // The box ends between 200 and 260 points, so its middle is at 230, or pixel 460. The middle
    // of its old place, 30, must no longer be blue. Row 60 is inside the box but below the status
    // bar's 40 rows.
    EXPECT_EQ(frame->pixelAt(2 * 230, 60), (ui::Image::Pixel{0, 0, 255, 255}));
    EXPECT_EQ(frame->pixelAt(2 * 30, 60).blue, 0);
}

TEST_F(DesktopShellTest, TheSettledScreenIsWrittenAfterAChangeAtMostOnceASecond) {
    testsupport::TempDir folder;
    const auto file = folder.path() / "screen.png";
    shell->setSettledScreenFile(file);
    advance(1);
    log->setBackgroundColor(ui::Color::redColor());
    settle();
    ASSERT_EQ(shell->settledScreensWritten(), 1u);
    auto written = ui::Image::imageWithContentsOfFile(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pixelAt(320, 600), (ui::Image::Pixel{255, 0, 0, 255}));

    // A change half a second later is written once the second is up, not before.
    advance(0.5);
    log->setBackgroundColor(ui::Color::blueColor());
    // The first turn takes in the change and asks to wait no longer than the half second that is
    // left, with a little slack for rounding. The second turn runs at the same clock time, so it
    // must not write yet.
    const core::Duration wait = shell->runTurn();
    shell->runTurn();
    EXPECT_EQ(shell->settledScreensWritten(), 1u);
    EXPECT_LE(wait.count(), 0.5 + 1e-9);
    advance(0.5);
    shell->runTurn();
    EXPECT_EQ(shell->settledScreensWritten(), 2u);
    EXPECT_EQ(ui::Image::imageWithContentsOfFile(file)->pixelAt(320, 600),
              (ui::Image::Pixel{0, 0, 255, 255}));
    // Five seconds is far beyond the one-second limit, so only the lack of a change can hold back
    // a third write.
    advance(5);
    shell->runTurn();
    EXPECT_EQ(shell->settledScreensWritten(), 2u) << "nothing changed since";
}

// How many pixels of the status bar's strip (the top 40 pixel rows at scale 2) are near the colour.
int stripPixelsNear(const ui::Image& frame, int level) {
    int count = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < frame.pixelWidth(); ++x) {
            if (std::abs(frame.pixelAt(x, y).red - level) < 40) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(DesktopShellTest, TheStatusBarShowsTheTimeInItsStyleAndHidesWithTheBar) {
    core::Platform::setLocaleIdentifier("en_US");
    core::Platform::setTimeZoneName("UTC");
    core::Date::setNowForTesting(core::Date{1384000440}); // 12:34 UTC
    auto& application = ui::Application::sharedApplication();
    // The middle grey behind the bar stays out of both counts, so the dark or light pixels found
    // in the strip come from what the bar draws.
    log->setBackgroundColor(ui::Color::white(0.5));

    // Lets a second pass and runs one turn, so the returned frame shows the change made just
    // before the call.
    const auto drawn = [&] {
        advance(1);
        shell->runTurn();
        return shell->lastFrame();
    };
    application.setStatusBarStyle(ui::StatusBarStyle::defaultStyle);
    auto frame = drawn();
    const int dark = stripPixelsNear(*frame, 0);
    EXPECT_GT(dark, 50) << "the time's dark pixels";
    EXPECT_EQ(stripPixelsNear(*frame, 255), 0);
    // Centred: as many inked columns left of the middle as right of it, roughly.
    int left = 0;
    int right = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (frame->pixelAt(x, y).red < 40) {
                (x < 320 ? left : right)++;
            }
        }
    }
    // The two sides may differ by a quarter of the total: with 200 dark pixels, 75 against 125
    // still passes. The digits differ in shape, so an exact match cannot be expected.
    EXPECT_NEAR(left, right, (left + right) / 4);

    application.setStatusBarStyle(ui::StatusBarStyle::lightContent);
    frame = drawn();
    EXPECT_GT(stripPixelsNear(*frame, 255), 50) << "white over light content";
    EXPECT_EQ(stripPixelsNear(*frame, 0), 0);

    application.setStatusBarHidden(true, ui::StatusBarAnimation::none);
    frame = drawn();
    EXPECT_EQ(stripPixelsNear(*frame, 255), 0);
    EXPECT_EQ(stripPixelsNear(*frame, 0), 0);
    core::Date::setNowForTesting(std::nullopt);
}

TEST_F(DesktopShellTest, TheStatusBarIsDrawnAgainAtTheNextMinute) {
    // Half a minute past 12:34 leaves 30 seconds to the next minute. After 29 of them nothing new
    // may be drawn, and the last second must bring exactly one frame.
    core::Date::setNowForTesting(core::Date{1384000440 + 30});
    std::string error;
    // The old shell has to go first: open() runs before its result is assigned, and it refuses a
    // second window while one exists.
    shell.reset();
    shell = ui::DesktopShell::open({"offscreen"}, error);
    ASSERT_TRUE(shell);
    settle();
    const auto frames = shell->framesDrawn();
    advance(29);
    shell->runTurn();
    EXPECT_EQ(shell->framesDrawn(), frames);
    advance(1);
    shell->runTurn();
    EXPECT_EQ(shell->framesDrawn(), frames + 1);
    core::Date::setNowForTesting(std::nullopt);
}

// The scrolling tests' view: a scroll view of 2,000 points of content over the window.
std::shared_ptr<ui::ScrollView> addScrollView(ui::View& parent) {
    auto scrollView = std::make_shared<ui::ScrollView>(Rect{0, 0, 320, 568});
    scrollView->setContentSize({320, 2000});
    parent.addSubview(scrollView);
    return scrollView;
}

// Negative notches move further down the content. A fraction survives only in preciseY: -0.5 is
// cut to 0 in the whole-number field y.
void pushWheel(float notches, int x, int y) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = notches;
    event.wheel.y = static_cast<Sint32>(notches);
    event.wheel.mouseX = x;
    event.wheel.mouseY = y;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

// One notch gives 40 points and half a notch 20 more, making 60. Sixty further notches would add
// 2400, past the limit of 1432, and sixty back would go below 0, so both ends are tested.
TEST_F(DesktopShellTest, TheWheelScrollsTheScrollViewUnderThePointerFortyPointsANotchWithinItsContent) {
    auto scrollView = addScrollView(*log);
    pushWheel(-1, 320, 600);
    shell->runTurn();
    EXPECT_EQ(scrollView->contentOffset(), (Point{0, 40}));
    pushWheel(-0.5f, 320, 600);
    shell->runTurn();
    EXPECT_EQ(scrollView->contentOffset(), (Point{0, 60}));
    for (int i = 0; i < 60; ++i) {
        pushWheel(-1, 320, 600);
    }
    shell->runTurn();
    EXPECT_EQ(scrollView->contentOffset(), (Point{0, 2000 - 568})) << "stops at the end";
    for (int i = 0; i < 60; ++i) {
        pushWheel(1, 320, 600);
    }
    shell->runTurn();
    EXPECT_EQ(scrollView->contentOffset(), (Point{0, 0})) << "and at the top, without bounce";
}

TEST_F(DesktopShellTest, AClickOnTheStatusBarScrollsTheOneScrollsToTopViewToTheTop) {
    auto scrollView = addScrollView(*log);
    scrollView->setContentOffset({0, 800});
    // Pixel row 10 is 5 points down, inside the bar's 20 points, although the scroll view lies
    // there too.
    pushMouse(SDL_MOUSEBUTTONDOWN, 320, 10);
    pushMouse(SDL_MOUSEBUTTONUP, 320, 10);
    shell->runTurn();
    EXPECT_TRUE(log->entries.empty()) << "the status bar takes the click";
    // The offset is read after a second of clock time, which leaves room for an animated scroll to
    // finish.
    advance(1);
    EXPECT_EQ(scrollView->contentOffset(), (Point{0, 0}));

    // With two such views on screen, neither moves.
    auto other = addScrollView(*log);
    // An offset of 800 is within the range, so finding it unchanged means the click moved nothing.
    scrollView->setContentOffset({0, 800});
    pushMouse(SDL_MOUSEBUTTONDOWN, 320, 10);
    pushMouse(SDL_MOUSEBUTTONUP, 320, 10);
    shell->runTurn();
    advance(1);
    EXPECT_EQ(scrollView->contentOffset(), (Point{0, 800}));
}

void pushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The text is copied into SDL's fixed array; a string too long for it is cut short but still
    // ends in a null character.
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
}

void pushKey(SDL_Scancode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = key;
    SDL_PushEvent(&event);
}

TEST_F(DesktopShellTest, TheKeyboardTypesIntoTheFirstResponderWhileTextInputIsOn) {
    auto field = std::make_shared<ui::TextField>(Rect{10, 100, 300, 30});
    log->addSubview(field);
    EXPECT_FALSE(shell->isTextInputOn());
    // With no first responder this text is dropped, and the later result shows that it was not
    // held back for the field.
    pushText("x");
    shell->runTurn();
    EXPECT_EQ(field->text(), "");

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(shell->isTextInputOn());
    // The queue order matters: the two texts give "abc", backspace leaves "ab", home moves the
    // insertion point to the front, and the underscore goes in there to give "_ab".
    pushText("ab");
    pushText("c");
    pushKey(SDL_SCANCODE_BACKSPACE);
    pushKey(SDL_SCANCODE_HOME);
    pushText("_");
    shell->runTurn();
    EXPECT_EQ(field->text(), "_ab");

    field->resignFirstResponder();
    EXPECT_FALSE(shell->isTextInputOn());
}

TEST_F(DesktopShellTest, APostFromAnotherThreadWakesTheWait) {
    shell->install();
    bool ran = false;
    // The inner closure runs in runOnce on the test's own thread, not on the poster's, so the flag
    // needs no lock.
    std::thread poster([&] { core::RunLoop::main().post([&] { ran = true; }); });
    // Five seconds is the longest wait asked for, so a post that failed to wake it would delay the
    // test rather than block it for good.
    shell->waitForEvents(core::Duration(5.0));
    // Joining before runOnce makes sure the post is already queued, however early the wait ended.
    poster.join();
    core::RunLoop::main().runOnce();
    EXPECT_TRUE(ran);
}

} // namespace
