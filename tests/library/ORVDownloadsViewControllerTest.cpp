// The Downloads screen in a plain navigation controller in a window, with the real shared
// download queue against the local catalogue service (bodies stalled so that tracks stay
// queued): the empty state, rows coming and going with the queue's notifications, progress routed
// to the shown rows, the row's layout, the menu button and the rendered screen.

#include "library/ORVDownloadsViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "core/NotificationCenter.h"
#include "core/RunLoop.h"
#include "library/ORVDownloadTableViewCell.h"
#include "library/ORVTrackDownloadController.h"
#include "shell/LMRevealViewController.h"
#include "shell/ORVAppDelegate.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/ProgressView.h"
#include "ui/TabBarItem.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::Rect;

// Initialised for its effect: the environment is installed while the program starts, before a test
// runs.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

// Can be null, which is why SetUp asserts on it before anything uses the address.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }
ORVTrackDownloadController& queue() { return ORVTrackDownloadController::sharedDownloader(); }

// Gives each test a mixtape of 30 tracks, with identifiers 9000 to 9029 and titles "Track 1" to
// "Track 30", and a new screen in a visible window. The download queue and the notification center
// are shared by the whole process, so a track left in the queue would show up in the next test's
// screen.
class DownloadsScreenTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        mixtape = ORVMixtape::create();
        mixtape->setIdentifier(90);
        mixtape->setTitle("Night Drive");
        mixtape->setArtist(ORVArtist::create());
        ORVTrackList tracks;
        for (int i = 0; i < 30; ++i) {
            auto track = ORVTrack::create(mixtape);
            track->setIdentifier(9000 + i);
            track->setPosition(i + 1);
            track->setTitle("Track " + std::to_string(i + 1));
            // The address must use the same path that stall() sets up, or the service would not
            // hold this track's body back.
            track->setPlayURL(net::URL::parse(service()->baseURL() + path(i)));
            tracks.push_back(track);
            stall(i);
        }
        mixtape->setTracks(tracks);

        screen = ORVDownloadsViewController::create(ui::TableViewStyle::plain);
        navigation = std::make_shared<ui::NavigationController>(screen);
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Rows and frames come from a layout pass, so the tests start from a finished one and ask
        // for another after they change the queue.
        window->layoutIfNeeded();
    }
    void TearDown() override {
        // The order matters. Cancelling alone is not taken to empty the queue, so the main loop
        // runs until it is empty; next come the operations still finishing, and then the handlers
        // they left on the loop. Only after that do the window and the screen go away.
        queue().operationQueue().cancelAllOperations();
        EXPECT_TRUE(core::RunLoop::main().runUntil([] { return queue().downloadQueue().empty(); }, 30s));
        queue().operationQueue().waitUntilAllOperationsAreFinished();
        // The predicate never holds, so the loop runs for the whole 50 ms and the false answer is
        // ignored.
        core::RunLoop::main().runUntil([] { return false; }, 50ms); // the last handlers
        window.reset();
        navigation.reset();
        screen.reset();
        UITestFixture::TearDown();
    }

    static std::string path(int i) { return "/media/tracks/" + std::to_string(9000 + i) + ".mp3"; }
    // The track's body waits before its first byte until the service stops or the test cancels.
    static void stall(int i, std::size_t afterBytes = 0) {
        // A million bytes make the arithmetic easy: a stall after 250'000 leaves the progress at
        // 0.25.
        tools::AudioAnswer answer{std::string(1'000'000, 'm')};
        answer.stallAfterBytes = afterBytes;
        answer.stall = 60s;
        service()->setAudio(path(i), answer);
    }
    std::shared_ptr<ORVTrack> track(int i) const { return mixtape->tracks().at(static_cast<std::size_t>(i)); }

    // Stands in for the queue's own chunk notification, so a test can move a bar to an exact value
    // while the real body is stalled. The identifier is widened to 64 bits before it goes into the
    // user info.
    static void postProgress(std::int32_t identifier, float progress) {
        core::UserInfo info;
        info.set(ORVTrackIdentifierUserInfoKey, std::int64_t{identifier});
        info.set(ORVTrackProgressUserInfoKey, progress);
        core::NotificationCenter::defaultCenter().post(ORVTrackDidDownloadChunkNotification, nullptr, info);
    }
    std::vector<std::shared_ptr<ORVDownloadTableViewCell>> rows() const {
        std::vector<std::shared_ptr<ORVDownloadTableViewCell>> cells;
        for (const auto& cell : screen->tableView()->visibleCells()) {
            // A cell of another class would become a null entry, which bars() would then
            // dereference.
            cells.push_back(std::dynamic_pointer_cast<ORVDownloadTableViewCell>(cell));
        }
        return cells;
    }
    // Reads the value each bar was set to, not the one it shows in the middle of an animation. The
    // float is widened to double, so 0.5 compares exactly but 0.4 has to be written as 0.4f.
    std::vector<double> bars() const {
        std::vector<double> values;
        for (const auto& row : rows()) {
            values.push_back(row->progressView()->progress());
        }
        return values;
    }
    // Asks for the whole state at once: the cover lies in the table with its picture and text, the
    // table has no content, and the separators are off.
    bool showsEmptyState() const {
        auto& table = *screen->tableView();
        return table.coverView()->superview() == &table && !table.hasContent() &&
               table.detailImageView()->superview() == table.coverView().get() &&
               table.detailLabel()->text() == "No pending downloads." &&
               table.detailImageView()->image() == ui::Image::imageNamed("nodownloads.png") &&
               table.separatorStyle() == ui::TableViewCellSeparatorStyle::none;
    }
    // Running downloads count as well as waiting ones, since a track leaves the queue only when it
    // ends. The answer is false if the count is not reached within 30 seconds.
    bool runUntilQueued(std::size_t count) {
        return core::RunLoop::main().runUntil([&] { return queue().downloadQueue().size() == count; }, 30s);
    }

    std::shared_ptr<ORVMixtape> mixtape;
    std::shared_ptr<ORVDownloadsViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(DownloadsScreenTest, TheScreenIsTitledWithItsTabAndMenuButton) {
    EXPECT_EQ(screen->title(), "Downloads");
    EXPECT_EQ(screen->navigationItem()->title(), "Downloads");
    EXPECT_EQ(screen->tabBarItem()->title(), "Downloads");
    EXPECT_EQ(screen->tabBarItem()->image(), ui::Image::imageNamed("downloads.png"));
    const auto menu = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->image(), ui::Image::imageNamed("list.png"));
    EXPECT_EQ(menu->style(), ui::BarButtonItemStyle::bordered);
    // In window coordinates the screen fills y 64 to 568. The rendering test builds its positions
    // on this 64.
    EXPECT_EQ(screen->view()->convertRectToView(screen->view()->bounds(), window.get()),
              Rect(0, 64, 320, 504));
}

