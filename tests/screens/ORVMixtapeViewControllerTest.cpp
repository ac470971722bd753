// The mixtape screen on the real pieces: records and covers from the local catalogue service over
// HTTPS, the cover store and the library index in a temporary home, the shared download queue and
// player, navigation stacks in a window on the run loop's manual clock, and the screen rendered.

#include "screens/ORVMixtapeViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVCachedImageController.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/Files.h"
#include "core/Folders.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "library/ORVMixtapeTrackDownloadViewController.h"
#include "library/ORVTrackDownloadController.h"
#include "media/AudioOutput.h"
#include "media/TestAudioOutput.h"
#include "net/ImageLoader.h"
#include "playback/ORVPlayerViewController.h"
#include "screens/ORVMixtapeInfoView.h"
#include "screens/ORVTrackCell.h"
#include "services/ComposeViewController.h"
#include "services/StackBlur.h"
#include "shell/LMRevealViewController.h"
#include "shell/ORVAppDelegate.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/RecordingOpener.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "tools/CoverArt.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::isNear;
using ui::IndexPath;
using ui::Rect;
using Screen = ORVMixtapeViewController;

// Drives the mixtape screen from outside: a test gets a record from the service, puts the screen
// on a navigation stack, then looks at its views, at the requests the service has seen and at the
// files left behind. Two kinds of time are involved. Animations move when a test advances the
// manual clock, while network answers arrive in real time and are handled when the main run loop
// runs, so a test picks its waiting helper by what it waits for. The downloader, library, image
// cache and player are shared by the whole process, which is why the fixture empties or drains
// them around a test. Overrides on the service make answers fail or arrive late, and with them the
// tests fix the order of the screen's two record fetches.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

// Test bodies use this pointer without a check, because SetUp asserts that it is not null and a
// fatal failure there keeps the body from running.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// The view count goes to a path below this one, but requests are counted by exact path: a test can
// see a request to viewPath and still expect none to recordPath.
std::string recordPath(int id) { return "/api/v1/mixtapes/" + std::to_string(id); }
std::string viewPath(int id) { return recordPath(id) + "/record_view"; }
std::string coverPath(int id) { return "/covers/mixtapes/" + std::to_string(id) + "-huge.jpg"; }
// The name is the cover's key plus ".png". SetUp deletes files by the same "mixtape-" prefix, so a
// change to the key has to be made in both places.
std::filesystem::path storedCoverFile(int id) {
    return core::Folders::cachesDirectory() / ("mixtape-" + std::to_string(id) + ".png");
}

// This and the library are singletons whose contents outlast a test. SetUp empties the library and
// TearDown drains the queue for that reason.
ORVTrackDownloadController& downloader() { return ORVTrackDownloadController::sharedDownloader(); }
ORVLibraryController& library() { return ORVLibraryController::sharedLibraryController(); }

// Runs the main loop while waiting, so completions are delivered in the meantime. The result says
// whether the condition was met within the limit, and callers assert on it. The limit is real time
// and does not move the manual clock.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    return core::RunLoop::main().runUntil(condition, limit);
}
// The condition is never true, so the loop runs for the whole time. Tests call this before
// checking that something did not happen, which gives a late request or completion the chance to
// show up.
void settle(std::chrono::milliseconds time = 100ms) {
    core::RunLoop::main().runUntil([] { return false; }, time);
}
// Waits, without running the main loop, until the service has seen a request to path.
bool serviceSaw(const std::string& path, std::size_t count = 1) {
    // Up to 5000 sleeps of 1 ms, so it gives up after five seconds or a little more. As the main
    // loop stands still, an answer may already be on its way but the screen has not handled it,
    // and the test can change an override in between.
    for (int i = 0; i < 5000 && service()->requestsTo(path).size() < count; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    // Asked once more after the loop, so a request that came during the last sleep still counts.
    return service()->requestsTo(path).size() >= count;
}

// Whether two images have the same pixels (within tol) at a grid of points.
bool samePixels(const ui::Image& a, const ui::Image& b, int tol = 1) {
    // Images of different sizes are never the same, and the check also keeps the reads from b
    // below within its bounds.
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) {
        return false;
    }
    // The steps of 37 and 41 spread the samples without reading the whole image: 600 by 600 pixels
    // give 17 rows of 15 points, 255 in all.
    for (int y = 0; y < a.pixelHeight(); y += 37) {
        for (int x = 0; x < a.pixelWidth(); x += 41) {
            if (!isNear(a.pixelAt(x, y), b.pixelAt(x, y), tol)) {
                return false;
            }
        }
    }
    return true;
}

// Mean brightness of a box from 0 to 255, taken from every second pixel in both directions. The
// weights add up to 1, so plain white gives 255. The box's far edges x1 and y1 are not included.
double luminance(const ui::Image& image, const testsupport::PixelBox& box) {
    double sum = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; y += 2) {
        for (int x = box.x0; x < box.x1; x += 2) {
            const auto p = image.pixelAt(x, y);
            sum += 0.3 * p.red + 0.59 * p.green + 0.11 * p.blue;
            ++n;
        }
    }
    // An empty box gives 0 instead of a division by zero.
    return n == 0 ? 0 : sum / n;
}

