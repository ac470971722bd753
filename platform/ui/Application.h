#pragma once

// The shared application: its delegate, the application loop, the life-cycle state, background
// tasks, remote-control events, the key window and the status bar.
//
// The delegate is held weakly; whoever starts the application owns it (applicationMain for the
// process). Life-cycle events come from the platform: tests call resignActive(), enterBackground(),
// enterForeground() and becomeActive(); the desktop shell will send them from window focus and
// closing. Background tasks opened with beginBackgroundTaskWithExpirationHandler stay open until
// they are ended; once the application has spent Platform::backgroundTimeLimit() seconds of the
// main run loop's clock in the background, the platform calls the expiration handler of every
// open task. Remote-control events reach the end of the responder chain once
// beginReceivingRemoteControlEvents has been called. The status bar is 20 points high across the
// top of the screen; hiding it with the fade animation fades it out over kStatusBarFadeDuration
// (the drawn alpha follows on the main run loop's clock). When a first responder that takes text
// (KeyInput.h) takes a window's first place, the application posts TextInputDidBeginNotification
// and, unless it shows already, shows the keyboard; when the place goes to a responder that takes
// no text (or to none), it posts TextInputDidEndNotification and hides the keyboard. The keyboard
// lies across the bottom of the screen, core::Platform::keyboardHeight() points high; it appears
// and goes at once, each time between its will and did notifications. Main thread only.

#include "ui/Geometry.h"
#include "ui/Responder.h"
#include "ui/Touch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class Timer;
class UserInfo;
} // namespace core

namespace ui {

class ApplicationDelegate;
class View;
class Window;

// Posted on the default center (object: the application) once the delegate has been told that
// launching has finished.
inline constexpr std::string_view ApplicationDidFinishLaunchingNotification =
    "ApplicationDidFinishLaunchingNotification";

// Posted on the default center (object: the responder) when a responder that takes text has
// become, or has stopped being, the first responder of its window: the platform's cue to start
// or stop taking text from the keyboard.
inline constexpr std::string_view TextInputDidBeginNotification = "TextInputDidBeginNotification";
inline constexpr std::string_view TextInputDidEndNotification = "TextInputDidEndNotification";

// Posted on the default center (no object) around the keyboard's showing and hiding. The user
// info gives the keyboard's frame in screen coordinates before and after (as text in the form
// "{{x, y}, {width, height}}": read it with keyboardFrameFromUserInfo) and the duration of its
// movement in seconds (a double, 0: it moves at once).
inline constexpr std::string_view KeyboardWillShowNotification = "KeyboardWillShowNotification";
inline constexpr std::string_view KeyboardDidShowNotification = "KeyboardDidShowNotification";
inline constexpr std::string_view KeyboardWillHideNotification = "KeyboardWillHideNotification";
inline constexpr std::string_view KeyboardDidHideNotification = "KeyboardDidHideNotification";
inline constexpr std::string_view KeyboardFrameBeginUserInfoKey = "KeyboardFrameBeginUserInfoKey";
inline constexpr std::string_view KeyboardFrameEndUserInfoKey = "KeyboardFrameEndUserInfoKey";
inline constexpr std::string_view KeyboardAnimationDurationUserInfoKey =
    "KeyboardAnimationDurationUserInfoKey";

// The keyboard frame under the key of a keyboard notification's user info; none when it is missing
// or not of the form.
std::optional<Rect> keyboardFrameFromUserInfo(const core::UserInfo& userInfo, std::string_view key);

enum class ApplicationState { active = 0, inactive = 1, background = 2 };
enum class StatusBarAnimation { none = 0, fade = 1, slide = 2 };
enum class StatusBarStyle { defaultStyle = 0, lightContent = 1 };

using BackgroundTaskIdentifier = std::uint64_t;
inline constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;

class Application : public Responder {
  public:
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kStatusBarFadeDuration = 0.25;

    static Application& sharedApplication();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // The delegate, when it is a responder.
    Responder* nextResponder() const override;

    // ---- Launching and the loop (applicationMain does both for the process)

    // Makes delegate the application's delegate (the caller keeps it), tells it
    // didFinishLaunchingWithOptions, posts ApplicationDidFinishLaunchingNotification and makes the
    // application active. Answers what the delegate answered. Does not run the loop.
    bool launch(const std::shared_ptr<ApplicationDelegate>& delegate);
    // Runs the main run loop until it is asked to stop (core::RunLoop::stop, from any thread),
    // then tells the delegate applicationWillTerminate. Answers the exit status, 0.
    int run();

    // ---- Life cycle (each call does nothing where the state already is what it leads to)

    // Inactive until launched.
    ApplicationState applicationState() const { return state_; }
    // Active to inactive (a call comes in, the user leaves): applicationWillResignActive.
    void resignActive();
    // To the background, resigning active first when active: applicationDidEnterBackground. The
    // background time starts running.
    void enterBackground();
    // Back from the background to inactive: applicationWillEnterForeground. The background time
    // stops; it starts afresh at the next entering.
    void enterForeground();
    // To active, entering the foreground first when in the background: applicationDidBecomeActive.
    void becomeActive();

    // ---- Background tasks

