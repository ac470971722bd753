// The application delegate on the real platform pieces: its launch, the remote-control table,
// opening and closing the sidebar, and the background tasks whose expiry fails the pending
// downloads of the shared download queue against the real local catalogue service.

#include "shell/ORVAppDelegate.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVBuildSettings.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "catalog/ORVMixtape.h"
#include "core/NotificationCenter.h"
#include "core/Platform.h"
#include "library/ORVLibraryController.h"
#include "library/ORVTrackDownloadController.h"
#include "net/ReachabilityMonitor.h"
#include "shell/LMRevealViewController.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "tonemp3/ToneMp3.h"
#include "tools/CatalogueService.h"

#include "support/CatalogueServiceEnvironment.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::EventSubtype;
using ui::EventType;

// One test home and one service for the executable: the shared download queue, library store and
// catalogue client are made once and keep their folders and host.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

// Each test reaches the service through this pointer without checking it again. SetUp asserts that
// it is not null, and a fatal failure there makes GoogleTest skip the test body.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

class AppDelegateTest : public testsupport::UITestFixture {
  protected:
    // The base fixture is set up first, then the service is checked, then the shared environment
    // is prepared. The assertion returns from SetUp at once, so prepareTest does not run without a
    // service.
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
    }
    void TearDown() override {
        // The centre outlives the fixture, while the registered blocks capture the fixture or
        // locals of a test body. Removing everything registered under this fixture before the base
        // teardown keeps a later post from calling into dead objects.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        UITestFixture::TearDown();
    }

    // Logs the names of the notifications posted for the remote-control events, with their
    // object and thread.
    void observeRemoteControlNotifications() {
        // The checks on object, user info and thread sit inside the block, so they run once for
        // each post and not at all when nothing is posted. Tests must therefore also compare the
        // posted list to learn whether a notification arrived.
        for (const auto name : {ORVApplicationDidReceivePlayPauseTrackNotification,
                                ORVApplicationDidReceiveNextTrackNotification,
                                ORVApplicationDidReceivePreviousTrackNotification}) {
            core::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                  [this](const core::Notification& n) {
                                                                      posted.push_back(n.name);
                                                                      EXPECT_EQ(n.object, nullptr);
                                                                      EXPECT_TRUE(n.userInfo.empty());
                                                                      EXPECT_TRUE(core::isMainThread());
                                                                  });
        }
    }

    // The application is shared by the whole process, but GoogleTest builds a new fixture for each
    // test, so the delegate is fresh and the posted list starts empty.
    ui::Application& app = ui::Application::sharedApplication();
    std::shared_ptr<ORVAppDelegate> delegate = std::make_shared<ORVAppDelegate>();
    std::vector<std::string> posted;
};

TEST_F(AppDelegateTest, LaunchStartsTheMonitorOfTheCatalogueHostAndShowsTheRevealContainer) {
    // Null before the launch and set after it shows that launching creates the monitor, not the
    // delegate's constructor.
    EXPECT_EQ(delegate->reachability(), nullptr);
    EXPECT_TRUE(app.launch(delegate));

    const auto& monitor = delegate->reachability();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->hostName(), service()->host());
    // The status may arrive only after the launch has returned, so the main run loop is turned
    // until it changes, for at most ten seconds.
    EXPECT_TRUE(core::RunLoop::main().runUntil(
        [&] { return monitor->currentReachabilityStatus() != net::NetworkStatus::notReachable; }, 10s))
        << "the local service on 127.0.0.1 is reachable";

    const auto& window = delegate->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(app.keyWindow(), window.get());
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->frame(), ui::Screen::mainScreen().bounds());
    ASSERT_NE(delegate->revealController(), nullptr);
    EXPECT_EQ(window->rootViewController(), delegate->revealController());
    EXPECT_EQ(delegate->revealController()->view()->superview(), window.get());
    EXPECT_EQ(delegate->revealController()->view()->backgroundColor(), ui::Color::rgb(50, 57, 74));
    EXPECT_FALSE(delegate->revealController()->isSidebarShowing());
}