// Gives each test a window holding a navigation stack with a plain controller at the bottom. A
// screen pushed on it is therefore at index 1, shows a back button and can be popped. The helpers
// make the records in the different states in which the screen receives them.
class MixtapeScreenTest : public testsupport::UITestFixture {
  protected:
    // Shared state is cleared before the window is built, so that no cover, record or file of an
    // earlier test can spare the screen a fetch that the test counts.
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // Without this a cover loaded by an earlier test could come from memory, and the service
        // would see no request for it.
        net::ImageLoader::sharedImageCache().removeAllImages();
        for (const auto& mixtape : library().mixtapes()) {
            library().removeMixtapeFromLibrary(*mixtape);
        }
        std::error_code ignored;
        // With the error code passed in, a caches folder that does not exist yet gives an empty
        // range and not an exception.
        for (const auto& entry :
             std::filesystem::directory_iterator(core::Folders::cachesDirectory(), ignored)) {
            // rfind with position 0 can match at the start alone, so this is a prefix test:
            // "mixtape-101.png" is removed and "old-mixtape-1.png" is kept.
            if (entry.path().filename().string().rfind("mixtape-", 0) == 0) {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
        root = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(root);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // Work is stopped before the objects it may touch go away: downloads are cancelled and waited
    // for, animations and completions run out, and the window and its controllers go last. The
    // service's overrides are cleared at the end, so a delayed or failing path does not reach into
    // the next test.
    void TearDown() override {
        downloader().operationQueue().cancelAllOperations();
        // The queue empties through the main loop, so this wait has to run it. Blocking on the
        // operations first would leave those completions undelivered.
        EXPECT_TRUE(waitFor([] { return downloader().downloadQueue().empty(); }, 30s));
        downloader().operationQueue().waitUntilAllOperationsAreFinished();
        // Moves the manual clock past animations that are still running; settle then lets the loop
        // deliver what they and the cancelled downloads left.
        advance(1);
        settle();
        if (window) {
            window->setRootViewController(nullptr);
        }
        // The driver was made from *window, so it goes before the window.
        driver.reset();
        window.reset();
        navigation.reset();
        root.reset();
        service()->clearOverrides();
        service()->clearAudio();
        net::ImageLoader::sharedImageCache().removeAllImages();
        UITestFixture::TearDown();
    }

    // The catalogue's full record (with its tracks).
    static std::shared_ptr<ORVMixtape> fullRecord(int id) {
        std::shared_ptr<ORVMixtape> record;
        bool done = false;
        // Turns the asynchronous call into a blocking one: the completion fills the locals and
        // waitFor runs the loop until it has. It costs one request to recordPath(id), which a test
        // that counts requests must clear or include. A failed fetch leaves the record null.
        ORVMixtape::mixtapeWithID(
            id, [&](const std::shared_ptr<ORVMixtape>& m, const std::optional<net::Error>&) {
                record = m;
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return record;
    }
    // The record as a feed hands it over: no tracks.
    static std::shared_ptr<ORVMixtape> feedRecord(int id) {
        std::shared_ptr<ORVMixtape> record;
        bool done = false;
        // Used for both lists. It sets done even when the list is empty or lacks the identifier,
        // so a miss ends the wait at once and does not run into the time limit.
        auto pick = [&](const ORVMixtapeList& list, const std::optional<net::Error>&) {
            for (const auto& m : list) {
                if (m->identifier() == id) {
                    record = m;
                }
            }
            done = true;
        };
        ORVMixtape::newReleasesAtOffset(0, 50, pick);
        EXPECT_TRUE(waitFor([&] { return done; }));
        // The upcoming list is asked when the new releases do not contain the mixtape, so callers
        // need not know which feed it is in.
        if (!record) {
            // done is still true from the first list. Without the reset the second wait would
            // return at once, before the answer had come.
            done = false;
            ORVMixtape::upcomingMixtapesAtOffset(0, 50, pick);
            EXPECT_TRUE(waitFor([&] { return done; }));
        }
        // Tests use this record to make the screen fetch its tracks. A record that already had
        // tracks would be listed at once and the fetch would never be tested.
        EXPECT_TRUE(record && record->tracks().empty());
        return record;
    }
    // A search answer's record: identifier, title and artist name only.
    static std::shared_ptr<ORVMixtape> searchRecord(int id, const std::string& title,
                                                    const std::string& artist) {
        // The extra pair of braces makes "album" an array with one object in it, which is the
        // shape the parser is given for a search answer. If the parser dropped the entry, at(0)
        // would throw.
        const auto list = ORVMixtape::searchResultsFromResponse(
            {{"records", {{"album", {{{"external_id", id}, {"title", title}, {"artist", artist}}}}}}});
        return list.at(0);
    }
    // The library's record of a mixtape whose tracks (by index into the catalogue's record) are
    // downloaded, each with a file.
    static std::shared_ptr<ORVMixtape> libraryRecord(int id, const std::vector<int>& indexes) {
        const auto full = fullRecord(id);
        for (const int i : indexes) {
            const auto track = full->tracks().at(static_cast<std::size_t>(i));
            // The library makes its own record of the mixtape, holding just the tracks added. With
            // indexes {0, 1, 3} its tracks()[2] is the catalogue's track 3.
            library().addTrackToLibrary(*track);
            // A few bytes are enough, since the tests ask whether the file is there and not what
            // it contains.
            core::writeFileAtomically(mp3File(track->identifier()), std::string("ID3 tone"));
        }
        // Looked up again because the screen must get the library's record and not the
        // catalogue's: deleting a track is expected to shorten this one.
        for (const auto& m : library().mixtapes()) {
            if (m->identifier() == id) {
                return m;
            }
        }
        return nullptr;
    }
    static std::filesystem::path mp3File(int trackID) {
        return filePathForFileInDocumentsDirectory(std::to_string(trackID) + ".mp3");
    }
    // Puts a cover where the screen looks first. With it in place an appearance has no need to
    // fetch the record for its cover, which keeps request counts down to what the test is about.
    static void storeCover(int id) {
        ORVCachedImageController::cacheImage(tools::drawCover(id, 600), Screen::coverKey(id));
    }

    // Both values are set before the view loads, because loading already depends on them: the
    // downloaded flag decides whether there is an Edit button. The view itself is not loaded here.
    std::shared_ptr<Screen> makeScreen(std::shared_ptr<ORVMixtape> mixtape, bool downloaded = false) {
        auto screen = Screen::create();
        screen->setMixtape(std::move(mixtape));
        screen->setIsMixtapeDownloaded(downloaded);
        return screen;
    }
    // Pushed without animation above the stack's root.
    std::shared_ptr<Screen> show(std::shared_ptr<ORVMixtape> mixtape, bool downloaded = false) {
        auto screen = makeScreen(std::move(mixtape), downloaded);
        // Without animation the push is complete on return, so both fetches of a feed record start
        // right away. Tests that need them apart push with animation instead.
        navigation->pushViewController(screen, false);
        window->layoutIfNeeded();
        return screen;
    }
    // Shows another screen above it and comes back, both without animation.
    void showAgain() {
        // The controller on top makes the screen disappear, so the pop gives it a true second
        // appearance. Laying out after both steps applies each change before the next.
        navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
        window->layoutIfNeeded();
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    // One string a row, title and duration with a space between, for the rows now visible. A cell
    // of another class gives "?", so a wrong cell shows up in the comparison and does not crash
    // the test.
    static std::vector<std::string> rowTitles(Screen& screen) {
        std::vector<std::string> titles;
        for (const auto& cell : screen.tableView()->visibleCells()) {
            auto row = std::dynamic_pointer_cast<ORVTrackCell>(cell);
            titles.push_back(row ? row->titleLabel()->text() + " " + row->durationLabel()->text() : "?");
        }
        return titles;
    }
    // Both halves are needed: the table must say that it is loading, and the cover must really be
    // inside it.
    static bool isCovered(Screen& screen) {
        auto& table = *screen.tableView();
        return table.isLoading() && table.coverView()->superview() == &table;
    }
    static const std::shared_ptr<ui::ImageView>& headerImageView(Screen& screen) {
        return screen.mixtapeInfoView()->albumImageView();
    }
    // Loads are tracked by image view, so this asks about the header's view alone. Tests combine
    // it with a check for an image, because "not loading" is also true before a load has begun.
    static bool loadsCover(Screen& screen) { return net::ImageLoader::isLoading(*headerImageView(screen)); }
    // The center of a row of the screen, in the window.
    ui::Point rowCenter(Screen& screen, int row) const {
        // The result depends on the current scroll offset, so it has to be worked out again after
        // the table has moved. Unscrolled, row 0 starts at y 164 in the window and has its centre
        // at 184.
        const auto& table = screen.tableView();
        const Rect r = table->rectForRowAtIndexPath({0, row});
        return table->convertPointToView(r.center(), window.get());
    }
    // The snapshot has two pixels a point, so tests double point coordinates before reading
    // pixels. The PNG is for looking at and is written when an output folder is set; no check
    // reads it.
    std::shared_ptr<ui::Image> render(const std::string& name) {
        window->layoutIfNeeded();
        auto image = window->snapshotImage(2.0);
        if (auto folder = testsupport::renderOutputFolder()) {
            image->writePNG(*folder / name);
        }
        return image;
    }

    // The objects from here to the driver are made in SetUp and released in the opposite order in
    // TearDown.
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
};

// ---- Load, appearance, the listed state

TEST_F(MixtapeScreenTest, LoadsWithItsItemsHeaderAndTableBehindWhichTheHeaderLies) {
    auto screen = makeScreen(fullRecord(102));
    // Asking for the view loads it without an appearance, so the state between the two can be
    // checked.
    screen->view(); // loads
    const auto& item = screen->navigationItem();
    EXPECT_EQ(item->title(), "Mixtape");
    ASSERT_TRUE(item->backBarButtonItem());
    EXPECT_EQ(item->backBarButtonItem()->title(), "Mixtape");
    EXPECT_EQ(item->backBarButtonItem()->style(), ui::BarButtonItemStyle::bordered);
    // With no target the button keeps its normal job of going back.
    EXPECT_FALSE(item->backBarButtonItem()->hasTarget());
    EXPECT_FALSE(item->rightBarButtonItem()) << "a catalogue mixtape has no Edit";
    EXPECT_EQ(screen->view()->backgroundColor(), ui::Color::whiteColor());
    const auto& header = screen->mixtapeInfoView();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 100));
    EXPECT_EQ(header->autoresizingMask(), ui::AutoresizingMask::flexibleBottomMargin);
    EXPECT_EQ(screen->tableView()->separatorStyle(), ui::TableViewCellSeparatorStyle::none);
    const auto& views = screen->view()->subviews();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[1], header) << "above the table until the first appearance";

    // The push brings the first appearance, which moves the table to the front and fills in the
    // header's texts.
    navigation->pushViewController(screen, false);
    window->layoutIfNeeded();
    const auto& table = screen->tableView();
    EXPECT_EQ(screen->view()->subviews().back(), table) << "the table in front of the header";
    // The inset equals the header's height. At offset -100 the first row starts right below the
    // header, and the header is seen through the empty strip.
    EXPECT_EQ(table->contentInset(), (ui::EdgeInsets{100, 0, 0, 0}));
    EXPECT_EQ(table->contentOffset().y, -100);
    // The table lies in front, so any other background would hide the header.
    EXPECT_EQ(table->backgroundColor(), ui::Color::clearColor());
    EXPECT_FALSE(navigation->navigationBar()->isTranslucent());
    EXPECT_EQ(header->titleLabel()->text(), "Concrete Bloom");
    EXPECT_EQ(header->artistLabel()->text(), "Lil Marrow & DJ Halcyon") << "with the co-artist";
    // This is in the table's own coordinates, where the inset does not count: rows are 40 high, so
    // row 1 starts at 40.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 40, 320, 40));
    EXPECT_FALSE(item->leftBarButtonItem()) << "a pushed screen shows the back button";
}

TEST_F(MixtapeScreenTest, ARecordWithTracksListsAtOnceWithItsCachedCoverBlurredAndNoRequest) {
    storeCover(101);
    const auto record = fullRecord(101);
    service()->clearRequests(); // the test's own fetch; what showing asks for comes after
    auto screen = show(record);
    EXPECT_FALSE(isCovered(*screen));
    EXPECT_EQ(
        rowTitles(*screen),
        (std::vector<std::string>{"1. Orbit Outro 1:47", "2. Harbor Money 3:08", "3. Summer Interlude 2:29",
                                  "4. Engine Freestyle 1:52", "5. Signal Freestyle 1:50",
                                  "6. Pilot Dreams (feat. Vesper Gold) 4:16"}));
    EXPECT_EQ(screen->mixtapeInfoView()->artistLabel()->text(), "Kato Reyes");

    // The cover store's cover, blurred at radius 4, within the appearance.
    const auto shown = headerImageView(*screen)->image();
    ASSERT_TRUE(shown);
    // The key is written out here and not taken from coverKey, so the test also fixes the name
    // under which covers are stored.
    const auto stored = ORVCachedImageController::cachedImageWithIdentifier("mixtape-101");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(samePixels(*shown, *services::stackBlur(*stored, 4)));
    // Guards the check before it: if blurring changed nothing, that one would pass for an
    // unblurred cover too.
    EXPECT_FALSE(samePixels(*shown, *stored, 8)) << "blurred, not the stored pixels";
    EXPECT_FALSE(loadsCover(*screen));

    // The view count shows that the appearance has sent its requests. The 300 ms after it leave
    // time for an unwanted fetch to arrive before the counts are checked.
    ASSERT_TRUE(serviceSaw(viewPath(101)));
    settle(300ms);
    EXPECT_TRUE(service()->requestsTo(recordPath(101)).empty()) << "no fetch: neither tracks nor cover";
    EXPECT_TRUE(service()->requestsTo(coverPath(101)).empty());
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem()) << "no Action without the first fetch";
}

TEST_F(MixtapeScreenTest, AFetchedCoverIsStoredUnblurredAndShownBlurredWithoutFade) {
    auto screen = show(fullRecord(103));
    // There is no stored cover here, so the screen fetches the record again although it already
    // has the tracks.
    ASSERT_TRUE(waitFor([&] { return headerImageView(*screen)->image() && !loadsCover(*screen); }));
    EXPECT_EQ(service()->requestsTo(recordPath(103)).size(), 2u) << "the test's fetch and the cover's fetch";
    // The loader's memory cache holds the cover as it was downloaded, which gives something to
    // compare both the stored file and the shown image with.
    const auto loaded = net::ImageLoader::sharedImageCache().cachedImageForURL(
        net::URL::parse(service()->baseURL() + coverPath(103)).value());
    ASSERT_TRUE(loaded);
    const auto stored = ui::Image::imageWithContentsOfFile(storedCoverFile(103));
    ASSERT_TRUE(stored);
    // A tolerance of 0 works because PNG keeps pixels exactly.
    EXPECT_TRUE(samePixels(*stored, *loaded, 0)) << "stored unblurred";
    EXPECT_TRUE(samePixels(*headerImageView(*screen)->image(), *services::stackBlur(*loaded, 4)));
    // alpha is the value set on the view, and presentationAlpha is what an animation shows at the
    // current clock time. A fade that had just begun would give 1 and 0.
    EXPECT_EQ(headerImageView(*screen)->alpha(), 1);
    EXPECT_EQ(headerImageView(*screen)->presentationAlpha(), 1) << "no fade on this path";
}

TEST_F(MixtapeScreenTest, EachAppearanceCountsOneMoreView) {
    storeCover(105);
    auto screen = show(fullRecord(105));
    ASSERT_TRUE(serviceSaw(viewPath(105), 1));
    showAgain();
    ASSERT_TRUE(serviceSaw(viewPath(105), 2));
    // The track picker covers the screen and gives it back.
    screen->downloadMixtape();
    // Lets the picker's slide end, so that the dismissal after it counts as a new appearance.
    advance(0.5);
    ASSERT_TRUE(navigation->presentedViewController());
    screen->dismissViewControllerAnimated(false);
    window->layoutIfNeeded();
    ASSERT_TRUE(serviceSaw(viewPath(105), 3));
    settle(200ms);
    // serviceSaw is content with more than the number asked for, so the exact count is checked
    // here, after time for a fourth request.
    EXPECT_EQ(service()->requestsTo(viewPath(105)).size(), 3u);
}

// ---- The first fetch

TEST_F(MixtapeScreenTest, AFeedRecordLoadsThenListsWithActionAndItsCoverFadesIn) {
    // Only the first fetch (when the push's slide has ended) loads the cover: the cover's own
    // fetch at the appearance fails.
    service()->setOverride(recordPath(101), {.status = 500});
    auto screen = makeScreen(feedRecord(101));
    // With animation the appearance starts at once, but the slide ends when the clock is moved.
    // That keeps the two fetches apart.
    navigation->pushViewController(screen, true);
    // The failing answer is now fixed for the first request. Removing the override before this
    // point could let the cover's fetch succeed and spoil the case.
    ASSERT_TRUE(serviceSaw(recordPath(101)));
    service()->removeOverride(recordPath(101));
    // Goes just past the end of the slide, which starts the fetch for the tracks. Its answer has
    // not been handled yet, so the loading cover must still be there.
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    EXPECT_TRUE(isCovered(*screen));
    EXPECT_EQ(screen->tableView()->loadingLabel()->text(), "Loading...");
    EXPECT_TRUE(screen->tableView()->visibleCells().empty());
    ASSERT_TRUE(waitFor([&] { return !screen->tableView()->isLoading(); }));
    EXPECT_FALSE(isCovered(*screen));
    EXPECT_EQ(rowTitles(*screen).size(), 6u);
    // The record given had no tracks, so six of them show that the screen now holds the fetched
    // record.
    EXPECT_EQ(screen->mixtape()->tracks().size(), 6u) << "the fetched record";
    const auto action = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(action);
    EXPECT_EQ(action->systemItem(), ui::BarButtonSystemItem::action);

    // The first fetch's load fades the blurred cover in over 0.4 s.
    const auto& cover = headerImageView(*screen);
    ASSERT_TRUE(waitFor([&] { return cover->image() && !loadsCover(*screen); }));
    EXPECT_EQ(cover->alpha(), 1);
    // The clock has not moved since the fade began, so the cover is still invisible although its
    // alpha is already 1.
    EXPECT_EQ(cover->presentationAlpha(), 0);
    // Half of the 0.4 s should give about 0.5. The further 0.25 s make 0.45 s, which is past the
    // end.
    advance(0.2);
    EXPECT_NEAR(cover->presentationAlpha(), 0.5, 0.1);
    advance(0.25);
    EXPECT_EQ(cover->presentationAlpha(), 1);
    EXPECT_TRUE(std::filesystem::exists(storedCoverFile(101)));
}

TEST_F(MixtapeScreenTest, ASearchRecordShowsItsTextsAndIsFetchedForItsTracksAndCover) {
    auto record = searchRecord(106, "Sol Invictus", "Mina Sol");
    // With no cover URL in the record, a cover can be shown only after a fetch has supplied one.
    ASSERT_FALSE(record->frontCoverURL());
    ASSERT_FALSE(record->coartist());
    // The search case: the screen is the root of a new stack.
    auto screen = makeScreen(record);
    // As the root of its stack the screen has nothing to go back to, so it shows the menu button
    // on the left.
    auto stack = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(stack);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->mixtapeInfoView()->titleLabel()->text(), "Sol Invictus");
    EXPECT_EQ(screen->mixtapeInfoView()->artistLabel()->text(), "Mina Sol");
    const auto menu = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(menu) << "at index 0";
    EXPECT_EQ(menu->image(), ui::Image::imageNamed("list.png"));
    EXPECT_EQ(menu->style(), ui::BarButtonItemStyle::bordered);
    EXPECT_EQ(Screen::tweetText(*record), "[MIXTAPE] Sol Invictus - Mina Sol via @Orvalo app.");

