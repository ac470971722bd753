/*
 * Puts the application on a desktop through SDL, as the source that the main run loop waits on.
 * open() starts a video driver and builds window, renderer and texture, and install() then hands
 * the shell to the loop. After each turn turnEnded() drains SDL's queue into touches, scrolling,
 * keys and life-cycle calls, then compares Display's generation with the one last drawn to decide
 * whether drawFrame() is due. What turnEnded() returns is the longest the loop may wait. Only
 * wake() may run off the main thread, so the state it shares lies in Wake.
 */
#include "ui/DesktopShell.h"

#include "core/Date.h"
#include "core/DateFormatter.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "core/Timer.h"
#include "ui/Application.h"
#include "ui/BitmapContext.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/GraphicsContext.h"
#include "ui/Image.h"
#include "ui/KeyInput.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextLayout.h"
#include "ui/Touch.h"
#include "ui/Window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string_view>
#include <vector>

namespace ui {

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
constexpr double kScreenWidth = 320;
constexpr double kScreenHeight = 568;
constexpr double kWheelNotch = 40; // points a wheel notch scrolls

// Raised as the last step of a successful open() and lowered by the destructor, so a failed
// attempt leaves the way free for another.
bool shellOpen = false;

// Frame pacing, touch times and the PNG's interval all read the run loop's clock, so a manually
// driven clock moves them together.
double nowSeconds() { return core::RunLoop::main().now().time_since_epoch().count(); }

// On failure this takes back the events subsystem itself, so the caller has nothing to undo. On
// success both video and events are up, and whoever closes the shell must shut down both.
bool startVideo(const std::string& driver, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return false;
    }
    // A driver asked for by name is the only one tried: its failure is reported, with no fallback
    // to offscreen.
    if (!driver.empty()) {
        if (SDL_VideoInit(driver.c_str()) != 0) {
            error = std::string("cannot start the ") + driver + " video driver: " + SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_EVENTS);
            return false;
        }
        return true;
    }
    // With a display to show on, its driver; without one, or when it cannot be opened, none.
    for (const char* name : {"wayland", "x11"}) {
        const char* variable = std::string_view(name) == "x11" ? "DISPLAY" : "WAYLAND_DISPLAY";
        const char* value = std::getenv(variable);
        // An empty variable counts as unset. With WAYLAND_DISPLAY empty and DISPLAY set to ":0",
        // wayland is passed over and x11 is tried.
        if (value == nullptr || value[0] == '\0') {
            continue;
        }
        if (SDL_VideoInit(name) == 0) {
            return true;
        }
        std::fprintf(stderr, "The display %s cannot be opened: %s\n", value, SDL_GetError());
    }
    // No display to open: run without one.
    if (SDL_VideoInit("offscreen") != 0) {
        error = std::string("no video driver works: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        return false;
    }
    return true;
}

} // namespace

// The loop's own wake-up, for drivers whose wait for events only polls.
struct DesktopShell::Wake {
    // Guards woken alone; eventPending is atomic, and eventType is set once in open(), before the
    // shell can be installed.
    std::mutex mutex;
    std::condition_variable condition;
    // Remembers a wake that comes before the wait begins, which a bare notification would lose.
    bool woken = false;
    std::atomic<bool> eventPending{false}; // a wake-up event is in SDL's queue
    Uint32 eventType = 0;
};

