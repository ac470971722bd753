#pragma once

// The desktop's window server in place of the phone's: one SDL window, "Orvalo", that shows the
// key window, turns the mouse's left button into one finger, its wheel (40 points a notch) into
// scrolling of the deepest scroll view under the pointer (clamped to the content, without bounce),
// the keyboard's committed text and editing keys into the first responder's input (text input is on
// only while a responder that takes text is first), the media keys into remote-control commands
// and the window's focus, minimising and closing into the application's life-cycle events. A click on the
// status bar scrolls to the top the one scroll view on screen whose scrollsToTop is on. While installed it is
// the main run loop's source: the loop waits for SDL's events until its next timer (on its own wake-up where
// the video driver cannot wait: offscreen, dummy), and after each turn the shell handles what arrived, then
// draws a frame when something drawn has changed, and every 1/60 s while something moves; it draws nothing
// otherwise. Frames are drawn with cairo at the screen's scale into a buffer of 320 x 568 points,
// uploaded to a streaming texture and scaled by SDL's renderer to the window. Over the window's top
// 20 points the shell draws the status bar: the local time, redrawn at every new minute, following
// the application's status bar style, hiding and fade. Main thread only, but wake(), which the
// run loop calls from any thread.

#include "core/RunLoop.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

union SDL_Event;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace core {
class Timer;
}

namespace ui {

class BitmapContext;
class GraphicsContext;
class Image;
class Touch;

class DesktopShell : public core::RunLoopSource {
  public:
    struct Options {
        // The SDL video driver to use; empty: SDL's choice, falling back to offscreen when no
        // display can be opened.
        std::string videoDriver;
    };

    // Opens the window, or answers nullptr with the reason in error. Only one shell at a time.
    static std::shared_ptr<DesktopShell> open(const Options& options, std::string& error);
    ~DesktopShell() override;
    DesktopShell(const DesktopShell&) = delete;
    DesktopShell& operator=(const DesktopShell&) = delete;

    // The driver SDL runs ("x11", "wayland", "offscreen", ...) and whether it shows a window on a
    // display (offscreen and dummy do not).
    const std::string& videoDriver() const { return driver_; }
    bool hasDisplay() const { return hasDisplay_; }
    // The window's size in the display's pixels, and the frame buffer's (points x scale).
    Size windowSize() const;
    int framePixelWidth() const { return frameWidth_; }
    int framePixelHeight() const { return frameHeight_; }

    // Makes the shell the main run loop's source, until it goes.
    void install();

    // core::RunLoopSource
    void waitForEvents(core::Duration maxWait) override;
    void wake() override;
    core::Duration turnEnded() override;

    // One turn as run() makes it, for tests on the manual clock: the posted tasks and due timers,
    // then what the shell does after a turn. Answers the wait that run() would then make.
    core::Duration runTurn();

    // Frames drawn since the window opened, and the last one (nullptr before the first).
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Whether the last frame shows every change made so far, and whether it asked for the next
    // one (something on it moves by the clock).
    bool showsLatestChanges() const;
    bool isMoving() const { return moving_; }
    std::shared_ptr<Image> lastFrame() const;
    // Called with every frame drawn, after it is shown.
    void setFrameObserver(std::function<void(const Image& frame)> observer) {
        frameObserver_ = std::move(observer);
    }

    // Writes the screen as a PNG into the file whenever it has settled after a change (nothing
    // changed since the last frame; what only moves by the clock does not count), at most once a
    // second; for running without a display. Empty: never.
    void setSettledScreenFile(std::filesystem::path file) { settledFile_ = std::move(file); }
    std::uint64_t settledScreensWritten() const { return settledWrites_; }

    // Whether SDL's text input is on: while a responder that takes text is first.
    bool isTextInputOn() const;

    // The window's point for a position in the window's pixels.
    Point pointForWindowPixel(double x, double y) const;

  private:
    DesktopShell() = default;

    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void scrollByWheel(const SDL_Event& event);
    void scrollToTop();
    bool sendEditingKey(int scancode);
    void observeTextInput();
    void sendTouch(int phase, Point point);
    void cancelTouch();
    void requestClose();
    void drawFrame();
    void drawStatusBar(GraphicsContext& ctx);
    void scheduleMinuteTimer();
    core::Duration writeSettledScreen();

    std::string driver_;
    bool hasDisplay_ = false;
    bool driverWaits_ = false; // SDL's wait blocks on the display's connection
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    double scale_ = 1;

    std::shared_ptr<Touch> touch_;             // the finger while the left button is down
    std::shared_ptr<core::Timer> minuteTimer_; // redraws the status bar's time each new minute

    std::uint64_t framesDrawn_ = 0;
    std::uint64_t drawnGeneration_ = 0;
    bool moving_ = false;                  // the last frame asked for a next one
    double lastFrameAt_ = -1e9;            // seconds on the run loop's clock
    std::unique_ptr<BitmapContext> frame_; // the frame buffer, kept between frames
    std::function<void(const Image&)> frameObserver_;
    std::filesystem::path settledFile_;
    std::uint64_t settledGeneration_ = 0; // the changes the file last written there shows
    double settledWrittenAt_ = -1e9;
    std::uint64_t settledWrites_ = 0;

    // The loop's own wake-up, where SDL's wait cannot block.
    struct Wake;
    std::unique_ptr<Wake> wake_;
};

} // namespace ui