    ASSERT_TRUE(waitFor([&] { return !screen->tableView()->isLoading(); }));
    EXPECT_EQ(screen->mixtape()->tracks().size(), 9u);
    ASSERT_TRUE(waitFor([&] { return headerImageView(*screen)->image() && !loadsCover(*screen); }));

    // Nothing but an identifier: empty texts, and the catalogue knows no such mixtape.
    auto bare = ORVMixtape::create();
    bare->setIdentifier(999);
    auto other = makeScreen(bare);
    stack->pushViewController(other, false);
    window->layoutIfNeeded();
    EXPECT_EQ(other->mixtapeInfoView()->titleLabel()->text(), "");
    EXPECT_EQ(other->mixtapeInfoView()->artistLabel()->text(), "");
    ASSERT_TRUE(waitFor([&] { return other->tableView()->loadingLabel()->text() == Screen::kErrorText; }));
    // The empty title and artist leave their separators in place, hence the double spaces.
    EXPECT_EQ(Screen::tweetText(*bare), "[MIXTAPE]  -  via @Orvalo app.");
}

TEST_F(MixtapeScreenTest, TheMenuButtonAtTheRootOpensAndClosesTheSidebar) {
    auto delegate = std::make_shared<ORVAppDelegate>();
    auto reveal = LMRevealViewController::create();
    delegate->setRevealController(reveal);
    // The button finds the sidebar's controller through the application's delegate, so the
    // delegate has to be in place before the tap.
    ui::Application::sharedApplication().setDelegate(delegate);
    storeCover(107);
    auto screen = makeScreen(fullRecord(107));
    auto stack = std::make_shared<ui::NavigationController>(screen);
    window->setRootViewController(stack);
    window->layoutIfNeeded();
    const auto& button = stack->navigationBar()->leftButton();
    ASSERT_TRUE(button);
    driver->tap(button->convertPointToView(button->bounds().center(), window.get()));
    EXPECT_TRUE(reveal->isSidebarShowing());
    // The opening animation must end before the second tap, and it does so when the clock is
    // moved.
    advance(LMSidebarAnimationDuration);
    driver->tap(button->convertPointToView(button->bounds().center(), window.get()));
    EXPECT_FALSE(reveal->isSidebarShowing());
    advance(LMSidebarAnimationDuration);
}