TEST_F(DownloadsScreenTest, AnEmptyQueueShowsTheEmptyStateAndAQueuedTrackReplacesItAtOnce) {
    EXPECT_TRUE(showsEmptyState());
    EXPECT_FALSE(screen->tableView()->isScrollEnabled());

    // The main loop is not run between this call and the checks, so the screen must react within
    // the call itself.
    queue().downloadTrack(track(0));
    EXPECT_FALSE(showsEmptyState());
    EXPECT_EQ(screen->tableView()->coverView()->superview(), nullptr);
    EXPECT_EQ(screen->tableView()->separatorStyle(), ui::TableViewCellSeparatorStyle::singleLine);
    // The empty state goes without a layout pass, but the new row needs one before it can be
    // looked at.
    window->layoutIfNeeded();
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->textLabel()->text(), "Track 1");
    EXPECT_EQ(shown[0]->detailTextLabel()->text(), "Night Drive");
    EXPECT_EQ(shown[0]->trackIdentifier(), 9000);
    EXPECT_EQ(shown[0]->reuseIdentifier(), "ORVDownloadTableViewCell");
    EXPECT_EQ(shown[0]->style(), ui::TableViewCellStyle::subtitle);
    EXPECT_EQ(shown[0]->frame().size.height, 64);
}

