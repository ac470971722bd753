/*
 * Holds the application's shared state and moves it between active, inactive and background,
 * telling the delegate as it goes. applicationMain launches the delegate, runs the main loop until
 * it is stopped, and then lets the delegate go. Background time and the status bar's fade are both
 * worked out from the main run loop's clock. A change of first responder drives the keyboard,
 * which exists here as a frame and a set of notifications. Web addresses are handed to a separate
 * opener process, which a timer later reaps.
 */
#include "ui/Application.h"

#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "core/SignalWatcher.h"
#include "core/Timer.h"
#include "ui/ApplicationDelegate.h"
#include "ui/Display.h"
#include "ui/KeyInput.h"
#include "ui/NavigationBar.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"
#include "ui/TabBar.h"
#include "ui/Toolbar.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace ui {

namespace {

double nowSeconds() { return core::RunLoop::main().now().time_since_epoch().count(); }

// Writes the form that keyboardFrameFromUserInfo reads back, such as {{0, 264}, {320, 216}};
// change the two together. %g keeps six significant digits.
std::string stringFromRect(const Rect& r) {
    char text[160];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", r.x(), r.y(), r.width(), r.height());
    return text;
}

} // namespace

std::optional<Rect> keyboardFrameFromUserInfo(const core::UserInfo& userInfo, std::string_view key) {
    const auto text = userInfo.string(key);
    if (!text) {
        return std::nullopt;
    }
    double x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    // The fifth conversion takes the brace after the height, so a text cut off before it yields
    // four and is refused. Anything after that brace is not looked at.
    if (std::sscanf(text->c_str(), "{{%lf, %lf}, {%lf, %lf}%c", &x, &y, &w, &h, &end) != 5 || end != '}') {
        return std::nullopt;
    }
    return Rect{x, y, w, h};
}

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

// The delegate joins the responder chain only if it is also a Responder; otherwise, or once it is
// gone, the chain ends here.
Responder* Application::nextResponder() const { return dynamic_cast<Responder*>(delegate_.lock().get()); }

// ---- Launching and the loop

bool Application::launch(const std::shared_ptr<ApplicationDelegate>& delegate) {
    core::RunLoop::main().assertMainThread();
    // Held weakly, so the caller must keep the delegate alive. It finishes its own launching
    // before observers get the notification, and the application becomes active last, whatever the
    // delegate answered.
    delegate_ = delegate;
    const bool answer = delegate ? delegate->didFinishLaunchingWithOptions(*this) : true;
    core::NotificationCenter::defaultCenter().post(ApplicationDidFinishLaunchingNotification, this);
    becomeActive();
    return answer;
}

int Application::run() {
    core::RunLoop::main().run();
    if (auto delegate = delegate_.lock()) {
        delegate->applicationWillTerminate(*this);
    }
    return 0;
}

int applicationMain(int /*argc*/, char** /*argv*/, const ApplicationDelegateFactory& makeDelegate) {
    // Asked to quit, the application leaves as when its window closes: it resigns, enters the
    // background, and the loop ends.
    core::SignalWatcher quit({SIGINT, SIGTERM}, [](int) {
        // Posting makes the life cycle change run as a task of the main loop and not inside the
        // watcher's callback. stop comes after enterBackground, so the delegate hears of the
        // background before run tells it of termination.
        core::RunLoop::main().post([] {
            Application::sharedApplication().enterBackground();
            core::RunLoop::main().stop();
        });
    });
    Application& application = Application::sharedApplication();
    // This is the strong reference that keeps the delegate alive through run. It is dropped before
    // returning, so the delegate does not live on into the destruction of static objects.
    std::shared_ptr<ApplicationDelegate> delegate = makeDelegate();
    application.launch(delegate);
    const int status = application.run();
    application.setDelegate({});
    delegate.reset();
    return status;
}

// ---- Life cycle

void Application::resignActive() {
    if (state_ != ApplicationState::active) {
        return;
    }
    // The state changes before the delegate is told, so the delegate reads the new state and a
    // nested call returns at the check above. The other transitions follow the same order.
    state_ = ApplicationState::inactive;
    if (auto delegate = delegate_.lock()) {
        delegate->applicationWillResignActive(*this);
    }
}