std::shared_ptr<DesktopShell> DesktopShell::open(const Options& options, std::string& error) {
    core::RunLoop::main().assertMainThread();
    if (shellOpen) {
        error = "a desktop window is already open";
        return nullptr;
    }
    // The application handles SIGINT and SIGTERM itself; the screen saver stays the desktop's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Keeps SDL from putting an accelerated renderer behind the window's surface, which the
    // software renderer draws to. It has to be set before that surface is made.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!startVideo(options.videoDriver, error)) {
        return nullptr;
    }
    // From here an early return runs the destructor, which shuts SDL down only when window_ is
    // set.
    std::shared_ptr<DesktopShell> shell(new DesktopShell());
    shell->wake_ = std::make_unique<Wake>();
    shell->wake_->eventType = SDL_RegisterEvents(1);
    shell->driver_ = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    shell->hasDisplay_ = shell->driver_ != "offscreen" && shell->driver_ != "dummy";
    // Chooses how the loop sleeps. waitForEvents() and wake() both branch on this flag and must
    // agree, or a wake would signal something nobody waits on.
    shell->driverWaits_ = shell->driver_ == "x11" || shell->driver_ == "wayland";
    shell->scale_ = Screen::mainScreen().scale();
    // At a scale of 2 the frame is 640 by 1136 pixels; rounding matters only for fractional
    // scales.
    shell->frameWidth_ = static_cast<int>(std::lround(kScreenWidth * shell->scale_));
    shell->frameHeight_ = static_cast<int>(std::lround(kScreenHeight * shell->scale_));

    // The frame's size, or the largest of that shape that the display's usable area holds.
    int width = shell->frameWidth_;
    int height = shell->frameHeight_;
    SDL_Rect usable;
    if (shell->hasDisplay_ && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // One factor for both sides keeps the shape, and the 1.0 keeps the window from growing
        // past the frame. A 640 by 1136 frame in a usable area of 1920 by 852 gives min(1, 3,
        // 0.75), so the window is 480 by 852.
        const double fit = std::min({1.0, usable.w / double(width), usable.h / double(height)});
        width = std::max(1, static_cast<int>(std::floor(width * fit)));
        height = std::max(1, static_cast<int>(std::floor(height * fit)));
    }
    shell->window_ = SDL_CreateWindow("Orvalo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                      SDL_WINDOW_SHOWN);
    // With no window the destructor leaves SDL running, so video and events are closed here.
    if (shell->window_ == nullptr) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        SDL_VideoQuit();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        return nullptr;
    }
    // Frames are drawn by cairo in memory; SDL's software renderer copies and scales them to the
    // window without bringing in a GL driver and its threads.
    shell->renderer_ = SDL_CreateRenderer(shell->window_, -1, SDL_RENDERER_SOFTWARE);
    // A missing renderer leaves texture_ null too, so the one check below catches both failures.
    if (shell->renderer_ != nullptr) {
        // ARGB8888 has the layout of cairo's ARGB32, native-endian 32-bit words, so such pixels
        // upload without conversion.
        shell->texture_ =
            SDL_CreateTexture(shell->renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              shell->frameWidth_, shell->frameHeight_);
    }
    if (shell->texture_ == nullptr) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return nullptr; // the destructor closes what was opened
    }
    // Cairo's pixels carry premultiplied alpha: the frame is copied as it is.
    SDL_SetTextureBlendMode(shell->texture_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(shell->renderer_, 0, 0, 0, 255);
    shell->scheduleMinuteTimer();
    shell->observeTextInput();
    shellOpen = true;
    return shell;
}

// Everything that could still call into the shell is cut off first, then SDL's objects go in the
// reverse of the order they were made.
DesktopShell::~DesktopShell() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    // The timer's block holds a bare this, so it must not fire once the shell is gone.
    if (minuteTimer_) {
        minuteTimer_->invalidate();
    }
    auto& loop = core::RunLoop::main();
    // Another source may have been set since install(); only the shell's own registration is
    // withdrawn.
    if (loop.source() == this) {
        loop.setSource(nullptr);
    }
    // A renderer frees its remaining textures when destroyed, so the texture has to go before it.
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        SDL_VideoQuit();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        shellOpen = false;
    }
}

Size DesktopShell::windowSize() const {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {double(w), double(h)};
}

void DesktopShell::install() { core::RunLoop::main().setSource(this); }

// Each axis is scaled by itself: in a window of 480 by 852, pixel (240, 426) becomes point (160,
// 284). A window without area returns the input unchanged rather than dividing by zero.
Point DesktopShell::pointForWindowPixel(double x, double y) const {
    const Size size = windowSize();
    if (size.width <= 0 || size.height <= 0) {
        return {x, y};
    }
    return {x * kScreenWidth / size.width, y * kScreenHeight / size.height};
}

// ---- Waiting and waking

void DesktopShell::waitForEvents(core::Duration maxWait) {
    const double seconds = std::max(0.0, maxWait.count());
    if (driverWaits_) {
        // Rounded up so that the loop does not wake before its timer is due: 0.4 ms becomes 1 ms,
        // where rounding down would give 0 and a busy loop.
        const double ms = std::ceil(seconds * 1000.0);
        // "Nothing due" arrives as the largest double, which becomes infinity when multiplied by
        // 1000; casting that to int would be undefined, so it is capped first.
        const int timeout = ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                          : static_cast<int>(ms);
        // With a null event SDL leaves what arrived in the queue, where turnEnded() polls it.
        SDL_WaitEventTimeout(nullptr, timeout);
        return;
    }
    std::unique_lock lock(wake_->mutex);
    // The cap of an hour keeps a huge wait from overflowing the clock's arithmetic. The predicate
    // ignores spurious wake-ups and returns at once if wake() came first.
    wake_->condition.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 3600.0)),
                              [this] { return wake_->woken; });
    // Still under the lock, so this uses up the wakes so far and cannot erase one that comes
    // later.
    wake_->woken = false;
}