TEST_F(MixtapeScreenTest, ANotReleasedMixtapeKeepsItsMessageWithoutActionWhileItsCoverLoads) {
    auto screen = show(feedRecord(113));
    ASSERT_TRUE(
        waitFor([&] { return screen->tableView()->loadingLabel()->text() == Screen::kNotReleasedText; }));
    EXPECT_TRUE(isCovered(*screen));
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
    // The missing tracks do not stop the cover: it is loaded and stored while the message stays.
    ASSERT_TRUE(waitFor([&] { return headerImageView(*screen)->image() && !loadsCover(*screen); }));
    EXPECT_TRUE(std::filesystem::exists(storedCoverFile(113)));

    // The next appearance shows the loading cover again and fetches again.
    const auto fetched = service()->requestsTo(recordPath(113)).size();
    showAgain();
    EXPECT_TRUE(isCovered(*screen));
    ASSERT_TRUE(serviceSaw(recordPath(113), fetched + 1));
    EXPECT_TRUE(
        waitFor([&] { return screen->tableView()->loadingLabel()->text() == Screen::kNotReleasedText; }));
}

TEST_F(MixtapeScreenTest, AFailedFirstFetchShowsTheErrorTextAndLoadsNoCover) {
    // The override stays for both fetches, so neither the one for the tracks nor the one for the
    // cover can succeed.
    service()->setOverride(recordPath(108), {.status = 500});
    auto screen = show(feedRecord(108));
    ASSERT_TRUE(waitFor([&] { return screen->tableView()->loadingLabel()->text() == Screen::kErrorText; }));
    EXPECT_TRUE(isCovered(*screen));
    settle(300ms);
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(headerImageView(*screen)->image());
    EXPECT_FALSE(loadsCover(*screen)) << "the failed cover fetch starts no load either";
    EXPECT_TRUE(service()->requestsTo(coverPath(108)).empty());
    EXPECT_TRUE(screen->mixtape()->tracks().empty()) << "the record it was given";
    // One request for the cover and one for the tracks. A third would mean that the screen tries
    // again by itself.
    EXPECT_EQ(service()->requestsTo(recordPath(108)).size(), 2u);

    // Once the catalogue answers again, the next appearance lists the mixtape.
    service()->removeOverride(recordPath(108));
    // The failure must not stick to the screen: a new appearance starts over and lists the tracks.
    showAgain();
    EXPECT_TRUE(waitFor([&] { return !screen->tableView()->isLoading(); }));
}