void Application::enterBackground() {
    // An active application passes through inactive first. The check below then stops a second
    // entry, and also the case where the delegate changed the state while resigning.
    resignActive();
    if (state_ != ApplicationState::inactive) {
        return;
    }
    state_ = ApplicationState::background;
    // Started before the delegate is told, so backgroundTimeRemaining already counts down when the
    // delegate asks.
    startBackgroundTime();
    if (auto delegate = delegate_.lock()) {
        delegate->applicationDidEnterBackground(*this);
    }
}

void Application::enterForeground() {
    if (state_ != ApplicationState::background) {
        return;
    }
    state_ = ApplicationState::inactive;
    stopBackgroundTime();
    if (auto delegate = delegate_.lock()) {
        delegate->applicationWillEnterForeground(*this);
    }
}

void Application::becomeActive() {
    // From the background this first steps to inactive, so the delegate hears that it enters the
    // foreground and then that it became active.
    enterForeground();
    if (state_ != ApplicationState::inactive) {
        return;
    }
    state_ = ApplicationState::active;
    if (auto delegate = delegate_.lock()) {
        delegate->applicationDidBecomeActive(*this);
    }
}

// ---- Background tasks

BackgroundTaskIdentifier
Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    core::RunLoop::main().assertMainThread();
    const BackgroundTaskIdentifier identifier = nextTask_++;
    tasks_.emplace(identifier, BackgroundTask{std::move(handler), false});
    // The timer has already fired for this stay in the background, so a late task needs its own
    // expiry. It is posted so that the caller has the identifier before the handler runs, and
    // checked again because the application may have returned by then.
    if (state_ == ApplicationState::background && backgroundTimeUsedUp_) {
        core::RunLoop::main().post([this] {
            if (state_ == ApplicationState::background && backgroundTimeUsedUp_) {
                expireOpenTasks();
            }
        });
    }
    return identifier;
}

// An unknown or already ended identifier changes nothing.
void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) { tasks_.erase(identifier); }

double Application::backgroundTimeRemaining() const {
    if (state_ != ApplicationState::background) {
        return std::numeric_limits<double>::max();
    }
    // With a limit of 30 seconds, 12 seconds in the background leave 18, and 40 leave 0.
    const double spent = nowSeconds() - backgroundEnteredAt_;
    return std::max(0.0, core::Platform::backgroundTimeLimit() - spent);
}

void Application::startBackgroundTime() {
    // Clears the timer and the used-up flag of an earlier stay, so each stay gets the full limit.
    stopBackgroundTime();
    backgroundEnteredAt_ = nowSeconds();
    backgroundTimer_ = core::Timer::scheduledTimer(core::Duration(core::Platform::backgroundTimeLimit()),
                                                   core::Repeats::once, [this](core::Timer&) {
                                                       backgroundTimer_.reset();
                                                       // Set before the handlers run, so that a task begun
                                                       // by one of them is seen as late and gets its own
                                                       // expiry.
                                                       backgroundTimeUsedUp_ = true;
                                                       expireOpenTasks();
                                                   });
}

void Application::stopBackgroundTime() {
    if (backgroundTimer_) {
        backgroundTimer_->invalidate();
        backgroundTimer_.reset();
    }
    backgroundTimeUsedUp_ = false;
}

void Application::expireOpenTasks() {
    // A handler may end its task, end others or begin new ones: each is looked up afresh.
    std::vector<BackgroundTaskIdentifier> due;
    for (const auto& [identifier, task] : tasks_) {
        if (!task.expired) {
            due.push_back(identifier);
        }
    }
    for (const BackgroundTaskIdentifier identifier : due) {
        auto it = tasks_.find(identifier);
        if (it == tasks_.end() || it->second.expired) {
            continue;
        }
        // Marked first so that a nested pass does not run the handler twice. The handler is moved
        // out because it may end its own task, and erasing the entry would destroy the function
        // while it runs. An expired task stays listed until it is ended.
        it->second.expired = true;
        std::function<void()> handler = std::move(it->second.expirationHandler);
        if (handler) {
            handler();
        }
    }
}