void DesktopShell::wake() {
    if (driverWaits_) {
        // One wake-up event at a time in SDL's queue, however often the loop is posted to.
        if (!wake_->eventPending.exchange(true)) {
            // SDL allows pushing from any thread. The event serves only to end the wait;
            // handleEvent() lets its type fall through to the default case.
            SDL_Event event{};
            event.type = wake_->eventType;
            SDL_PushEvent(&event);
        }
        return;
    }
    {
        std::lock_guard lock(wake_->mutex);
        wake_->woken = true;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    wake_->condition.notify_one();
}

// ---- Turns

core::Duration DesktopShell::runTurn() {
    core::RunLoop::main().runOnce();
    return turnEnded();
}

// The order is input, then drawing, then the PNG, so that what an event changes can be drawn in
// the same turn.
core::Duration DesktopShell::turnEnded() {
    // Cleared before the queue is drained. Cleared afterwards, a wake() between the last poll and
    // the clearing would find the flag still up and push nothing.
    wake_->eventPending = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handleEvent(event);
    }
    const bool changed = Display::generation() != drawnGeneration_;
    if (changed || moving_) {
        // A frame at most every 1/60 s (with a millisecond's grace for the clock's rounding).
        const double sinceLast = nowSeconds() - lastFrameAt_;
        // 10 ms after the last frame this asks for a wait of about 6.7 ms and leaves the change
        // pending, since drawnGeneration_ stays as it was. The PNG is put off with it.
        if (sinceLast < kFrameInterval - 0.001) {
            return core::Duration(kFrameInterval - sinceLast);
        }
        drawFrame();
    }
    // While something moves the loop sleeps one interval at most; otherwise only a PNG held back
    // by its one-second limit shortens the wait.
    const core::Duration next(moving_ ? kFrameInterval : std::numeric_limits<double>::max());
    return std::min(next, writeSettledScreen());
}

// Steps that change state come before those that record it: layout and drawing run first, then the
// generation and the request for a next frame are read.
void DesktopShell::drawFrame() {
    Window* window = Application::sharedApplication().keyWindow();
    if (!frame_) {
        frame_ = std::make_unique<BitmapContext>(Size{kScreenWidth, kScreenHeight}, scale_);
    }
    cairo_t* cr = frame_->context().cairo();
    // The buffer still holds the last frame. The identity matrix and the source operator overwrite
    // it with opaque black, and the restore brings back the context's own matrix for the window.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    // Drops requests left from before this frame, so that the one taken below tells only what this
    // frame's layout and drawing asked for.
    Display::takeNextFrameRequest();
    if (window != nullptr) {
        window->layoutIfNeeded();
        window->renderInContext(frame_->context());
    }
    drawStatusBar(frame_->context());
    // Read after layout and rendering, so changes that these report themselves count as drawn and
    // do not call for a further frame.
    drawnGeneration_ = Display::generation();
    moving_ = Display::takeNextFrameRequest();
    lastFrameAt_ = nowSeconds();
    ++framesDrawn_;

    // Cairo must finish pending drawing before its pixels are read directly.
    cairo_surface_t* surface = cairo_get_target(cr);
    cairo_surface_flush(surface);
    // The stride is passed along because a cairo row may be longer than its visible pixels.
    SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface),
                      cairo_image_surface_get_stride(surface));
    SDL_RenderClear(renderer_);
    // Null rectangles stretch the whole texture over the whole window, whatever size that has.
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    // The image is asked for only when there is an observer, which spares the work in ordinary
    // frames.
    if (frameObserver_) {
        if (auto image = lastFrame()) {
            frameObserver_(*image);
        }
    }
}

