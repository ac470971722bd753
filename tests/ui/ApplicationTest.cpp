/*
 * Exercises the shared application object from launch to termination: its state changes, the run
 * loop's end, background task expiry and remote-control events. Most tests launch the application
 * with a LoggingDelegate, drive it by direct calls, then compare the delegate's log or events with
 * what they expect. Where time matters they move it with the fixture's advance() instead of
 * waiting. The application is one object for the process, and the launch test expects it to be
 * inactive beforehand, so no test may depend on state left by another.
 */
#include "ui/Application.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "support/UITestFixture.h"
#include "ui/ApplicationDelegate.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ui::Application;
using ui::ApplicationState;
using ui::EventSubtype;
using ui::EventType;

// A delegate that logs what the application tells it, and the remote-control events that reach
// it at the end of the responder chain.
class LoggingDelegate : public ui::Responder, public ui::ApplicationDelegate {
  public:
    bool didFinishLaunchingWithOptions(Application&) override {
        log.push_back("didFinishLaunching");
        // An empty std::function throws when called, so tests that leave onLaunch unset need this
        // check.
        if (onLaunch) {
            onLaunch();
        }
        return launchAnswer;
    }
    void applicationWillResignActive(Application&) override { log.push_back("willResignActive"); }
    void applicationDidEnterBackground(Application&) override { log.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(Application&) override { log.push_back("willEnterForeground"); }
    void applicationDidBecomeActive(Application&) override { log.push_back("didBecomeActive"); }
    void applicationWillTerminate(Application&) override { log.push_back("willTerminate"); }
    // Keeps a copy, so tests can examine the event after the dispatch that delivered it has
    // returned.
    void remoteControlReceivedWithEvent(const ui::Event& event) override { events.push_back(event); }

    std::vector<std::string> log;
    std::vector<ui::Event> events;
    // The value handed back from the launch callback. The launch test sets it to false to see that
    // launch() returns it.
    bool launchAnswer = true;
    std::function<void()> onLaunch;
};

class ApplicationTest : public testsupport::UITestFixture {
  protected:
    Application& app = Application::sharedApplication();
    // Made anew for every test, since gtest builds a fresh fixture object each time. Holding it
    // here keeps the delegate alive for the whole test, whatever the application does with its own
    // reference.
    std::shared_ptr<LoggingDelegate> delegate = std::make_shared<LoggingDelegate>();
};

TEST_F(ApplicationTest, LaunchingTellsTheDelegateThenAnnouncesItAndBecomesActive) {
    std::vector<std::string> order;
    const void* object = nullptr;
    // Just its address matters: it identifies the observer when adding and removing it.
    int owner = 0;
    // The block copies the delegate's log at the moment of the notification. That copy holds
    // didFinishLaunching but not yet didBecomeActive, which pins the notification between the two
    // callbacks.
    core::NotificationCenter::defaultCenter().addObserver(
        &owner, ui::ApplicationDidFinishLaunchingNotification, nullptr, [&](const core::Notification& n) {
            object = n.object;
            order = delegate->log;
        });
    // A false answer must come back from launch() without stopping the launch: the application
    // still ends up active with its delegate set.
    delegate->launchAnswer = false;
    EXPECT_EQ(app.applicationState(), ApplicationState::inactive);

    EXPECT_FALSE(app.launch(delegate));
    // The block captures locals of this test by reference, so it has to go before they do.
    core::NotificationCenter::defaultCenter().removeObserver(&owner);

    EXPECT_EQ(order, (std::vector<std::string>{"didFinishLaunching"}));
    EXPECT_EQ(object, &app);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"didFinishLaunching", "didBecomeActive"}));
    EXPECT_EQ(app.applicationState(), ApplicationState::active);
    EXPECT_EQ(app.delegate(), delegate);
}