// ---- Remote control

bool Application::sendRemoteControlEvent(EventSubtype subtype) {
    core::RunLoop::main().assertMainThread();
    if (!receivingRemoteControl_) {
        return false;
    }
    const Event event(EventType::remoteControl, subtype, nowSeconds());
    // The key window gets the event first; without one the application handles it itself. The
    // result true means the event was passed on, not that something acted on it.
    if (auto window = keyWindow_.lock()) {
        window->remoteControlReceivedWithEvent(event);
    } else {
        remoteControlReceivedWithEvent(event);
    }
    return true;
}

// ---- Windows and the status bar

Window* Application::keyWindow() const {
    // The window is held weakly, so this gives nullptr once it is destroyed. The returned pointer
    // does not keep it alive.
    auto window = keyWindow_.lock();
    return window.get();
}

void Application::setKeyWindow(Window* window) {
    // shared_from_this needs a window already owned by a shared_ptr.
    keyWindow_ = window != nullptr ? std::static_pointer_cast<Window>(window->shared_from_this()) : nullptr;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    // Read before the fields change, since statusBarAlpha depends on them. A fade reversed halfway
    // thus starts from 0.5 and does not jump.
    const double drawn = statusBarAlpha();
    lastAnimation_ = animation;
    statusBarHidden_ = hidden;
    fading_ = animation == StatusBarAnimation::fade;
    fadeFrom_ = drawn;
    fadeStart_ = nowSeconds();
    Display::setNeedsDisplay();
}

void Application::setStatusBarStyle(StatusBarStyle style) {
    statusBarStyle_ = style;
    Display::setNeedsDisplay();
}

double Application::statusBarAlpha() const {
    const double target = statusBarHidden_ ? 0 : 1;
    if (!fading_) {
        return target;
    }
    // Halfway through hiding a fully shown bar, t is 0.5 and the alpha 1 + (0 - 1) * 0.5 = 0.5.
    // fading_ stays set afterwards, and the clamp then holds the alpha at its target.
    const double t = std::clamp((nowSeconds() - fadeStart_) / kStatusBarFadeDuration, 0.0, 1.0);
    return fadeFrom_ + (target - fadeFrom_) * t;
}

Rect Application::statusBarFrame() const {
    // The frame follows the flag at once, even while the bar is still fading out.
    if (statusBarHidden_) {
        return {};
    }
    return {0, 0, Screen::mainScreen().bounds().width(), kStatusBarHeight};
}

// ---- The keyboard

Rect Application::keyboardFrame() const {
    const Rect screen = Screen::mainScreen().bounds();
    const double height = core::Platform::keyboardHeight();
    // A hidden keyboard keeps its size and lies just below the screen. On a screen 480 high, a
    // keyboard of 216 has y 264 when shown and 480 when hidden.
    const double y = keyboardVisible_ ? screen.maxY() - height : screen.maxY();
    return {screen.x(), y, screen.width(), height};
}

void Application::firstResponderChanged(View* resigned, View* became) {
    auto& center = core::NotificationCenter::defaultCenter();
    const bool resignedTakesText = dynamic_cast<KeyInput*>(resigned) != nullptr;
    const bool becameTakesText = dynamic_cast<KeyInput*>(became) != nullptr;
    // The end of the old input is announced before the start of the new one. Moving between two
    // text inputs leaves the keyboard up, so no keyboard notification is posted.
    if (resignedTakesText) {
        center.post(TextInputDidEndNotification, resigned);
    }
    if (becameTakesText) {
        center.post(TextInputDidBeginNotification, became);
    }
    if (becameTakesText != keyboardVisible_) {
        moveKeyboard(becameTakesText);
    }
}