TEST_F(MixtapeScreenTest, AFailedCoverOnlyFetchLeavesTheFirstFetchsCoverLoadInFlight) {
    // The cover's fetch (at the appearance) fails late, after the first fetch (when the push's slide
    // has ended) has started its cover load, which is slow.
    service()->setOverride(recordPath(109), {.status = 500, .delay = 1500ms});
    auto screen = makeScreen(feedRecord(109));
    navigation->pushViewController(screen, true);
    // Once the request is seen, its late failure is settled. The override can go, and the next
    // fetch of the same path gets the proper answer.
    ASSERT_TRUE(serviceSaw(recordPath(109)));
    service()->removeOverride(recordPath(109));
    // The cover takes 3 s and the failure 1.5 s, so the failure arrives while the cover is still
    // loading. That overlap is what the test needs.
    service()->setOverride(coverPath(109), {.delay = 3000ms});
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    ASSERT_TRUE(waitFor([&] { return !screen->tableView()->isLoading(); }));
    EXPECT_TRUE(loadsCover(*screen)) << "the first fetch's load";
    ASSERT_TRUE(waitFor([&] { return !loadsCover(*screen); }));
    ASSERT_TRUE(headerImageView(*screen)->image()) << "the failed fetch did not cancel the load";
    EXPECT_TRUE(std::filesystem::exists(storedCoverFile(109)));
    // One request shows that the load ran through and was not cancelled and started again.
    EXPECT_EQ(service()->requestsTo(coverPath(109)).size(), 1u);
}

// ---- Rows and the row tap

TEST_F(MixtapeScreenTest, ARowTapTakesTheSharedPlayerOffItsStackAndPushesItToPlayTheTrack) {
    auto clockForAudio = clock;
    // The output runs on the test's clock, so playing needs no sound device and moves when the
    // clock is advanced. The clock is copied to a local because a lambda cannot capture a member
    // by name.
    media::AudioOutput::setFactory(
        [clockForAudio] { return std::make_unique<media::TestAudioOutput>(clockForAudio); });
    const auto& player = ORVPlayerViewController::sharedPlayer();
    auto elsewhere = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    // The shared player is put on another stack first. A controller has one parent at a time, so
    // the row tap must take it off there before pushing it here.
    elsewhere->pushViewController(player, false);
    ASSERT_EQ(player->parentViewController(), elsewhere.get());

    storeCover(110);
    auto screen = show(fullRecord(110));
    driver->tap(rowCenter(*screen, 2));
    EXPECT_EQ(elsewhere->viewControllers().size(), 1u) << "popped there";
    EXPECT_EQ(navigation->topViewController(), player);
    EXPECT_EQ(player->track(), screen->mixtape()->tracks()[2]);
    EXPECT_TRUE(player->hidesBottomBarWhenPushed());
    EXPECT_FALSE(player->shufflingLibrary());
    // The push is still sliding, so the request to play is waiting. It is used up when the player
    // has appeared, after the clock moves on.
    EXPECT_TRUE(player->shouldPlayOnAppear());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow()) << "deselected";
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    EXPECT_FALSE(player->shouldPlayOnAppear()) << "it started playing on appearing";

    // The player outlives the test. Clearing its track and beginning again leaves it with nothing
    // to play before the test's audio factory is taken away.
    player->setTrack(nullptr);
    player->beginPlayingCurrentTrack();
    navigation->popViewControllerAnimated(false);
    media::AudioOutput::setFactory(nullptr);
}

// ---- Editing and deleting

TEST_F(MixtapeScreenTest, ALibraryMixtapeEditsAndDeletesTracksUntilTheLastTakesTheMixtapeAndPops) {
    auto record = libraryRecord(111, {0, 1, 3});
    ASSERT_TRUE(record);
    auto screen = show(record, true);
    auto edit = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->systemItem(), ui::BarButtonSystemItem::edit);
    EXPECT_FALSE(isCovered(*screen)) << "not fetched for its tracks";
    const auto& table = screen->tableView();
    EXPECT_TRUE(screen->canEditRowAtIndexPath(*table, {0, 0}));

    edit->sendAction();
    EXPECT_TRUE(table->isEditing());
    const auto done = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->systemItem(), ui::BarButtonSystemItem::done);
    // Lets the delete controls finish sliding in before one is tapped.
    advance(0.4);

    // The delete control, then "Delete", on the middle row.
    const auto tracks = record->tracks();
    const ui::Point middle = rowCenter(*screen, 1);
    // x 19 is on the round delete control at the row's left, and x 300 is on the Delete button
    // that it uncovers at the right.
    driver->tap({19, middle.y});
    ASSERT_TRUE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    driver->tap({300, middle.y});
    advance(0.4);
    EXPECT_FALSE(std::filesystem::exists(mp3File(tracks[1]->identifier())));
    EXPECT_TRUE(std::filesystem::exists(mp3File(tracks[0]->identifier())));
    ASSERT_EQ(record->tracks().size(), 2u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    auto stored = library().mixtapes();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0]->tracks().size(), 2u);
    // With the middle track gone, the third one has moved up to index 1, both in the record and in
    // what the library keeps.
    EXPECT_EQ(stored[0]->tracks()[1]->identifier(), tracks[2]->identifier());

    done->sendAction();
    EXPECT_FALSE(table->isEditing());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->systemItem(), ui::BarButtonSystemItem::edit);

    // Other styles do nothing; the last track takes the mixtape with it and pops the screen.
    screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::insert, {0, 0});
    EXPECT_EQ(record->tracks().size(), 2u);
    // Called directly, without taps, as the table would call it. The row count goes from 2 to 1
    // here and to 0 with the next delete, which also removes the mixtape.
    screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::deleteStyle, {0, 0});
    EXPECT_EQ(library().mixtapes().size(), 1u) << "one track left";
    EXPECT_EQ(navigation->topViewController(), screen);
    screen->commitEditingStyle(*table, ui::TableViewCellEditingStyle::deleteStyle, {0, 0});
    EXPECT_TRUE(library().mixtapes().empty());
    EXPECT_FALSE(std::filesystem::exists(mp3File(tracks[2]->identifier())));
    EXPECT_EQ(navigation->topViewController(), root) << "popped";
    // The pop is animated, so the clock is moved past its end before the fixture is taken down.
    advance(0.5);
}