TEST_F(ApplicationTest, LifeCycleEventsMoveTheStateAndTellTheDelegateOnlyWhenTheyApply) {
    app.launch(delegate);
    delegate->log.clear();
    struct Step {
        std::function<void()> event;
        ApplicationState state;
        std::vector<std::string> told;
    };
    // Each step starts from the state the one before it left, so the order matters. Going from
    // active to background passes through inactive, hence two callbacks; becomeActive() from the
    // background likewise enters the foreground first. enterForeground() alone stops at inactive
    // and needs a becomeActive() to follow. An empty list means the call does not apply in that
    // state and must tell the delegate nothing.
    const Step steps[] = {
        {[&] { app.resignActive(); }, ApplicationState::inactive, {"willResignActive"}},
        {[&] { app.resignActive(); }, ApplicationState::inactive, {}},
        {[&] { app.becomeActive(); }, ApplicationState::active, {"didBecomeActive"}},
        {[&] { app.enterForeground(); }, ApplicationState::active, {}},
        {[&] { app.enterBackground(); },
         ApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        {[&] { app.enterBackground(); }, ApplicationState::background, {}},
        {[&] { app.resignActive(); }, ApplicationState::background, {}},
        {[&] { app.becomeActive(); }, ApplicationState::active, {"willEnterForeground", "didBecomeActive"}},
        {[&] { app.enterBackground(); },
         ApplicationState::background,
         {"willResignActive", "didEnterBackground"}},
        {[&] { app.enterForeground(); }, ApplicationState::inactive, {"willEnterForeground"}},
        {[&] { app.becomeActive(); }, ApplicationState::active, {"didBecomeActive"}},
    };
    int i = 0;
    for (const Step& step : steps) {
        delegate->log.clear();
        step.event();
        EXPECT_EQ(app.applicationState(), step.state) << "step " << i;
        EXPECT_EQ(delegate->log, step.told) << "step " << i;
        ++i;
    }
}

TEST_F(ApplicationTest, RunEndsWhenAnotherThreadStopsTheLoopAndThenTellsTheDelegateItTerminates) {
    app.launch(delegate);
    bool ranFirst = false;
    // The thread may get to stop() before the main thread reaches run(), so this also needs an
    // early stop to count; otherwise run() would not return.
    std::thread stopper([&] {
        core::RunLoop::main().post([&] { ranFirst = true; });
        core::RunLoop::main().stop();
    });
    EXPECT_EQ(app.run(), 0);
    stopper.join();
    // The loop may have ended with the posted block still queued. One more turn runs it, so the
    // check below does not depend on which came first.
    core::RunLoop::main().runOnce();
    EXPECT_TRUE(ranFirst);
    EXPECT_EQ(delegate->log.back(), "willTerminate");
}

TEST_F(ApplicationTest, ApplicationMainRunsUntilSIGTERMThenLetsTheDelegateGo) {
    // A weak pointer sees the delegate without keeping it alive, so expired() afterwards proves
    // that applicationMain() and the application have both let go of it.
    std::weak_ptr<LoggingDelegate> made;
    const int status = ui::applicationMain(0, nullptr, [&] {
        auto d = std::make_shared<LoggingDelegate>();
        made = d;
        // The signal goes to the whole process once the loop runs, as a `kill` from outside would.
        d->onLaunch = [] { core::RunLoop::main().post([] { ::kill(::getpid(), SIGTERM); }); };
        return d;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(made.expired());
    EXPECT_EQ(app.delegate(), nullptr);

    // Passing null as the new action makes sigaction() only read the current disposition into now.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "SIGTERM keeps its default disposition after the loop";
}

TEST_F(ApplicationTest, BackgroundTasksExpireWhenTheBackgroundTimeRunsOutEachHandlerOnce) {
    core::Platform::setBackgroundTimeLimit(30);
    app.launch(delegate);
    std::vector<ui::BackgroundTaskIdentifier> expired;
    bool offMain = false;
    // Declared ahead of the calls because the handlers capture them by reference: the identifier
    // is assigned when begin returns, and the handler reads it later, when it expires.
    ui::BackgroundTaskIdentifier first = 0;
    ui::BackgroundTaskIdentifier second = 0;
    // Ending its own task from inside the handler changes the set of open tasks in the middle of
    // expiry, and the second handler must still get its turn.
    first = app.beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back(first);
        offMain = offMain || !core::isMainThread();
        app.endBackgroundTask(first);
    });
    // This handler forgets to end its task.
    second = app.beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(second); });
    EXPECT_NE(first, ui::BackgroundTaskInvalid);
    EXPECT_NE(second, ui::BackgroundTaskInvalid);
    EXPECT_NE(first, second);
    // In the foreground there is no limit, reported as the largest double.
    EXPECT_EQ(app.backgroundTimeRemaining(), std::numeric_limits<double>::max());

    advance(100); // time in the foreground does not count
    app.enterBackground();
    // Counted from enterBackground(), 29.5 of the 30 seconds are used and 0.5 remain; the 100
    // seconds before it leave no trace.
    advance(29.5);
    EXPECT_TRUE(expired.empty());
    EXPECT_DOUBLE_EQ(app.backgroundTimeRemaining(), 0.5);
    advance(0.5);
    EXPECT_EQ(expired, (std::vector<ui::BackgroundTaskIdentifier>{first, second}));
    EXPECT_FALSE(offMain);
    EXPECT_FALSE(app.isBackgroundTaskOpen(first));
    EXPECT_TRUE(app.isBackgroundTaskOpen(second)) << "a task stays open until it is ended";
    EXPECT_EQ(app.backgroundTimeRemaining(), 0);

    advance(1000);
    EXPECT_EQ(expired.size(), 2u) << "a handler runs once";
    // The second call for the same task and the one for the invalid identifier must change
    // nothing, leaving the count at exactly zero.
    app.endBackgroundTask(second);
    app.endBackgroundTask(second);
    app.endBackgroundTask(ui::BackgroundTaskInvalid);
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u);
}