void Application::moveKeyboard(bool show) {
    auto& center = core::NotificationCenter::defaultCenter();
    // Both frames come from keyboardFrame, so this one must be taken before keyboardVisible_
    // changes.
    const Rect begin = keyboardFrame();
    keyboardVisible_ = show;
    const Rect end = keyboardFrame();
    core::UserInfo info;
    info.set(KeyboardFrameBeginUserInfoKey, stringFromRect(begin));
    info.set(KeyboardFrameEndUserInfoKey, stringFromRect(end));
    // The keyboard moves at once, which is why the will and did notifications follow each other
    // directly with the same frames.
    info.set(KeyboardAnimationDurationUserInfoKey, 0.0);
    center.post(show ? KeyboardWillShowNotification : KeyboardWillHideNotification, nullptr, info);
    center.post(show ? KeyboardDidShowNotification : KeyboardDidHideNotification, nullptr, info);
}

// ---- Opening web addresses

namespace {

// The openers started and not yet reaped.
std::vector<pid_t>& runningOpeners() {
    static std::vector<pid_t> pids;
    return pids;
}

void reapOpeners() {
    auto& pids = runningOpeners();
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A result of 0 means the opener still runs, so it stays listed. ECHILD means there is no
        // such child left to wait for, so the entry is dropped and does not keep the timer going.
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

// Reaps the openers once a second while some run.
void scheduleReaping() {
    static std::weak_ptr<core::Timer> reaper;
    // Openers started while the timer is valid share it; once it has invalidated itself, the next
    // opener starts a new one.
    if (auto timer = reaper.lock(); timer && timer->isValid()) {
        return;
    }
    reaper =
        core::Timer::scheduledTimer(core::Duration(1.0), core::Repeats::repeating, [](core::Timer& timer) {
            reapOpeners();
            if (runningOpeners().empty()) {
                timer.invalidate();
            }
        });
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code form makes a missing path answer false instead of throwing. Directories must
    // be ruled out because X_OK on them means they can be searched.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

bool Application::canOpenURLs() const {
    const std::string command = core::Platform::urlOpenerCommand();
    if (command.empty()) {
        return false;
    }
    // A command with a slash is a path and is checked as it stands; a bare name is looked for in
    // the directories of PATH.
    if (command.find('/') != std::string::npos) {
        return isExecutableFile(command);
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        // The last entry has no colon after it: substr then takes the whole rest, and the search
        // ends if the command is not there.
        const auto colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty() && isExecutableFile(std::filesystem::path(dir) / command)) {
            return true;
        }
        if (colon == std::string_view::npos) {
            return false;
        }
        rest.remove_prefix(colon + 1);
    }
}

bool Application::openURL(const std::string& url) {
    reapOpeners();
    // The opener could take a leading dash for an option, and a null character would cut the
    // argument short.
    if (url.empty() || url.front() == '-' || url.find('\0') != std::string::npos) {
        return false;
    }
    std::string command = core::Platform::urlOpenerCommand();
    if (command.empty()) {
        return false;
    }
    // argv needs writable characters, hence the copy. The program is started directly, without a
    // shell, so the address needs no quoting.
    std::string argument = url;
    char* argv[] = {command.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    runningOpeners().push_back(pid);
    scheduleReaping();
    // Says that the opener was started, not that it managed to open the address.
    return true;
}

void Application::resetToDefaults() {
    keyboardVisible_ = false;
    delegate_.reset();
    state_ = ApplicationState::inactive;
    // Cancels the timer, so no expiry from before the reset can fire later. The open tasks are
    // then dropped without running their handlers, and identifiers start again at 1.
    stopBackgroundTime();
    tasks_.clear();
    nextTask_ = 1;
    receivingRemoteControl_ = false;
    ignoringInteraction_ = 0;
    keyWindow_.reset();
    statusBarHidden_ = false;
    lastAnimation_ = StatusBarAnimation::none;
    statusBarStyle_ = StatusBarStyle::defaultStyle;
    fading_ = false;
    fadeFrom_ = 1;
    NavigationBar::appearance() = {};
    Toolbar::appearance() = {};
    TabBar::appearance() = {};
    RefreshControl::appearance() = {};
}

} // namespace ui