TEST_F(MixtapeScreenTest, ACatalogueMixtapeCannotBeEditedOrSwiped) {
    storeCover(112);
    auto screen = show(fullRecord(112));
    const auto& table = screen->tableView();
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*table, {0, 0}));
    const ui::Point row = rowCenter(*screen, 1);
    // A quick drag of 100 points to the left, nearly level, which on an editable row would uncover
    // the Delete button.
    driver->drag({250, row.y}, {150, row.y + 2}, 0.1, 5);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    // Editing is turned on at the table itself, since this screen has no Edit button. Even then
    // the tap at x 19 must find no control.
    table->setEditing(true, false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    driver->tap({19, row.y});
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation()) << "no control";
    EXPECT_EQ(screen->mixtape()->tracks().size(), 8u);
}

TEST_F(MixtapeScreenTest, ALibraryMixtapeShownAgainWhileDownloadsRunListsTheFinishedTracks) {
    storeCover(104);
    auto record = libraryRecord(104, {0});
    auto screen = show(record, true);
    ASSERT_EQ(rowTitles(*screen).size(), 1u);

    // One track finishes; another stays in the queue, its audio stalled.
    const auto full = fullRecord(104);
    tools::AudioAnswer stalled{std::string(100000, 'm')};
    // The answer stalls before its first byte for 60 s, so this download is still in the queue
    // when the screen is shown again. TearDown cancels it.
    stalled.stallAfterBytes = 0;
    stalled.stall = 60s;
    service()->setAudio("/media/tracks/" + std::to_string(full->tracks()[4]->identifier()) + ".mp3", stalled);
    downloader().downloadTrack(full->tracks()[2]);
    downloader().downloadTrack(full->tracks()[4]);
    // Two tracks were queued, so a size of 1 means that the first has finished and the stalled one
    // remains.
    ASSERT_TRUE(waitFor([] { return downloader().downloadQueue().size() == 1; }, 30s));
    EXPECT_EQ(rowTitles(*screen).size(), 1u) << "nothing changes while the screen shows";

    showAgain();
    EXPECT_EQ(rowTitles(*screen).size(), 2u);
    // The record the screen was given still has one track. The second row can come only from
    // reading the library again at the appearance.
    EXPECT_NE(screen->mixtape(), record) << "the library's newer copy";
    EXPECT_EQ(screen->mixtape()->tracks()[1]->identifier(), full->tracks()[2]->identifier());
}

// ---- The pull-down clamp and the top margin

TEST_F(MixtapeScreenTest, PullingDownNeverTakesTheOffsetBelowMinus100) {
    storeCover(101);
    auto screen = show(fullRecord(101));
    const auto& table = screen->tableView();
    driver->touchDown(rowCenter(*screen, 0));
    double lowest = 0;
    for (int step = 1; step <= 10; ++step) {
        // Each step aims 25 points below where row 0 is now. If the table gave way, the finger
        // would pull it further every time; a clamped table keeps the row at 184 and the finger at
        // 209.
        driver->moveTo({160, rowCenter(*screen, 0).y + 25}, 1.0 / 64, 1);
        lowest = std::min(lowest, table->contentOffset().y);
    }
    driver->lift();
    // One second in 30 steps after the finger lifts, so a bounce that dips below the limit for a
    // moment is caught too.
    for (int i = 0; i < 30; ++i) {
        advance(1.0 / 30);
        lowest = std::min(lowest, table->contentOffset().y);
    }
    // lowest starts at 0, so -100 also shows that the offset was really read at its limit.
    EXPECT_EQ(lowest, -100);
    EXPECT_EQ(table->contentOffset().y, -100);
    // The clamp holds for offsets set from code as well as for drags.
    table->setContentOffset({0, -300});
    EXPECT_EQ(table->contentOffset(), (ui::Point{0, -100}));
    table->setContentOffset({0, 50});
    EXPECT_EQ(table->contentOffset().y, 50) << "scrolling up is free";
}

TEST_F(MixtapeScreenTest, TheTopMarginMovesTheTableAndTheHeader) {
    storeCover(101);
    auto screen = show(fullRecord(101));
    const Rect table = screen->tableView()->frame();
    screen->setTopMargin(40);
    // Set twice on purpose: the margin is a position and not a step, so the second call must not
    // move things by another 40.
    screen->setTopMargin(40);
    // The top edge goes down by 40 and the height shrinks by 40, so the bottom edge stays where it
    // was.
    EXPECT_EQ(screen->tableView()->frame(),
              Rect(table.x(), table.y() + 40, table.width(), table.height() - 40));
    EXPECT_EQ(screen->mixtapeInfoView()->frame(), Rect(0, 40, 320, 100));
    screen->setTopMargin(0);
    EXPECT_EQ(screen->tableView()->frame(), table);
    EXPECT_EQ(screen->mixtapeInfoView()->frame(), Rect(0, 0, 320, 100));

    // Before the view loads only the margin is kept; the appearance places the table under it.
    auto early = makeScreen(fullRecord(101));
    early->setTopMargin(40);
    EXPECT_EQ(early->topMargin(), 40);
    navigation->pushViewController(early, false);
    window->layoutIfNeeded();
    EXPECT_EQ(early->tableView()->frame().y(), 40);
}

// ---- The action sheet, the tweet and the picker

struct SheetCase {
    bool twitter;
    // Button index on the sheet. Without a Twitter account the first button is missing and the
    // others move up by one, so index 0 then means the download.
    int index;
    const char* expected; // "share", "picker" or "nothing"
};