// The status bar over the window's top strip: the local time in the user's short form, centred,
// dark for the default style and white over light content, fading with the bar.
void DesktopShell::drawStatusBar(GraphicsContext& ctx) {
    Application& application = Application::sharedApplication();
    const double alpha = application.statusBarAlpha();
    // A value strictly between 0 and 1 is a fade under way. The request is picked up by
    // drawFrame() right after this method and keeps moving_ on until the fade ends.
    if (alpha > 0 && alpha < 1) {
        Display::requestNextFrame();
    }
    if (alpha <= 0) {
        return;
    }
    const std::string time = core::DateFormatter::withDateStyle(core::DateFormatterStyle::none,
                                                                core::DateFormatterStyle::shortStyle)
                                 .stringFromDate(core::Date::now());
    TextLayout::Options options;
    options.width = kScreenWidth;
    options.alignment = TextAlignment::center;
    options.numberOfLines = 1;
    TextLayout text(time, Font::boldSystemFontOfSize(12), options);
    const Color colour = application.statusBarStyle() == StatusBarStyle::lightContent
                             ? Color::white(1, alpha)
                             : Color::white(0, alpha);
    // The text spans the full width and centres itself, so x is 0. In a bar of 20 points, text 13
    // points high starts at y 4, which is 3.5 rounded.
    text.draw(ctx, {0, std::round((Application::kStatusBarHeight - text.size().height) / 2)}, colour);
}

// Each timer fires once and arms its successor from the wall clock, so a late firing does not
// shift the ones after it.
void DesktopShell::scheduleMinuteTimer() {
    // Fires at the start of the next minute of the wall clock, then again every minute.
    const double now = core::Date::now().secondsSince1970;
    // At 125 s the remainder is 5 and the wait 55 s. Exactly on a minute the wait is a full 60 s,
    // never 0, so the timer cannot refire at once.
    const double untilNextMinute = 60.0 - std::fmod(now, 60.0);
    minuteTimer_ = core::Timer::scheduledTimer(core::Duration(untilNextMinute), core::Repeats::once,
                                               [this](core::Timer&) {
                                                   // Raises the generation, which is what makes
                                                   // turnEnded() draw the new time.
                                                   Display::setNeedsDisplay();
                                                   scheduleMinuteTimer();
                                               });
}

// Settled: nothing has changed since the last frame (what only moves by the clock, a spinning
// indicator, does not count), and that frame shows a change not yet written.
core::Duration DesktopShell::writeSettledScreen() {
    const core::Duration nothingDue(std::numeric_limits<double>::max());
    // Nothing is due without a file or a first frame, when this generation was already handled, or
    // when a newer change still waits to be drawn.
    if (settledFile_.empty() || framesDrawn_ == 0 || drawnGeneration_ == settledGeneration_ ||
        Display::generation() != drawnGeneration_) {
        return nothingDue;
    }
    const double sinceLast = nowSeconds() - settledWrittenAt_;
    // 0.4 s after the last write this asks to be called again in 0.6 s, so the final state is
    // written even if no event follows.
    if (sinceLast < 1.0) {
        return core::Duration(1.0 - sinceLast);
    }
    auto frame = lastFrame();
    if (frame && frame->writePNG(settledFile_)) {
        ++settledWrites_;
    }
    // Recorded even when the write failed, so a file that cannot be written is tried again only
    // after another change is drawn.
    settledGeneration_ = drawnGeneration_;
    settledWrittenAt_ = nowSeconds();
    return nothingDue;
}

bool DesktopShell::showsLatestChanges() const {
    return framesDrawn_ > 0 && Display::generation() == drawnGeneration_;
}

std::shared_ptr<Image> DesktopShell::lastFrame() const {
    if (!frame_ || framesDrawn_ == 0) {
        return nullptr;
    }
    return frame_->image();
}

// ---- Events

void DesktopShell::handleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        requestClose();
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touchscreen contact as a mouse with this id; those copies are ignored.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
            const Point point = pointForWindowPixel(event.button.x, event.button.y);
            // A press on the status bar starts no touch, so the motion and release that follow
            // find touch_ empty and do nothing.
            if (point.y < Application::sharedApplication().statusBarFrame().height()) {
                scrollToTop();
                break;
            }
            // Captured so that dragging and releasing outside the window still reach the shell;
            // the release or cancelTouch() ends it.
            SDL_CaptureMouse(SDL_TRUE);
            sendTouch(static_cast<int>(TouchPhase::began), point);
        }
        break;
    case SDL_MOUSEWHEEL:
        scrollByWheel(event);
        break;
    case SDL_MOUSEMOTION:
        if (touch_ && event.motion.which != SDL_TOUCH_MOUSEID) {
            sendTouch(static_cast<int>(TouchPhase::moved),
                      pointForWindowPixel(event.motion.x, event.motion.y));
        }
        break;
    case SDL_KEYDOWN:
        handleKey(event);
        break;
    case SDL_TEXTINPUT:
        if (Window* window = Application::sharedApplication().keyWindow()) {
            window->sendText(event.text.text);
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && touch_) {
            SDL_CaptureMouse(SDL_FALSE);
            sendTouch(static_cast<int>(TouchPhase::ended),
                      pointForWindowPixel(event.button.x, event.button.y));
        }
        break;
    default:
        break;
    }
}