TEST_F(DownloadsScreenTest, TheLastDownloadEndingBringsTheEmptyStateBackWithoutANewAppearance) {
    struct Case {
        const char* how;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"finished", [] { service()->setAudio(path(0), tools::AudioAnswer{std::string(20'000, 'f')}); }},
        {"failed with 404",
         [] {
             service()->setAudio(path(0),
                                 tools::AudioAnswer{"unused"}); // a stalled body would hold the answer
             service()->setOverride(path(0), tools::Override{404});
         }},
    };
    for (const auto& c : cases) {
        c.arrange();
        queue().downloadTrack(track(0));
        // Proves that the empty state really went away, so the check after the wait cannot pass on
        // a screen that never changed.
        ASSERT_FALSE(showsEmptyState()) << c.how;
        ASSERT_TRUE(runUntilQueued(0)) << c.how;
        EXPECT_TRUE(showsEmptyState()) << c.how;
        EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0) << c.how;
        // The override for the 404 would otherwise go on answering for this path.
        service()->clearOverrides();
    }
}

TEST_F(DownloadsScreenTest, ProgressReachesOnlyShownRowsAndAScrolledBackRowShowsZero) {
    for (int i = 0; i < 30; ++i) {
        queue().downloadTrack(track(i));
    }
    auto& table = *screen->tableView();
    window->layoutIfNeeded();
    // Scrolls to the very end: 30 rows of 64 points make 1920, less the visible 504 gives an
    // offset of 1416, and the first row is then well out of sight.
    table.setContentOffset({0, table.contentSize().height - table.bounds().size.height});
    window->layoutIfNeeded();
    ASSERT_EQ(rows().back()->trackIdentifier(), 9029);
    // This track's row is not shown, so its progress must be dropped and must not land on a row
    // that is.
    postProgress(9000, 0.5f);
    for (double value : bars()) {
        EXPECT_EQ(value, 0);
    }
    postProgress(9029, 0.5f);
    EXPECT_EQ(rows().back()->progressView()->progress(), 0.5);

    // Track 9000 was sent 0.5 while out of sight; a screen that remembered it would show it now.
    table.setContentOffset({0, 0});
    window->layoutIfNeeded();
    ASSERT_EQ(rows().front()->trackIdentifier(), 9000);
    EXPECT_EQ(rows().front()->progressView()->progress(), 0) << "no progress is stored";
}

TEST_F(DownloadsScreenTest, ATrackQueuedTwiceGivesTwoRowsWhoseBarsBothMove) {
    queue().downloadTrack(track(0));
    // The queue does not merge the same track, and both rows carry identifier 9000, so one
    // notification has to reach both.
    queue().downloadTrack(track(0));
    window->layoutIfNeeded();
    ASSERT_EQ(rows().size(), 2u);
    postProgress(9000, 0.4f);
    EXPECT_EQ(bars(), (std::vector<double>{0.4f, 0.4f}));
    const auto bar = rows()[1]->progressView();
    // The set value jumps to its target at once, while the presented one travels there and arrives
    // after kAnimationDuration.
    EXPECT_LT(bar->presentationProgress(), 0.4) << "the bar moves there";
    advance(ui::ProgressView::kAnimationDuration);
    EXPECT_NEAR(bar->presentationProgress(), 0.4, 1e-6);
}

TEST_F(DownloadsScreenTest, ProgressBelowZeroShowsAnEmptyBarAndAboveOneAFullOne) {
    queue().downloadTrack(track(0));
    window->layoutIfNeeded();
    // The cases run one after another on the same bar, so the last also shows that a full bar goes
    // back to empty.
    const struct {
        float sent;
        double shown;
    } cases[] = {{-1.0f, 0}, {0.25f, 0.25}, {1.7f, 1}, {0.0f, 0}};
    for (const auto& c : cases) {
        postProgress(9000, c.sent);
        EXPECT_EQ(bars(), (std::vector<double>{c.shown})) << c.sent;
    }
}

TEST_F(DownloadsScreenTest, EveryStartOrFinishResetsTheShownBars) {
    tools::Override slow404{404};
    // Holds the failure back, so that the first track is still queued while the bars are set and
    // the third one starts.
    slow404.delay = 300ms;
    service()->setAudio(path(0), tools::AudioAnswer{"unused"}); // a stalled body would hold the answer
    service()->setOverride(path(0), slow404);
    queue().downloadTrack(track(0));
    queue().downloadTrack(track(1));
    window->layoutIfNeeded();
    postProgress(9000, 0.5f);
    postProgress(9001, 0.5f);
    EXPECT_EQ(bars(), (std::vector<double>{0.5, 0.5}));
    // Starting one track resets the bars of the others too, because the reload builds the rows
    // anew and no progress is kept.
    queue().downloadTrack(track(2));
    window->layoutIfNeeded();
    EXPECT_EQ(bars(), (std::vector<double>{0, 0, 0})) << "a start reloads";

    // The start has just set this bar to 0. It is moved again so that the zero expected below can
    // only come from the reload at the finish.
    postProgress(9001, 0.5f);
    // Three tracks are queued; the count falls to 2 when the delayed 404 ends the first.
    ASSERT_TRUE(runUntilQueued(2)); // the first one fails
    window->layoutIfNeeded();
    ASSERT_EQ(rows().front()->trackIdentifier(), 9001);
    EXPECT_EQ(bars(), (std::vector<double>{0, 0})) << "a finish reloads";
    EXPECT_FALSE(showsEmptyState());
}

TEST_F(DownloadsScreenTest, TheRunningDownloadsRowFollowsItsRealChunks) {
    // Lets 250'000 of the 1'000'000 bytes through before the stall, so real chunks bring the bar
    // to a quarter and no further.
    stall(0, 250'000);
    queue().downloadTrack(track(0));
    queue().downloadTrack(track(1));
    window->layoutIfNeeded();
    // The row count is tested first because the rows may be missing until the loop has laid them
    // out, and rows()[0] needs one.
    ASSERT_TRUE(core::RunLoop::main().runUntil(
        [&] { return rows().size() == 2 && rows()[0]->progressView()->progress() >= 0.25 - 1e-6; }, 30s));
    EXPECT_LE(rows()[0]->progressView()->progress(), 0.25 + 1e-6) << "the body waits after a quarter";
    // The second body stalls before its first byte, so it has no progress to show.
    EXPECT_EQ(rows()[1]->progressView()->progress(), 0);
}

TEST_F(DownloadsScreenTest, ATrackWithoutAMixtapeAndARowPastTheQueuesEndShowNoText) {
    auto loose = ORVTrack::create();
    loose->setIdentifier(9100);
    loose->setTitle("Loose");
    // Borrows the first track's address, whose body is stalled, so that this track stays in the
    // queue.
    loose->setPlayURL(net::URL::parse(service()->baseURL() + path(0)));
    queue().downloadTrack(loose);
    window->layoutIfNeeded();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->textLabel()->text(), "Loose");
    EXPECT_EQ(rows()[0]->detailTextLabel()->text(), "");

    auto& table = *screen->tableView();
    // Asks the screen directly for row 3 of section 0 while the queue holds one track. The answer
    // must be a blank cell, not a read past the end of the queue.
    const auto past =
        std::dynamic_pointer_cast<ORVDownloadTableViewCell>(screen->cellForRowAtIndexPath(table, {0, 3}));
    ASSERT_TRUE(past);
    EXPECT_EQ(past->textLabel()->text(), "");
    EXPECT_EQ(past->detailTextLabel()->text(), "");
}

TEST_F(DownloadsScreenTest, TheRowLaysOutItsLabelsAndBarAt320Points) {
    // The cell is made by hand and is in no table, so only its own layout sets the frames.
    ORVDownloadTableViewCell cell(ui::TableViewCellStyle::subtitle, "ORVDownloadTableViewCell");
    EXPECT_EQ(cell.progressView()->superview(), cell.contentView().get());
    const double barHeight = ui::ProgressView::standardHeight(ui::ProgressViewStyle::defaultStyle);
    EXPECT_EQ(cell.progressView()->frame(), Rect(0, 0, 20, barHeight));
    cell.setFrame({0, 0, 320, 64});
    cell.layoutIfNeeded();
    // All three keep 5 points at each side: 320 - 2 * 5 = 310. Downwards, the title ends at 5 + 22
    // = 27, where the detail begins; that ends at 45, and the bar follows 5 points below.
    EXPECT_EQ(cell.textLabel()->frame(), Rect(5, 5, 310, 22));
    EXPECT_EQ(cell.detailTextLabel()->frame(), Rect(5, 27, 310, 18));
    EXPECT_EQ(cell.progressView()->frame(), Rect(5, 50, 310, barHeight));
}

TEST_F(DownloadsScreenTest, TheMenuButtonOpensAndClosesTheSidebar) {
    auto delegate = std::make_shared<ORVAppDelegate>();
    auto reveal = LMRevealViewController::create();
    // The screen is given no reveal controller of its own; the button has to find it through the
    // application's delegate, so the delegate must be in place before the tap.
    delegate->setRevealController(reveal);
    ui::Application::sharedApplication().setDelegate(delegate);
    const auto& button = navigation->navigationBar()->leftButton();
    ASSERT_TRUE(button);
    ui::TouchDriver driver(*window, clock);
    // The driver works on the window, so the button's center is converted to window coordinates
    // first.
    driver.tap(button->convertPointToView(button->bounds().center(), window.get()));
    EXPECT_TRUE(reveal->isSidebarShowing());
    // Lets the sidebar finish opening before the second tap; the advance at the end does the same
    // for closing, before the controllers go away.
    advance(LMSidebarAnimationDuration);
    driver.tap(button->convertPointToView(button->bounds().center(), window.get()));
    EXPECT_FALSE(reveal->isSidebarShowing());
    advance(LMSidebarAnimationDuration);
}

TEST_F(DownloadsScreenTest, AScreenThatGoesStopsObservingTheQueue) {
    auto& center = core::NotificationCenter::defaultCenter();
    // Counted relative to what is there, as the fixture's own screen observes too. This one number
    // also serves for the start and finish notifications below, so the test relies on all three
    // having equally many observers.
    const auto before = center.observerCount(ORVTrackDidDownloadChunkNotification);
    {
        auto other = ORVDownloadsViewController::create();
        EXPECT_EQ(center.observerCount(ORVTrackDidDownloadChunkNotification), before + 1);
        EXPECT_EQ(center.observerCount(ORVTrackDidStartDownloadNotification), before + 1);
    }
    EXPECT_EQ(center.observerCount(ORVTrackDidDownloadChunkNotification), before);
    EXPECT_EQ(center.observerCount(ORVTrackDidDownloadNotification), before);
    // An observer left behind by the destroyed screen would be called here.
    queue().downloadTrack(track(0)); // reaches only the screen that is left
    EXPECT_FALSE(showsEmptyState());
}

TEST_F(DownloadsScreenTest, RendersThreeRowsWithTheirProgressAndTheEmptyState) {
    // Writes the picture only if an output folder is set; the checks below read the snapshot in
    // memory and do not need the file.
    const auto save = [](const ui::Image& image, const std::string& name) {
        if (auto folder = testsupport::renderOutputFolder()) {
            image.writePNG(*folder / name);
        }
    };
    const ui::Image::Pixel white{255, 255, 255, 255};
    // At scale 2 the 320 points become 640 pixels, so each position in points is doubled below.
    auto shot = window->snapshotImage(2.0);
    save(*shot, "downloads-empty.png");
    ASSERT_EQ(shot->pixelWidth(), 640);
    // The picture's centre: 20 points above the middle of the 504-point table below y 64.
    EXPECT_FALSE(testsupport::isNear(shot->pixelAt(320, (64 + 232) * 2), white, 10))
        << "the empty-state picture";
    // Searches the full width from 100 to 350 points below the table's top. That leaves out the
    // text, looked for from 357 on, which would pull the middle of the found area down. The
    // expected middle is (64 + 232) * 2 = 592 pixels.
    const auto picture = testsupport::inkBounds(
        *shot, white, 10, testsupport::PixelBox{0, (64 + 100) * 2, 640, (64 + 350) * 2});
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->midX(), 320, 4);
    EXPECT_NEAR(picture->midY(), (64 + 232) * 2, 4);
    EXPECT_TRUE(testsupport::inkBounds(*shot, white, 40,
                                       testsupport::PixelBox{0, (64 + 357) * 2, 640, (64 + 377) * 2}))
        << "\"No pending downloads.\"";

    for (int i = 0; i < 3; ++i) {
        queue().downloadTrack(track(i));
    }
    // Sent only after all three tracks are queued, since each start sets the shown bars back to 0.
    postProgress(9000, 0.25f);
    postProgress(9001, 0.6f);
    postProgress(9002, 1.0f);
    // The snapshot draws the presented value, so the bars must have finished moving first.
    advance(ui::ProgressView::kAnimationDuration);
    window->layoutIfNeeded();
    shot = window->snapshotImage(2.0);
    save(*shot, "downloads-rows.png");
    // The second row's bar: from x 5 to 315 at y 64 + 64 + 50, filled to 60% of its 310 points.
    const auto bar = rows()[1]->progressView();
    const ui::Rect barRect = bar->convertRectToView(bar->bounds(), window.get());
    ASSERT_EQ(barRect.origin.x, 5);
    ASSERT_EQ(barRect.origin.y, 64 + 64 + 50);
    // The pixel row through the middle of the bar, away from its upper and lower edges.
    const int y = static_cast<int>((barRect.origin.y + barRect.size.height / 2) * 2);
    const ui::Image::Pixel blue{0, 122, 255, 255};
    int filledTo = 0;
    // Goes over the bar's whole width, 5 * 2 to 315 * 2 pixels, and keeps the position just after
    // the last blue pixel. For 60% that is (5 + 186) * 2 = 382, give or take 3.
    for (int x = 10; x < 630; ++x) {
        if (testsupport::isNear(shot->pixelAt(x, y), blue, 30)) {
            filledTo = x + 1;
        }
    }
    EXPECT_NEAR(filledTo, (5 + 0.6 * 310) * 2, 3) << "60% of the bar";
    // Pixel 600 lies beyond the fill's end at 382 but still within the bar, so it shows the
    // unfilled part.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(600, y), {183, 183, 183, 255}, 12)) << "the track after it";
    // The third row's bar starts at 64 + 128 + 50 = 242 points, and 2 pixels further down is
    // inside it. At progress 1.0 the same x must be blue.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(600, (64 + 64 * 2 + 50) * 2 + 2), blue, 30))
        << "the full bar";
}

} // namespace