// The fixture runs once for each SheetCase, with a new window and an empty library every time.
class MixtapeSheetTest : public MixtapeScreenTest, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(MixtapeSheetTest, TheSheetsButtonsAndWhatEachIndexDoes) {
    const SheetCase c = GetParam();
    testsupport::RecordingOpener opener;
    // Set before the sheet is made, because the buttons are chosen when it opens.
    core::Platform::setTwitterAccountSetUp(c.twitter);
    // A feed record is needed here: the Action button comes with the first fetch, which a record
    // that already has its tracks does not make.
    auto screen = show(feedRecord(101));
    ASSERT_TRUE(waitFor([&] { return screen->navigationItem()->rightBarButtonItem() != nullptr; }));
    screen->navigationItem()->rightBarButtonItem()->sendAction();
    const auto sheet = ui::ActionSheet::visibleActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->title());
    EXPECT_EQ(sheet->buttonTitles(),
              c.twitter ? (std::vector<std::string>{"Share on Twitter", "Download Mixtape", "Cancel"})
                        : (std::vector<std::string>{"Download Mixtape", "Cancel"}));
    sheet->dismissWithClickedButtonIndex(c.index, false);
    advance(0.5);
    auto* presented = navigation->presentedViewController();
    const std::string expected = c.expected;
    if (expected == "nothing") {
        EXPECT_EQ(presented, nullptr);
        return;
    }
    ASSERT_NE(presented, nullptr);
    if (expected == "share") {
        auto* composer = dynamic_cast<services::ComposeViewController*>(presented);
        ASSERT_NE(composer, nullptr);
        // The artist appears by Twitter name, "katoreyes", and not as "Kato Reyes", the name shown
        // in the header.
        EXPECT_EQ(composer->initialText(), "[MIXTAPE] Midnight Ledger - katoreyes via @Orvalo app.");
        ASSERT_TRUE(composer->url()) << "a catalogue mixtape with tracks shares its short URL";
        EXPECT_EQ(composer->url()->absoluteString(), service()->baseURL() + "/m/101");
        EXPECT_FALSE(composer->image());
    } else {
        auto* stack = dynamic_cast<ui::NavigationController*>(presented);
        ASSERT_NE(stack, nullptr);
        auto picker =
            std::dynamic_pointer_cast<ORVMixtapeTrackDownloadViewController>(stack->topViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(stack->viewControllers().size(), 1u);
        // The picker gets the record that the fetch brought, with its tracks, and not the empty
        // one from the feed.
        EXPECT_EQ(picker->mixtape(), screen->mixtape());
        EXPECT_EQ(picker->delegate(), std::static_pointer_cast<void>(screen));
    }
    screen->dismissViewControllerAnimated(false);
}

// The five cases cover each button of both sheets: three with an account and two without.
INSTANTIATE_TEST_SUITE_P(Indices, MixtapeSheetTest,
                         ::testing::Values(SheetCase{true, 0, "share"}, SheetCase{true, 1, "picker"},
                                           SheetCase{true, 2, "nothing"}, SheetCase{false, 0, "picker"},
                                           SheetCase{false, 1, "nothing"}));

TEST(MixtapeTweetTextTest, NamesArtistsByTheirTwitterNameWhenSetElseByName) {
    struct Case {
        std::optional<std::string> twitter;
        std::optional<std::string> coTwitter; // "no co-artist" when coName is none
        std::optional<std::string> coName;
        const char* expected;
    };
    // An empty Twitter name and a missing one both fall back to the name, and artist and co-artist
    // are decided separately: no Twitter name for one does not change the other.
    const std::vector<Case> cases = {
        {"kato", std::nullopt, std::nullopt, "[MIXTAPE] Night - kato via @Orvalo app."},
        {"", std::nullopt, std::nullopt, "[MIXTAPE] Night - Kato Reyes via @Orvalo app."},
        {std::nullopt, std::nullopt, std::nullopt, "[MIXTAPE] Night - Kato Reyes via @Orvalo app."},
        {"kato", "lil", "Lil Marrow", "[MIXTAPE] Night - kato & lil via @Orvalo app."},
        {"kato", "", "Lil Marrow", "[MIXTAPE] Night - kato & Lil Marrow via @Orvalo app."},
        {std::nullopt, std::nullopt, "Lil Marrow",
         "[MIXTAPE] Night - Kato Reyes & Lil Marrow via @Orvalo app."},
    };
    for (const auto& c : cases) {
        auto mixtape = ORVMixtape::create();
        mixtape->setTitle("Night");
        auto artist = ORVArtist::create();
        artist->setName("Kato Reyes");
        artist->setTwitter(c.twitter);
        mixtape->setArtist(artist);
        // Without a name no co-artist is made at all, and then coTwitter is not used.
        if (c.coName) {
            auto coartist = ORVArtist::create();
            coartist->setName(c.coName);
            coartist->setTwitter(c.coTwitter);
            mixtape->setCoartist(coartist);
        }
        EXPECT_EQ(ORVMixtapeViewController::tweetText(*mixtape), c.expected);
    }
}

TEST(MixtapeTweetTextTest, AttachesTheShortURLForCatalogueTracksElseTheCachedCover) {
    auto mixtape = ORVMixtape::create();
    EXPECT_EQ(Screen::tweetAttachment(*mixtape), Screen::TweetAttachment::cachedCover) << "no tracks";
    auto track = ORVTrack::create(mixtape);
    // An https play URL marks a catalogue track, and the file URL below marks a downloaded one.
    // The mixtape holds the same track object, so changing its URL changes the answer without
    // setting the tracks again.
    track->setPlayURL(net::URL::parse("https://127.0.0.1/media/tracks/1.mp3"));
    mixtape->setTracks(ORVTrackList{track});
    EXPECT_EQ(Screen::tweetAttachment(*mixtape), Screen::TweetAttachment::shortURL);
    track->setPlayURL(net::URL::parse("file:///tmp/1.mp3"));
    EXPECT_EQ(Screen::tweetAttachment(*mixtape), Screen::TweetAttachment::cachedCover) << "downloaded";
}

TEST_F(MixtapeScreenTest, AReleasedMixtapeWithoutTracksTweetsItsCachedCover) {
    testsupport::RecordingOpener opener;
    storeCover(114);
    // The record says that it is released but has no tracks. That differs from a mixtape not yet
    // released, which gets no Action button.
    service()->setOverride(
        recordPath(114),
        {.contentType = "application/json",
         .body = nlohmann::json{{"id", 114},
                                {"title", "Bloom Again"},
                                {"artist", {{"id", 2}, {"name", "Lil Marrow"}, {"twitter", nullptr}}},
                                {"released", true},
                                {"tracks", nlohmann::json::array()}}
                     .dump()});
    auto screen = show(feedRecord(114));
    ASSERT_TRUE(waitFor([&] { return screen->navigationItem()->rightBarButtonItem() != nullptr; }));
    screen->navigationItem()->rightBarButtonItem()->sendAction();
    // Index 0 is the share button just when a Twitter account is set up. The test does not set
    // this itself, so it relies on the fixture starting with an account.
    ui::ActionSheet::visibleActionSheet()->dismissWithClickedButtonIndex(0, false);
    auto* composer = dynamic_cast<services::ComposeViewController*>(navigation->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->initialText(), "[MIXTAPE] Bloom Again - Lil Marrow via @Orvalo app.");
    EXPECT_FALSE(composer->url());
    ASSERT_TRUE(composer->image());
    // 600 is the size at which storeCover draws, so the image attached is the stored cover.
    EXPECT_EQ(composer->image()->pixelWidth(), 600);
    advance(0.5);
    screen->dismissViewControllerAnimated(false);
}