// The launch puts the delegate into the responder chain, and the observers are in place before the
// first event is sent. The table pairs each subtype with the one notification it must cause, or
// with nullopt for none.
TEST_F(AppDelegateTest, RemoteControlSubtypesPostTheirNotificationOrNothing) {
    app.launch(delegate);
    observeRemoteControlNotifications();
    app.beginReceivingRemoteControlEvents();
    const std::string playPause(ORVApplicationDidReceivePlayPauseTrackNotification);
    const struct {
        EventSubtype subtype;
        std::optional<std::string> notification;
    } cases[] = {
        {EventSubtype::remoteControlPlay, playPause},
        {EventSubtype::remoteControlPause, playPause},
        {EventSubtype::remoteControlStop, std::nullopt},
        {EventSubtype::remoteControlTogglePlayPause, playPause},
        {EventSubtype::remoteControlNextTrack, std::string(ORVApplicationDidReceiveNextTrackNotification)},
        {EventSubtype::remoteControlPreviousTrack,
         std::string(ORVApplicationDidReceivePreviousTrackNotification)},
        {EventSubtype::remoteControlBeginSeekingBackward, std::nullopt},
        {EventSubtype::remoteControlEndSeekingBackward, std::nullopt},
        {EventSubtype::remoteControlBeginSeekingForward, std::nullopt},
        {EventSubtype::remoteControlEndSeekingForward, std::nullopt},
        {EventSubtype::none, std::nullopt},
    };
    for (const auto& c : cases) {
        // Without this, the pause case would still hold the entry from the play case, and its list
        // would have two names instead of one.
        posted.clear();
        // Through the responder chain, from the key window to the delegate at its end.
        ASSERT_TRUE(app.sendRemoteControlEvent(c.subtype));
        const auto expected =
            c.notification ? std::vector<std::string>{*c.notification} : std::vector<std::string>{};
        // Comparing whole lists also catches a notification posted twice. For the stop subtype the
        // send still answers true while the list stays empty, so that answer means the event was
        // handled, not that something was posted.
        EXPECT_EQ(posted, expected) << "subtype " << static_cast<int>(c.subtype);
    }
}

TEST_F(AppDelegateTest, EventsOfAnotherTypePostNothing) {
    app.launch(delegate);
    observeRemoteControlNotifications();
    // These events go straight to the delegate's handler and bypass the application's dispatch, so
    // the handler's own check of the event type is what is tested.
    delegate->remoteControlReceivedWithEvent(ui::Event(0.0, {}));
    delegate->remoteControlReceivedWithEvent(ui::Event(EventType::motion, EventSubtype::motionShake, 0.0));
    // A motion event that carries a remote-control number is still not a remote-control event.
    delegate->remoteControlReceivedWithEvent(
        ui::Event(EventType::motion, EventSubtype::remoteControlPlay, 0.0));
    EXPECT_TRUE(posted.empty());
}

TEST_F(AppDelegateTest, RevealSideNavigationOpensAClosedSidebarAndClosesAnOpenOneOverAQuarterSecond) {
    delegate->revealSideNavigation(); // before the launch there is no sidebar: nothing happens
    app.launch(delegate);
    const auto& reveal = delegate->revealController();
    const auto content = reveal->contentContainerView();
    const struct {
        bool opens;
        double from;
        double to;
    } moves[] = {{true, 0, LMSidebarWidth}, {false, LMSidebarWidth, 0}};
    // The order of the moves matters: the second starts from the open sidebar the first leaves
    // behind. The frame takes its final value as soon as the call returns, while the presentation
    // frame starts at the old position and follows the test clock.
    for (const auto& move : moves) {
        delegate->revealSideNavigation();
        EXPECT_EQ(reveal->isSidebarShowing(), move.opens);
        EXPECT_EQ(content->frame().x(), move.to);
        EXPECT_EQ(content->presentationFrame().x(), move.from);
        advance(LMSidebarAnimationDuration / 2);
        const double halfway = content->presentationFrame().x();
        // Strictly between the two ends is enough, so the test does not depend on the animation
        // curve. The smaller and larger end are picked because closing runs from the sidebar width
        // down to 0.
        EXPECT_GT(halfway, std::min(move.from, move.to));
        EXPECT_LT(halfway, std::max(move.from, move.to));
        advance(LMSidebarAnimationDuration / 2);
        EXPECT_EQ(content->presentationFrame().x(), move.to);
    }
}