    // Opens a task and answers its identifier (never BackgroundTaskInvalid). When the background
    // time runs out, the handler is called once, on the main thread; it should end the task. A
    // task opened after the time has run out, while still in the background, expires on the main
    // run loop's next turn.
    BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    // Ends an open task; an identifier that names no open task is ignored.
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t openBackgroundTaskCount() const { return tasks_.size(); }
    bool isBackgroundTaskOpen(BackgroundTaskIdentifier identifier) const {
        return tasks_.count(identifier) != 0;
    }
    // Seconds left before the open tasks expire: the largest double outside the background.
    double backgroundTimeRemaining() const;

    // ---- Remote control

    void beginReceivingRemoteControlEvents() { receivingRemoteControl_ = true; }
    void endReceivingRemoteControlEvents() { receivingRemoteControl_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivingRemoteControl_; }
    // Delivers a remote-control event with the subtype, stamped now, to the end of the responder
    // chain: it starts at the key window (the application itself when there is none) and goes on
    // through the application to its delegate. The platform's hook for headset and lock-screen
    // commands (the desktop's media controls, which bring the media keys, and tests). Answers false,
    // delivering nothing, while the application does not receive remote-control events.
    bool sendRemoteControlEvent(EventSubtype subtype);

    // ---- Interaction
    // While one or more callers ask for it (a transition between screens runs), windows drop
    // every touch that begins; a touch that began earlier goes on being delivered.
    void beginIgnoringInteractionEvents() { ++ignoringInteraction_; }
    void endIgnoringInteractionEvents() {
        if (ignoringInteraction_ > 0) {
            --ignoringInteraction_;
        }
    }
    bool isIgnoringInteractionEvents() const { return ignoringInteraction_ > 0; }

    // ---- Windows and the status bar

    Window* keyWindow() const;

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::none);
    // The animation of the last change of the status bar's visibility.
    StatusBarAnimation lastStatusBarAnimation() const { return lastAnimation_; }
    // 1 while shown, 0 while hidden, in between during a fade.
    double statusBarAlpha() const;
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style);
    // (0, 0, 320, 20) while shown; a zero rectangle while hidden.
    Rect statusBarFrame() const;

    // ---- Opening web addresses
    // Hands the address to the desktop's opener (core::Platform::urlOpenerCommand(), found on
    // PATH), spawned with the address as its one argument and no shell, so nothing in the address
    // is read as a command or an option. Answers whether the opener was started: false for an
    // empty address, one that begins with "-", or an opener that cannot be run. The opener runs on
    // by itself; the application reaps it on the main run loop once it has exited.
    bool openURL(const std::string& url);
    // Whether the opener command can be found (an executable file on PATH, or at its path).
    bool canOpenURLs() const;

    // ---- The keyboard

    // Shown while a responder that takes text is first.
    bool isKeyboardVisible() const { return keyboardVisible_; }
    // Across the bottom of the main screen, Platform::keyboardHeight() high, while shown; below
    // the screen while hidden.
    Rect keyboardFrame() const;

    // Back to the state at start (no delegate, inactive, no background task, no remote control,
    // no key window, status bar shown, keyboard hidden, no bar appearance set on the proxies);
    // tests call this in their tear-down.
    void resetToDefaults();

  private:
    friend class Window;
    Application() = default;
    void setKeyWindow(Window* window);
    // A window's first responder changed from resigned to became (either may be nullptr).
    void firstResponderChanged(View* resigned, View* became);
    void moveKeyboard(bool show);

    void startBackgroundTime();
    void stopBackgroundTime();
    void expireOpenTasks();

    struct BackgroundTask {
        std::function<void()> expirationHandler;
        bool expired = false;
    };

    std::weak_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::inactive;

    std::map<BackgroundTaskIdentifier, BackgroundTask> tasks_; // open tasks, in the order begun
    BackgroundTaskIdentifier nextTask_ = 1;
    std::shared_ptr<core::Timer> backgroundTimer_; // runs while in the background
    double backgroundEnteredAt_ = 0;               // seconds on the run loop's clock
    bool backgroundTimeUsedUp_ = false;

    bool receivingRemoteControl_ = false;
    int ignoringInteraction_ = 0;

    std::weak_ptr<Window> keyWindow_;
    bool statusBarHidden_ = false;
    StatusBarAnimation lastAnimation_ = StatusBarAnimation::none;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::defaultStyle;
    double fadeFrom_ = 1;
    double fadeStart_ = 0; // seconds on the run loop's clock; no fade before it
    bool fading_ = false;

    bool keyboardVisible_ = false;
};

// Makes a new delegate for applicationMain.
using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// The application loop of the process's entry point. While it runs, SIGINT and SIGTERM make the
// application resign, enter the background and stop the main run loop (through a
// core::SignalWatcher). It makes the delegate, launches the shared
// application with it and runs the application until asked to stop; then it lets the delegate go
// and answers the exit status. The arguments are taken as the entry point has them and not read:
// the application has no command line.
int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate);

template <typename Delegate> int applicationMain(int argc, char** argv) {
    return applicationMain(argc, argv, [] { return std::make_shared<Delegate>(); });
}

} // namespace ui