TEST_F(MixtapeScreenTest, ConfirmedTracksCloseThePickerShowTheAlertWriteTheThumbnailAndQueueInOrder) {
    storeCover(102);
    auto record = fullRecord(102);
    // Every track's audio stalls, so nothing can finish and leave the queue before its order is
    // read.
    for (const auto& track : record->tracks()) {
        tools::AudioAnswer stalled{std::string(100000, 'm')};
        stalled.stallAfterBytes = 0;
        stalled.stall = 60s;
        service()->setAudio("/media/tracks/" + std::to_string(track->identifier()) + ".mp3", stalled);
    }
    auto screen = show(record);
    screen->downloadMixtape();
    advance(0.5);
    auto* stack = dynamic_cast<ui::NavigationController*>(navigation->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto picker =
        std::dynamic_pointer_cast<ORVMixtapeTrackDownloadViewController>(stack->topViewController());
    ASSERT_TRUE(picker);
    // Row 3 is picked before row 1, so the queue shows whether the order of the taps is kept. List
    // order would put tracks()[1] first.
    picker->didSelectRowAtIndexPath(*picker->tableView(), {0, 3});
    picker->didSelectRowAtIndexPath(*picker->tableView(), {0, 1});
    const auto thumbnail = filePathForFileInDocumentsDirectory("102.png");
    // An older thumbnail is removed, so that finding the file afterwards proves it was written by
    // this download.
    std::filesystem::remove(thumbnail);
    picker->downloadButtonTapped();

    const auto shown = ui::AlertView::shownAlerts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (ui::AlertRecord{"Mixtape Downloading",
                                             "This mixtape has started downloading. Find it in your Library.",
                                             {"Ok"}}));
    EXPECT_TRUE(std::filesystem::exists(thumbnail));
    const auto queue = downloader().downloadQueue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0], record->tracks()[3]);
    EXPECT_EQ(queue[1], record->tracks()[1]);
    advance(0.5);
    EXPECT_EQ(navigation->presentedViewController(), nullptr) << "the picker was dismissed";
}

// ---- Pending work and lifetime

TEST_F(MixtapeScreenTest, PendingCompletionsKeepTheScreenUntilTheyHaveRun) {
    // The delay keeps both fetches unanswered while the screen is pushed, popped and let go.
    service()->setOverride(recordPath(115), {.delay = 400ms});
    std::weak_ptr<Screen> weak;
    {
        // The inner scope drops the test's own pointer and the pop drops the stack's, so what
        // still holds the screen afterwards is the pending work.
        auto screen = show(feedRecord(115));
        weak = screen;
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    EXPECT_FALSE(weak.expired()) << "the two fetches hold it";
    // Once the answers have been handled, nothing may hold the screen any longer; a cycle of
    // references would let this wait run out.
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
}

// ---- Rendered

TEST_F(MixtapeScreenTest, RenderedListedScreenWithItsDimmedBlurredHeaderAndAPushedRow) {
    core::Platform::setScreenScale(2.0);
    storeCover(106);
    auto screen = show(fullRecord(106));
    // The finger stays down, which keeps row 1 in its pushed look while the picture is taken.
    driver->touchDown(rowCenter(*screen, 1));
    auto image = render("mixtape-screen.png");
    // Cancelling ends the touch without a tap. Lifting the finger would select the row and push
    // the player.
    driver->cancel();
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);

    // The header (below the 64-point bars) shows the blurred cover dimmed to half.
    const testsupport::PixelBox header{0, 2 * 64 + 100, 640, 2 * 164 - 4};
    const auto blurred = services::stackBlur(*tools::drawCover(106, 600), 4);
    // The mean is taken over the whole cover, while the header shows a strip from its middle. The
    // bounds of 0.2 and 0.7 around the expected half leave room for that difference.
    const double coverLight = luminance(*blurred, {0, 0, 600, 600});
    const double headerLight = luminance(*image, header);
    EXPECT_LT(headerLight, 0.7 * coverLight);
    EXPECT_GT(headerLight, 0.2 * coverLight) << "the cover shows through";

    // Rows from y 164: row 1 pushed, the others normal, each its pattern from the row's top.
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
    const auto normal = ui::Image::imageNamed("track-cell-background.png");
    const auto pushed = ui::Image::imageNamed("track-cell-background-pushed.png");
    // One point near the top and one near the bottom of a 40-point row. Row 0 starts at 164 and
    // row 1 at 204, and both are compared with the same line of their own pattern.
    for (double y : {3.0, 37.0}) {
        EXPECT_TRUE(isNear(at(200, 164 + y), normal->pixelAt(400, int(y * 2)), 3)) << y;
        EXPECT_TRUE(isNear(at(200, 204 + y), pushed->pixelAt(400, int(y * 2)), 3)) << y;
    }
    // Shows that the two patterns differ clearly at a sampled point; otherwise the checks above
    // could not tell a pushed row from a normal one.
    EXPECT_FALSE(isNear(normal->pixelAt(400, 6), pushed->pixelAt(400, 6), 20));
}

TEST_F(MixtapeScreenTest, RenderedLoadingCover) {
    // The answer is held back for 2 s, so the screen is still loading when it is rendered.
    service()->setOverride(recordPath(107), {.delay = 2000ms});
    auto screen = show(feedRecord(107));
    auto image = render("mixtape-screen-loading.png");
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
    EXPECT_TRUE(isNear(at(20, 400), {255, 255, 255, 255}, 2)) << "the white cover over the rows";
    EXPECT_TRUE(isNear(at(300, 150), {0, 0, 0, 255}, 8)) << "the header, still without its cover";
    // The search begins at y 170, below the header's end at 164, so the black header is not taken
    // for text.
    const auto text = testsupport::inkBounds(*image, {255, 255, 255, 255}, 60,
                                             testsupport::PixelBox{0, 2 * 170, 640, 1136});
    ASSERT_TRUE(text) << "Loading...";
    // In pixels: half of the 640-pixel width.
    EXPECT_NEAR(text->midX(), 320, 8) << "centred";
}

TEST_F(MixtapeScreenTest, RenderedWhileEditing) {
    storeCover(111);
    auto screen = show(libraryRecord(111, {0, 1, 2, 3}), true);
    screen->navigationItem()->rightBarButtonItem()->sendAction();
    advance(0.4);
    auto image = render("mixtape-screen-editing.png");
    const auto at = [&](double x, double y) { return image->pixelAt(int(x * 2), int(y * 2)); };
    for (int row = 0; row < 4; ++row) {
        // The control's centre is at x 8 + 11 = 19, and the sample lies 6 points to the right of
        // it. Down the page the centres are 40 apart, from 184 for row 0 to 304 for row 3.
        const auto red = at(8 + 11 + 6, 164 + 40 * row + 20);
        EXPECT_GT(red.red, 220) << row;
        EXPECT_LT(red.green, 90) << row;
    }
}

} // namespace