namespace {

// The deepest scroll view that can scroll, under the point of the window, or nullptr.
ScrollView* scrollViewAt(Window& window, Point point) {
    for (View* view = window.hitTest(point, nullptr); view != nullptr; view = view->superview()) {
        if (auto* scrollView = dynamic_cast<ScrollView*>(view); scrollView && scrollView->isScrollEnabled()) {
            return scrollView;
        }
    }
    return nullptr;
}

// The scroll views shown in the hierarchy whose scrollsToTop is on.
void collectScrollsToTop(View& view, std::vector<ScrollView*>& found) {
    // Returning here skips the whole subtree, so scroll views inside a hidden or transparent
    // parent are not counted.
    if (view.isHidden() || view.alpha() < 0.01) {
        return;
    }
    if (auto* scrollView = dynamic_cast<ScrollView*>(&view); scrollView && scrollView->scrollsToTop()) {
        found.push_back(scrollView);
    }
    // The search goes on below a match, so a nested scroll view counts as a second one and
    // scrollToTop() then does nothing.
    for (const auto& sub : view.subviews()) {
        collectScrollsToTop(*sub, found);
    }
}

} // namespace

// The wheel is ignored while a finger is down, so the content does not move beneath a drag.
void DesktopShell::scrollByWheel(const SDL_Event& event) {
    Window* window = Application::sharedApplication().keyWindow();
    if (window == nullptr || touch_) {
        return;
    }
    ScrollView* scrollView =
        scrollViewAt(*window, pointForWindowPixel(event.wheel.mouseX, event.wheel.mouseY));
    if (scrollView == nullptr) {
        return;
    }
    const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    // SDL counts turning away from the user as positive, while the offset grows downwards, hence
    // the minus. One such notch gives -40, or 40 when flipped; a fine step of 0.25 gives -10.
    const double dy = -double(event.wheel.preciseY) * flip * kWheelNotch;
    const double dx = double(event.wheel.preciseX) * flip * kWheelNotch;
    // Within the content, without bouncing.
    const EdgeInsets inset = scrollView->contentInset();
    const Size size = scrollView->bounds().size;
    const Size content = scrollView->contentSize();
    const auto clamp = [](double value, double low, double high) {
        return std::max(low, std::min(value, high));
    };
    const Point offset = scrollView->contentOffset();
    // Content 1000 high in bounds of 568 without insets can scroll to 432. Content 300 high under
    // a top inset of 64 gives max(-64, -268), so both limits are -64 and short content stays put.
    const double maxY = std::max(-inset.top, content.height + inset.bottom - size.height);
    const double maxX = std::max(-inset.left, content.width + inset.right - size.width);
    const Point target{clamp(offset.x + dx, -inset.left, maxX), clamp(offset.y + dy, -inset.top, maxY)};
    if (target != offset) {
        scrollView->setContentOffset(target);
    }
}

void DesktopShell::scrollToTop() {
    Window* window = Application::sharedApplication().keyWindow();
    if (window == nullptr) {
        return;
    }
    std::vector<ScrollView*> found;
    collectScrollsToTop(*window, found);
    // With two or more candidates the click is ambiguous, so none of them moves.
    if (found.size() == 1) {
        ScrollView& scrollView = *found.front();
        // The top is minus the inset, not 0: with a top inset of 64 the content rests at y -64.
        // The horizontal offset is kept.
        scrollView.setContentOffset({scrollView.contentOffset().x, -scrollView.contentInset().top}, true);
    }
}

void DesktopShell::handleKey(const SDL_Event& event) {
    // Editing keys go first and with their auto-repeats, so holding backspace keeps deleting;
    // repeats of media keys are dropped below.
    if (sendEditingKey(event.key.keysym.scancode)) {
        return;
    }
    // The media keys, while the window has the focus, are the headset's commands.
    EventSubtype command = EventSubtype::none;
    switch (event.key.keysym.scancode) {
    case SDL_SCANCODE_AUDIOPLAY:
        command = EventSubtype::remoteControlTogglePlayPause;
        break;
    case SDL_SCANCODE_AUDIONEXT:
        command = EventSubtype::remoteControlNextTrack;
        break;
    case SDL_SCANCODE_AUDIOPREV:
        command = EventSubtype::remoteControlPreviousTrack;
        break;
    case SDL_SCANCODE_AUDIOSTOP:
        command = EventSubtype::remoteControlStop;
        break;
    default:
        return;
    }
    if (event.key.repeat == 0) {
        Application::sharedApplication().sendRemoteControlEvent(command);
    }
}