TEST_F(ApplicationTest, ReturningToTheForegroundStopsTheBackgroundTimeWhichStartsAfreshLater) {
    app.launch(delegate); // the default limit, 600 s
    int expiries = 0;
    ui::BackgroundTaskIdentifier task = 0;
    task = app.beginBackgroundTaskWithExpirationHandler([&] {
        ++expiries;
        app.endBackgroundTask(task);
    });
    app.enterBackground();
    advance(599);
    app.becomeActive();
    advance(1000);
    // The two stays add up to 1198 seconds, well past 600, yet nothing expires because the second
    // starts with the full limit: 600 - 599 leaves 1.
    app.enterBackground();
    advance(599);
    EXPECT_EQ(expiries, 0);
    EXPECT_DOUBLE_EQ(app.backgroundTimeRemaining(), 1);
    advance(1);
    EXPECT_EQ(expiries, 1);
}

TEST_F(ApplicationTest, ATaskBegunAfterTheTimeRanOutExpiresOnTheNextTurn) {
    core::Platform::setBackgroundTimeLimit(10);
    app.launch(delegate);
    app.enterBackground();
    advance(10);
    bool expired = false;
    // The handler waits for a later loop turn, so a caller has received the identifier by the time
    // its handler may want to use it.
    const auto task = app.beginBackgroundTaskWithExpirationHandler([&] { expired = true; });
    EXPECT_FALSE(expired) << "not inside the call that begins it";
    runLoopTurn();
    EXPECT_TRUE(expired);
    EXPECT_TRUE(app.isBackgroundTaskOpen(task));
}

TEST_F(ApplicationTest, RemoteControlEventsReachTheEndOfTheChainOnlyWhileReceiving) {
    app.launch(delegate);
    EXPECT_FALSE(app.sendRemoteControlEvent(EventSubtype::remoteControlPlay));
    EXPECT_TRUE(delegate->events.empty());

    app.beginReceivingRemoteControlEvents();
    // Moves the clock on from its starting value, so that a timestamp stuck at the start would
    // fail the comparison below.
    advance(2.5);
    EXPECT_TRUE(app.sendRemoteControlEvent(EventSubtype::remoteControlNextTrack)); // no window yet
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    EXPECT_TRUE(app.sendRemoteControlEvent(EventSubtype::remoteControlTogglePlayPause)); // through the window
    ASSERT_EQ(delegate->events.size(), 2u);
    EXPECT_EQ(delegate->events[0].type(), EventType::remoteControl);
    EXPECT_EQ(delegate->events[0].subtype(), EventSubtype::remoteControlNextTrack);
    EXPECT_EQ(delegate->events[1].subtype(), EventSubtype::remoteControlTogglePlayPause);
    // The event carries the clock's reading at the time of sending; the clock has not moved since,
    // so both sides agree.
    EXPECT_DOUBLE_EQ(delegate->events[1].timestamp(), clock->now().time_since_epoch().count());
    EXPECT_TRUE(delegate->events[1].allTouches().empty());

    app.endReceivingRemoteControlEvents();
    EXPECT_FALSE(app.sendRemoteControlEvent(EventSubtype::remoteControlPause));
    EXPECT_EQ(delegate->events.size(), 2u);
}

TEST_F(ApplicationTest, AResponderBeforeTheDelegateThatHandlesTheEventKeepsIt) {
    // Overrides the handler without calling the base class, which ends the event's way along the
    // responder chain here.
    class Catching : public ui::Window {
      public:
        void remoteControlReceivedWithEvent(const ui::Event&) override { ++caught; }
        int caught = 0;
    };
    app.launch(delegate);
    app.beginReceivingRemoteControlEvents();
    auto window = std::make_shared<Catching>();
    window->makeKeyAndVisible();
    app.sendRemoteControlEvent(EventSubtype::remoteControlStop);
    EXPECT_EQ(window->caught, 1);
    EXPECT_TRUE(delegate->events.empty());
}

} // namespace