// Two tracks of a mixtape whose audio the local service serves below "/media/tracks/".
std::shared_ptr<ORVMixtape> makeMixtape() {
    // The identifiers tie the tracks to the rest of the download test: i = 1 gives track 881 at
    // position 2 with the address "/media/tracks/881.mp3", the same path that is given its audio
    // there and the file name looked for at the end.
    auto mixtape = ORVMixtape::create();
    mixtape->setIdentifier(88);
    mixtape->setTitle("Background Test");
    mixtape->setArtist(ORVArtist::create());
    ORVTrackList list;
    for (int i = 0; i < 2; ++i) {
        auto track = ORVTrack::create(mixtape);
        track->setIdentifier(880 + i);
        track->setPosition(i + 1);
        track->setTitle("Track " + std::to_string(i + 1));
        track->setPlayURL(
            net::URL::parse(service()->baseURL() + "/media/tracks/" + std::to_string(880 + i) + ".mp3"));
        list.push_back(track);
    }
    mixtape->setTracks(list);
    return mixtape;
}

TEST_F(AppDelegateTest, ThreeResignsThenTheBackgroundTimeRunningOutEndEachTaskAndFailThePendingDownloads) {
    // The first download stalls after part of its body (MP3 audio, as the queue wants it), so
    // that the second is still waiting; its stall outlasts the background time, not the other way.
    core::Platform::setDownloadStallTimeLimit(3600);
    const std::string audio = tonemp3::encodeTone(tonemp3::steadyTone(10.0))->bytes;
    tools::AudioAnswer stalled{audio};
    // The stall needs an encoded tone longer than this many bytes; a shorter one would be
    // delivered whole and the first download could finish.
    stalled.stallAfterBytes = 100'000;
    stalled.stall = 20s;
    service()->setAudio("/media/tracks/880.mp3", stalled);
    service()->setAudio("/media/tracks/881.mp3", tools::AudioAnswer{audio});
    std::vector<std::string> events;
    bool chunk = false;
    auto& center = core::NotificationCenter::defaultCenter();
    // This notification is posted for a failed download as well as a finished one, so "done" only
    // says that a download has ended. The library and the files checked at the end tell which way.
    center.addObserver(this, ORVTrackDidDownloadNotification, nullptr,
                       [&](const core::Notification&) { events.push_back("done"); });
    center.addObserver(this, ORVTrackDidDownloadChunkNotification, nullptr,
                       [&](const core::Notification&) { chunk = true; });

    app.launch(delegate);
    auto& downloader = ORVTrackDownloadController::sharedDownloader();
    const auto mixtape = makeMixtape();
    downloader.downloadTrack(mixtape->tracks()[0]);
    downloader.downloadTrack(mixtape->tracks()[1]);
    // A first chunk proves that the download of track 880 is under way before the application
    // leaves the foreground.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return chunk; }, 30s));

    for (int i = 0; i < 2; ++i) {
        app.enterBackground();
        advance(60);
        app.becomeActive();
    }
    app.enterBackground();
    EXPECT_EQ(app.openBackgroundTaskCount(), 3u) << "one task per resign, none ended by coming back";
    // The first task is now 60 + 60 + 599 = 719 seconds old and still open, so the background time
    // counts from the latest resign and not from the start of each task.
    advance(599);
    EXPECT_EQ(app.openBackgroundTaskCount(), 3u);
    EXPECT_TRUE(events.empty());

    // This second completes 600 in the background and all three tasks expire together. Three
    // handlers run, yet only two downloads are pending, so the exact comparison of events below
    // also shows that no download is reported twice.
    advance(1);
    EXPECT_EQ(app.openBackgroundTaskCount(), 0u) << "each handler ended its own task";
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return events.size() >= 2; }, 30s));
    core::RunLoop::main().runUntil([] { return false; }, 0.1s); // nothing more arrives
    EXPECT_EQ(events, (std::vector<std::string>{"done", "done"}));
    EXPECT_TRUE(downloader.downloadQueue().empty());
    EXPECT_EQ(downloader.operationQueue().operationCount(), 0u);
    EXPECT_TRUE(ORVLibraryController::sharedLibraryController().mixtapes().empty()) << "the failure path";
    EXPECT_TRUE(std::filesystem::exists(filePathForFileInDocumentsDirectory("880.mp3"))) << "partly written";
    EXPECT_FALSE(std::filesystem::exists(filePathForFileInDocumentsDirectory("881.mp3"))) << "never started";
}

} // namespace