// The scancode comes as an int because the header includes no SDL. True means that the key is an
// editing key, even when there was no key window to take it.
bool DesktopShell::sendEditingKey(int scancode) {
    Key key;
    switch (static_cast<SDL_Scancode>(scancode)) {
    case SDL_SCANCODE_BACKSPACE:
        key = Key::backspace;
        break;
    case SDL_SCANCODE_DELETE:
        key = Key::deleteForward;
        break;
    case SDL_SCANCODE_LEFT:
        key = Key::left;
        break;
    case SDL_SCANCODE_RIGHT:
        key = Key::right;
        break;
    case SDL_SCANCODE_HOME:
        key = Key::home;
        break;
    case SDL_SCANCODE_END:
        key = Key::end;
        break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        key = Key::returnKey;
        break;
    default:
        return false;
    }
    if (Window* window = Application::sharedApplication().keyWindow()) {
        window->sendKey(key);
    }
    return true;
}

// SDL can switch text input on by itself when video starts, so it is turned off before the
// notifications take over.
void DesktopShell::observeTextInput() {
    // Text input (and with it the input method) is on only while a text responder is first.
    SDL_StopTextInput();
    auto& center = core::NotificationCenter::defaultCenter();
    // The blocks capture nothing; this is only the key by which the destructor removes both
    // observers.
    center.addObserver(this, TextInputDidBeginNotification, nullptr,
                       [](const auto&) { SDL_StartTextInput(); });
    center.addObserver(this, TextInputDidEndNotification, nullptr, [](const auto&) { SDL_StopTextInput(); });
}

bool DesktopShell::isTextInputOn() const { return SDL_IsTextInputActive() == SDL_TRUE; }

void DesktopShell::handleWindowEvent(const SDL_Event& event) {
    Application& application = Application::sharedApplication();
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        application.becomeActive();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // The release may go to another window, so the touch is ended here, before the application
        // resigns.
        cancelTouch();
        application.resignActive();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        cancelTouch();
        application.enterBackground();
        break;
    case SDL_WINDOWEVENT_RESTORED:
        application.enterForeground();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // The window's contents may be lost, so this counts as a change and has a frame presented
        // again.
        Display::setNeedsDisplay();
        break;
    case SDL_WINDOWEVENT_CLOSE:
        requestClose();
        break;
    default:
        break;
    }
}

// One Touch object lives through the gesture and is updated in place. A move or end without a
// beginning is dropped, and without a key window the touch is forgotten undelivered.
void DesktopShell::sendTouch(int phaseNumber, Point point) {
    Window* window = Application::sharedApplication().keyWindow();
    const auto phase = static_cast<TouchPhase>(phaseNumber);
    if (window == nullptr) {
        touch_.reset();
        return;
    }
    const double now = nowSeconds();
    if (phase == TouchPhase::began) {
        if (touch_) {
            cancelTouch();
        }
        touch_ = std::make_shared<Touch>(point, now);
    } else if (!touch_) {
        return;
    } else {
        touch_->update(phase, point, now);
    }
    // This copy keeps the Touch alive for the event. touch_ is emptied before dispatch, so a
    // handler that leads back into the shell finds no finger down.
    std::shared_ptr<Touch> touch = touch_;
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
        touch_.reset();
    }
    window->sendEvent(Event(now, {touch}));
}

void DesktopShell::cancelTouch() {
    if (!touch_) {
        return;
    }
    SDL_CaptureMouse(SDL_FALSE);
    // Cancels at the finger's last known place; sendTouch() then empties touch_, so a second call
    // does nothing.
    sendTouch(static_cast<int>(TouchPhase::cancelled), touch_->locationInView(nullptr));
}

// The views see their touch cancelled and the application goes inactive, then to the background,
// before the loop is told to stop.
void DesktopShell::requestClose() {
    cancelTouch();
    Application& application = Application::sharedApplication();
    application.resignActive();
    application.enterBackground();
    core::RunLoop::main().stop();
}

} // namespace ui
