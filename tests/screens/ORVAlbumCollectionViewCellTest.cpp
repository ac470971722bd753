// The grid's tile against the real local catalogue service (the covers): its views, the release
// strip by a fixed "now", the cover load with its placeholder, a reused cell whose earlier cover
// was still on its way, a failed load, the dimmed cover while touched, a search record's absent
// values, and two rows of tiles rendered.

#include "screens/ORVAlbumCollectionViewCell.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "core/Date.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/ImageLoader.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "tools/CoverArt.h"
#include "ui/CollectionView.h"
#include "ui/CollectionViewFlowLayout.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testsupport::isNear;
using ui::Color;
using ui::Rect;

// Initialised at namespace scope ahead of the test registrations below, so the install takes
// effect while the program starts and not inside a test. Nothing reads the pointer; the call is
// what matters.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install();

// May be null, which is why SetUp checks it before the service is used.
tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }

// 2013-11-05T16:00:00Z, late morning of November 5th in New York.
const core::Date kNow{1383667200.0};

// Identifier 101 gives "/covers/mixtapes/101-huge.png". The cover address, the overrides and the
// request counts are all built from this one path, so a delay or a failure set for an identifier
// hits exactly the request its cell makes.
std::string coverPath(int identifier) {
    return "/covers/mixtapes/" + std::to_string(identifier) + "-huge.png";
}
// The path is put after the running service's base URL, so it can be used only once the service
// exists. An address that does not parse throws at value() and does not travel on as an empty one.
net::URL coverURL(int identifier) {
    return net::URL::parse(service()->baseURL() + coverPath(identifier)).value();
}

// The waiting helpers divide the work: waitFor is for something that must happen, settle for
// showing that something does not happen, and serviceSaw for holding a load half-way, with its
// request sent and its answer not yet handled on the main loop.
class ORVAlbumCollectionViewCellTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        // The image cache is shared by the whole process and the tests use some of the same
        // identifiers (101 is loaded by itself and again in the grid). A cover left from another
        // test would appear without a request and upset the placeholder checks and the request
        // counts.
        net::ImageLoader::sharedImageCache().removeAllImages();
        // The expected strip texts, such as "Nov 5", depend on language, zone and current time, so
        // all three are fixed and the results do not vary with the machine or the day.
        core::Platform::setLocaleIdentifier("en_US");
        core::Platform::setTimeZoneName("America/New_York");
        core::Date::setNowForTesting(kNow);
    }
    void TearDown() override {
        // Gives answers that are about to arrive time to do so before the cache is emptied, so
        // that they are not stored after it and met by the next test.
        settle(100ms);
        service()->clearOverrides();
        net::ImageLoader::sharedImageCache().removeAllImages();
        core::Date::setNowForTesting(std::nullopt);
        UITestFixture::TearDown();
    }

    // Runs the main loop for a while, so that late answers show themselves.
    static void settle(std::chrono::milliseconds time) {
        // The condition is never true, so the loop runs for the full time. Each call adds that
        // time to the test.
        core::RunLoop::main().runUntil([] { return false; }, time);
    }
    static bool waitFor(const std::function<bool()>& condition) {
        // The 20 seconds are a ceiling, not a delay: the loop stops as soon as the condition
        // holds. The result must be checked, since running out of time is reported only through
        // it.
        return core::RunLoop::main().runUntil(condition, 20s);
    }
    // Waits, without running the main loop, until the service has seen a request to path.
    static bool serviceSaw(const std::string& path) {
        // Up to 5000 sleeps of a millisecond, so it gives up after some five seconds or a little
        // more. Sleeping the test's thread keeps the main loop still, so nothing that is delivered
        // through that loop can change the cell in the meantime.
        for (int i = 0; i < 5000 && service()->requestsTo(path).empty(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        return !service()->requestsTo(path).empty();
    }
    // Whether the cover shows the service's cover of the identifier (drawn 600 pixels a side).
    static bool showsCoverOf(const ORVAlbumCollectionViewCell& cell, int identifier) {
        const auto& shown = cell.coverImageView()->image();
        // No image and the placeholder are ruled out first, so the pixel positions below, chosen
        // for a cover of 600 pixels, are not read from either of them.
        if (!shown || shown == ORVAlbumCollectionViewCell::placeholderImage()) {
            return false;
        }
        const auto drawn = tools::drawCover(identifier, 600);
        // Three scattered points must all match within 2 per channel. They tell one identifier's
        // cover from another's without comparing the whole picture.
        for (const auto& [x, y] : {std::pair{300, 300}, {150, 450}, {450, 120}}) {
            if (!isNear(shown->pixelAt(x, y), drawn->pixelAt(x, y), 2)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ORVAlbumCollectionViewCellTest, MadeWithItsViewsFramesAndLooks) {
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>(Rect{0, 0, 140, 186});
    const auto& cover = cell->coverImageView();
    const auto& title = cell->titleLabel();
    const auto& artist = cell->artistLabel();
    const auto& strip = cell->upcomingOverlayImageView();
    const auto& date = cell->releaseDateLabel();

    // The order of the subviews is part of the check. The strip belongs to the cover and the date
    // to the strip, so their frames below are relative to those parents and not to the cell.
    const auto& content = cell->contentView()->subviews();
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0], cover);
    EXPECT_EQ(content[1], title);
    EXPECT_EQ(content[2], artist);
    ASSERT_EQ(cover->subviews().size(), 1u);
    EXPECT_EQ(cover->subviews()[0], strip);
    ASSERT_EQ(strip->subviews().size(), 1u);
    EXPECT_EQ(strip->subviews()[0], date);

    // The tile is stacked from the top: a cover of 140 points, a gap of 5, the title from 145 to
    // 165 and the artist from 165 to 181, which leaves 5 of the 186 points free.
    EXPECT_EQ(cover->frame(), (Rect{0, 0, 140, 140}));
    EXPECT_EQ(cover->backgroundColor(), Color::blackColor());
    EXPECT_EQ(cover->layer().borderWidth(), 1.0);
    EXPECT_EQ(cover->layer().borderColor(), Color::white(0.4));
    EXPECT_EQ(cover->image(), nullptr) << "no cover until an address is given";

    EXPECT_EQ(title->frame(), (Rect{0, 145, 140, 20}));
    EXPECT_EQ(title->font(), ui::Font::fontWithName("HelveticaNeue-Bold", 14));
    EXPECT_EQ(title->textColor(), Color::white(0.2));
    EXPECT_EQ(artist->frame(), (Rect{0, 165, 140, 16}));
    EXPECT_EQ(artist->font(), ui::Font::fontWithName("HelveticaNeue", 13));
    EXPECT_EQ(artist->textColor(), Color::white(0.25));
    for (const auto& label : {title, artist}) {
        EXPECT_EQ(label->backgroundColor(), Color::clearColor());
        EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
        EXPECT_EQ(label->minimumScaleFactor(), 0.9);
        EXPECT_EQ(label->textAlignment(), ui::TextAlignment::left);
    }

    // The strip ends on the cover's lower edge (109 + 31 = 140) and keeps one point away from
    // either side (1 + 138 = 139), the width of the border.
    EXPECT_EQ(strip->frame(), (Rect{1, 109, 138, 31}));
    EXPECT_EQ(strip->image(), nullptr);
    EXPECT_EQ(date->frame(), (Rect{0, 1, 138, 30}));
    EXPECT_EQ(date->font(), ui::Font::boldSystemFontOfSize(16));
    EXPECT_EQ(date->textColor(), Color::whiteColor());
    EXPECT_EQ(date->textAlignment(), ui::TextAlignment::center);
    EXPECT_EQ(date->backgroundColor(), Color::clearColor());
    EXPECT_EQ(date->shadowColor(), Color::blackColor());
    EXPECT_EQ(date->shadowOffset(), (ui::Size{0, -1}));

    // The collection view makes its cells without a frame; the tile's views are the same.
    auto unplaced = std::make_shared<ORVAlbumCollectionViewCell>();
    EXPECT_EQ(unplaced->coverImageView()->frame(), (Rect{0, 0, 140, 140}));
    EXPECT_EQ(unplaced->artistLabel()->frame(), (Rect{0, 165, 140, 16}));

    const auto& placeholder = ORVAlbumCollectionViewCell::placeholderImage();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder, ui::Image::imageNamed("album-loading.png"));
    EXPECT_EQ(placeholder->size(), (ui::Size{140, 140}));
}

TEST_F(ORVAlbumCollectionViewCellTest, TheStripShowsForALaterDateOrNoneAndNotFromNowOn) {
    const auto overlay = ui::Image::imageNamed("upcoming-overlay.png");
    ASSERT_TRUE(overlay);
    // The strip belongs to a date strictly later than now or to no date at all. The millisecond
    // case and the "exactly now" case pin the boundary from both sides. The text has no year: 60
    // days from November 5th are 25 to the end of November, 31 in December and 4 more, hence "Jan
    // 4".
    const struct {
        const char* name;
        std::optional<core::Date> date;
        bool strip;
        const char* text;
    } cases[] = {
        {"a minute ahead", kNow.addingSeconds(60), true, "Nov 5"},
        {"a millisecond ahead", kNow.addingSeconds(0.001), true, "Nov 5"},
        {"ten days ahead", kNow.addingSeconds(10 * 86400), true, "Nov 15"},
        {"next year", kNow.addingSeconds(60 * 86400), true, "Jan 4"},
        {"exactly now", kNow, false, ""},
        {"a minute ago", kNow.addingSeconds(-60), false, ""},
        {"last year", kNow.addingSeconds(-365 * 86400), false, ""},
        {"no date", std::nullopt, true, "Coming Soon"},
    };
    for (const auto& c : cases) {
        // A new cell for each case, so that no strip or text can be left over from the case
        // before. Changing the date of one cell is tested separately.
        auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
        cell->setReleaseDate(c.date);
        EXPECT_EQ(cell->releaseDate(), c.date) << c.name;
        // Compares image pointers, so the cell must hold the very image that imageNamed returns
        // for this name and not an equal copy.
        EXPECT_EQ(cell->upcomingOverlayImageView()->image(), c.strip ? overlay : nullptr) << c.name;
        EXPECT_EQ(cell->releaseDateLabel()->text(), c.text) << c.name;
    }

    // The date in the platform's zone: late morning of the 5th in New York is the 6th in Tokyo.
    core::Platform::setTimeZoneName("Asia/Tokyo");
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    // 16:01 UTC is 11:01 in New York but 01:01 of the next day in Tokyo. Dates were already
    // written in the New York zone above, so a zone remembered from the first use would still give
    // "Nov 5" here.
    cell->setReleaseDate(kNow.addingSeconds(60));
    EXPECT_EQ(cell->releaseDateLabel()->text(), "Nov 6");
}

TEST_F(ORVAlbumCollectionViewCellTest, AReusedCellLosesTheStripOfItsUpcomingMixtape) {
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    cell->setReleaseDate(kNow.addingSeconds(60));
    ASSERT_TRUE(cell->upcomingOverlayImageView()->image());
    cell->prepareForReuse();
    // The strip's image and the date's text are separate pieces of state, and a released mixtape
    // must leave both empty.
    cell->setReleaseDate(kNow.addingSeconds(-86400));
    EXPECT_EQ(cell->upcomingOverlayImageView()->image(), nullptr);
    EXPECT_EQ(cell->releaseDateLabel()->text(), "");

    // No prepareForReuse between these changes: setting a date has to put the strip on and take it
    // off by itself, whatever the cell showed before.
    cell->setReleaseDate(std::nullopt);
    EXPECT_EQ(cell->releaseDateLabel()->text(), "Coming Soon");
    cell->setReleaseDate(kNow);
    EXPECT_EQ(cell->upcomingOverlayImageView()->image(), nullptr);
    EXPECT_EQ(cell->releaseDateLabel()->text(), "");
}

TEST_F(ORVAlbumCollectionViewCellTest, TheCoverShowsThePlaceholderThenTheLoadedCoverThenComesFromTheCache) {
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    cell->setFrontCoverURL(coverURL(101), 101);
    EXPECT_EQ(cell->frontCoverURL(), coverURL(101));
    // The main loop has not run since the call, so this sees what the call itself put in place.
    EXPECT_EQ(cell->coverImageView()->image(), ORVAlbumCollectionViewCell::placeholderImage());
    ASSERT_TRUE(waitFor([&] { return showsCoverOf(*cell, 101); }));
    EXPECT_EQ(service()->requestsTo(coverPath(101)).size(), 1u);

    // Another cell for the same address gets the cover within the call, without a request.
    auto other = std::make_shared<ORVAlbumCollectionViewCell>();
    other->setFrontCoverURL(coverURL(101), 101);
    // Read straight after the call with no waiting between, and compared by pointer: the second
    // cell shares the image object the first one loaded.
    EXPECT_EQ(other->coverImageView()->image(), cell->coverImageView()->image());
    // A request sent in spite of the cached image would reach the service a little later, so the
    // count is taken again after a pause.
    settle(100ms);
    EXPECT_EQ(service()->requestsTo(coverPath(101)).size(), 1u);
}

TEST_F(ORVAlbumCollectionViewCellTest, ACellReusedBeforeItsCoverArrivedShowsOnlyTheNewCover) {
    // The first mixtape's cover stalls on the service.
    service()->setOverride(coverPath(102), {.delay = 700ms});
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    cell->setFrontCoverURL(coverURL(102), 102);
    // Makes sure the first request has really gone out. Without this the cell might be reused
    // before anything was sent, and the test would pass without an old answer to fend off.
    ASSERT_TRUE(serviceSaw(coverPath(102)));
    EXPECT_EQ(cell->coverImageView()->image(), ORVAlbumCollectionViewCell::placeholderImage());

    cell->prepareForReuse();
    cell->setFrontCoverURL(coverURL(103), 103);
    EXPECT_EQ(cell->coverImageView()->image(), ORVAlbumCollectionViewCell::placeholderImage());
    ASSERT_TRUE(waitFor([&] { return showsCoverOf(*cell, 103); }));
    // Kept so that the later check can tell whether the image was replaced at all, even by an
    // equal one.
    const auto shown = cell->coverImageView()->image();

    // Past the stall, the earlier cover never replaces the new one.
    settle(900ms);
    EXPECT_EQ(cell->coverImageView()->image(), shown);
    EXPECT_TRUE(showsCoverOf(*cell, 103));
    EXPECT_FALSE(net::ImageLoader::isLoading(*cell->coverImageView()));
}

TEST_F(ORVAlbumCollectionViewCellTest, AFailedLoadKeepsThePlaceholderAndWritesOneLine) {
    service()->setOverride(coverPath(104), {.status = 404, .contentType = "text/plain", .body = "missing"});
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    // The capture has to start before the load, whose failure is written to the error stream.
    testing::internal::CaptureStderr();
    cell->setFrontCoverURL(coverURL(104), 104);
    // The outcome is stored and asserted only after the capture has ended. A failing ASSERT here
    // would leave the test with the capture still on, and Google Test allows one capture of a
    // stream at a time.
    const bool ended = waitFor([&] { return !net::ImageLoader::isLoading(*cell->coverImageView()); });
    // Leaves time for a second line, which the count of line ends below would then reveal.
    settle(50ms);
    const std::string console = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(cell->coverImageView()->image(), ORVAlbumCollectionViewCell::placeholderImage());
    // rfind with position 0 can match only at the very start, so this reads "begins with".
    EXPECT_EQ(console.rfind("Failed: ", 0), 0u) << console;
    EXPECT_NE(console.find("404"), std::string::npos) << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
}

TEST_F(ORVAlbumCollectionViewCellTest, ASearchRecordFillsTheCellWithItsAbsentValues) {
    // A search answer gives only the identifier, the title and the artist's name.
    const auto found = ORVMixtape::searchResultsFromResponse(nlohmann::json::parse(
        R"({"records": {"album": [{"external_id": "105", "title": "Night Market", "artist": "Mina Sol"}]}})"));
    ASSERT_EQ(found.size(), 1u);
    const auto& mixtape = found[0];
    // Preconditions of the test: if the search parser began to supply an address or a date, the
    // checks below would no longer exercise the absent values.
    ASSERT_FALSE(mixtape->frontCoverURL());
    ASSERT_FALSE(mixtape->releasedAt());

    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    testing::internal::CaptureStderr();
    cell->setFrontCoverURL(mixtape->frontCoverURL(), mixtape->identifier());
    cell->titleLabel()->setText(mixtape->title().value_or(""));
    // The artist may be missing as a whole or present without a name; either gives an empty text.
    cell->artistLabel()->setText(mixtape->artist() ? mixtape->artist()->name().value_or("") : "");
    cell->setReleaseDate(mixtape->releasedAt());
    settle(200ms);
    const std::string console = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(cell->frontCoverURL());
    EXPECT_EQ(cell->coverImageView()->image(), ORVAlbumCollectionViewCell::placeholderImage());
    // A missing address is reported like a failed load, and it leaves the placeholder in place
    // rather than an empty cover.
    EXPECT_EQ(console.rfind("Failed: ", 0), 0u) << console;
    EXPECT_EQ(cell->titleLabel()->text(), "Night Market");
    EXPECT_EQ(cell->artistLabel()->text(), "Mina Sol");
    EXPECT_EQ(cell->releaseDateLabel()->text(), "Coming Soon");
    // Covers requests to any path, not just to this mixtape's cover.
    EXPECT_TRUE(service()->requests().empty());
}

TEST_F(ORVAlbumCollectionViewCellTest, TheCoverDimsWhileTheCellIsHighlighted) {
    auto cell = std::make_shared<ORVAlbumCollectionViewCell>();
    cell->setHighlighted(true);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_EQ(cell->coverImageView()->alpha(), 0.6);
    cell->setHighlighted(false);
    EXPECT_EQ(cell->coverImageView()->alpha(), 1.0);

    // The cell is reused while still highlighted, with no call to end the highlight, so
    // prepareForReuse alone has to restore the alpha.
    cell->setHighlighted(true);
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_EQ(cell->coverImageView()->alpha(), 1.0) << "a reused cell shows its cover whole";
}

// Tiles of a real grid: made by the factory registered for "AnWhat", filled as the grid screen
// fills them (cover, title, artist, date); every fourth mixtape is upcoming.
struct Mixtapes : ui::CollectionViewDataSource {
    // With two columns, 40 items make 20 rows, far more than fit on the screen, so scrolling has
    // to bring cells round again.
    int count = 40;
    // The distinct cells handed out so far. The addresses are only counted, never followed, so the
    // set keeps no cell alive.
    std::set<const ui::CollectionViewCell*> made;
    // Also called by the test for its expectations, so the filled tiles and the expected ones
    // follow the same rule.
    static bool upcoming(int item) { return item % 4 == 0; }
    int numberOfItemsInSection(ui::CollectionView&, int) override { return count; }
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& grid,
                                                                   const ui::IndexPath& p) override {
        // The cast is unchecked and relies on the grid having ORVAlbumCollectionViewCell
        // registered under this same identifier.
        auto cell = std::static_pointer_cast<ORVAlbumCollectionViewCell>(
            grid.dequeueReusableCellWithReuseIdentifier("AnWhat", p));
        made.insert(cell.get());
        // Cycles through eight covers, 101 to 108: item 9 gets 101 + 1 = 102. Items eight apart
        // share an address.
        const int identifier = 101 + p.item() % 8;
        cell->setFrontCoverURL(coverURL(identifier), identifier);
        cell->titleLabel()->setText("Mixtape " + std::to_string(p.item()));
        cell->artistLabel()->setText("Artist");
        // Set for released items as well. A cell that last showed an upcoming item would otherwise
        // keep its strip.
        cell->setReleaseDate(upcoming(p.item()) ? kNow.addingSeconds(86400) : kNow.addingSeconds(-86400));
        return cell;
    }
};

TEST_F(ORVAlbumCollectionViewCellTest, InAGridATouchedTileDimsAndReusedTilesShowTheirOwnStrip) {
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->setItemSize({140, 186});
    // The width works out as two columns: 320 less the side insets of 12 leaves 296, which holds
    // two tiles of 140 with 16 between them. The second column starts at 12 + 140 + 16 = 168.
    layout->setSectionInset({20, 12, 20, 12});
    layout->setMinimumLineSpacing(25);
    auto grid = std::make_shared<ui::CollectionView>(Rect{0, 0, 320, 568}, layout);
    grid->registerClass<ORVAlbumCollectionViewCell>("AnWhat");
    auto mixtapes = std::make_shared<Mixtapes>();
    grid->setDataSource(mixtapes);
    window->addSubview(grid);
    ui::TouchDriver driver(*window, clock);
    grid->reloadData();
    // The layout pass has to come first, because the test then asks the grid for the cell it has
    // made for the first item.
    window->layoutIfNeeded();

    auto first = std::static_pointer_cast<ORVAlbumCollectionViewCell>(grid->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    // The middle of the first tile: 12 + 140 / 2 across and 20 + 186 / 2 down.
    driver.touchDown({82, 113});
    EXPECT_EQ(first->coverImageView()->alpha(), 0.6);
    driver.lift();
    EXPECT_EQ(first->coverImageView()->alpha(), 1.0);

    const auto overlay = ui::Image::imageNamed("upcoming-overlay.png");
    // A row takes 186 + 25 = 211 points. The offsets jump down, further down, part of the way back
    // and to the top, so cells pass between distant items. Row r holds items 2r and 2r + 1, so
    // upcoming items stand in the left column of every other row, and a recycled cell may well
    // have to gain or lose its strip.
    for (double y : {211.0 * 3, 211.0 * 7, 211.0 * 2 + 100, 0.0}) {
        grid->setContentOffset({0, y});
        grid->layoutIfNeeded();
        for (const auto& p : grid->indexPathsForVisibleItems()) {
            auto cell = std::static_pointer_cast<ORVAlbumCollectionViewCell>(grid->cellForItemAtIndexPath(p));
            const bool upcoming = Mixtapes::upcoming(p.item());
            EXPECT_EQ(cell->upcomingOverlayImageView()->image(), upcoming ? overlay : nullptr) << p.item();
            // One day after the fixed now is November 6th in the fixture's New York zone.
            EXPECT_EQ(cell->releaseDateLabel()->text(), upcoming ? "Nov 6" : "") << p.item();
            EXPECT_EQ(cell->titleLabel()->text(), "Mixtape " + std::to_string(p.item()));
        }
    }
    // At most four rows, or eight tiles, touch the 568-point screen at these offsets: at 522 they
    // are rows 2 to 5. The bound leaves four spare cells, while making a new one for each item
    // shown would go past it.
    EXPECT_LE(mixtapes->made.size(), 12u) << "tiles are reused";
}

// Four tiles placed as the grid places them (two columns, 20 points from the top, rows 25 apart)
// on its light background: an upcoming mixtape with its date, a released one, one without a date
// and one whose cover is still loading.
TEST_F(ORVAlbumCollectionViewCellTest, RenderedTilesWithAndWithoutTheStrip) {
    // Holds the fourth cover back well beyond the time the other three need, so the picture is
    // taken while that tile still shows its placeholder. It must be set before the tiles ask for
    // their covers.
    service()->setOverride(coverPath(109), {.delay = 2000ms});
    // The height is the second row's end plus the lower inset: 231 + 186 + 20 = 437.
    auto grid = std::make_shared<ui::View>(Rect{0, 0, 320, 437});
    grid->setBackgroundColor(Color::white(0.98));
    const struct {
        int identifier;
        const char* title;
        const char* artist;
        std::optional<core::Date> date;
        Rect frame;
    } tiles[] = {
        {106, "Copper Skies", "Mina Sol & The Harbour", kNow.addingSeconds(60), {12, 20, 140, 186}},
        {107, "Night Market", "Lowlight", kNow.addingSeconds(-86400), {168, 20, 140, 186}},
        {108, "Paper Lanterns", "Odd Tide", std::nullopt, {12, 231, 140, 186}},
        {109, "Slow Tide", "Glass Harbour", kNow.addingSeconds(-86400), {168, 231, 140, 186}},
    };
    std::vector<std::shared_ptr<ORVAlbumCollectionViewCell>> cells;
    for (const auto& t : tiles) {
        auto cell = std::make_shared<ORVAlbumCollectionViewCell>(t.frame);
        cell->setFrontCoverURL(coverURL(t.identifier), t.identifier);
        cell->titleLabel()->setText(t.title);
        cell->artistLabel()->setText(t.artist);
        cell->setReleaseDate(t.date);
        grid->addSubview(cell);
        cells.push_back(cell);
    }
    // Waits for the three prompt covers only. Waiting for the fourth as well would lose the
    // loading state that the picture is meant to show.
    ASSERT_TRUE(waitFor([&] {
        return showsCoverOf(*cells[0], 106) && showsCoverOf(*cells[1], 107) && showsCoverOf(*cells[2], 108);
    }));
    ASSERT_EQ(cells[3]->coverImageView()->image(), ORVAlbumCollectionViewCell::placeholderImage());

    // Two pixels to the point, so 320 by 437 points become 640 by 874 pixels. The positions below
    // depend on this factor.
    const auto image = grid->snapshotImage(2.0);
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 874);
    // The picture is written only when an output folder is given, and no check depends on the
    // file.
    if (auto dir = testsupport::renderOutputFolder()) {
        image->writePNG(*dir / "album-tiles.png");
    }
    // Takes a position in points inside a tile and reads the pixel there: (5, 112) in the first
    // tile is ((12 + 5) * 2, (20 + 112) * 2) = (34, 264).
    const auto at = [&](const Rect& tile, double x, double y) {
        return image->pixelAt(int((tile.x() + x) * 2), int((tile.y() + y) * 2));
    };

    // At the strip's left end the upcoming tiles show the strip (partly transparent) over their
    // covers; the released tile shows its cover alone.
    const auto overlay = ui::Image::imageNamed("upcoming-overlay.png");
    // The usual blend of a partly transparent pixel over an opaque one, rounded by the added half.
    // A top value of 0 with alpha 204 (a = 0.8) over 100 gives 100 * 0.2 = 20.
    const auto over = [](ui::Image::Pixel top, ui::Image::Pixel bottom) {
        const double a = top.alpha / 255.0;
        const auto mix = [a](int t, int b) { return static_cast<std::uint8_t>(t * a + b * (1 - a) + 0.5); };
        return ui::Image::Pixel{mix(top.red, bottom.red), mix(top.green, bottom.green),
                                mix(top.blue, bottom.blue), 255};
    };
    // Turns points on the 140-point cover into pixels of the 600-pixel original: (5, 112) becomes
    // (21, 480).
    const auto coverPixel = [](int identifier, double x, double y) {
        return tools::drawCover(identifier, 600)->pixelAt(int(x * 600 / 140), int(y * 600 / 140));
    };
    // The strip starts at (1, 109) on the cover, so the point (5, 112) lies 4 right and 3 down in
    // it, which is pixel (8, 6) of the overlay at two pixels to the point.
    EXPECT_TRUE(isNear(at(tiles[0].frame, 5, 112), over(overlay->pixelAt(8, 6), coverPixel(106, 5, 112)), 8));
    EXPECT_TRUE(isNear(at(tiles[2].frame, 5, 112), over(overlay->pixelAt(8, 6), coverPixel(108, 5, 112)), 8));
    // The wider tolerance leaves room for the cover being scaled down from 600 pixels to 280.
    EXPECT_TRUE(isNear(at(tiles[1].frame, 5, 112), coverPixel(107, 5, 112), 12));
    EXPECT_TRUE(isNear(at(tiles[1].frame, 70, 70), coverPixel(107, 70, 70), 12));

    // The date in white on the strip: its ink lies centred on the strip.
    const auto strip = testsupport::inkBounds(*image, at(tiles[0].frame, 5, 112), 80,
                                              testsupport::PixelBox{26, 258, 302, 318});
    ASSERT_TRUE(strip);
    // The tile's middle is at 82 points, pixel 164; the tolerance of 4 pixels is two points.
    EXPECT_NEAR(strip->midX(), (12 + 70) * 2, 4);
    int whitest = 0;
    for (int x = strip->x0; x < strip->x1; ++x) {
        const auto p = image->pixelAt(x, int(strip->midY()));
        // The smallest channel says how white a pixel is: a strong yellow of (255, 255, 40) counts
        // as 40. The row through the middle of the ink needs just one nearly white pixel, since
        // the edges of letters are blended with the strip.
        whitest = std::max(whitest, std::min({int(p.red), int(p.green), int(p.blue)}));
    }
    EXPECT_GT(whitest, 240);

    // The border: grey 0.4 on the cover's edge; the placeholder inside the loading tile.
    EXPECT_TRUE(isNear(at(tiles[1].frame, 0.25, 70), {102, 102, 102, 255}, 6));
    const auto placeholder = ORVAlbumCollectionViewCell::placeholderImage();
    // The placeholder is 140 points wide, just as the cover is, so it is drawn unscaled and the
    // point (70, 40) is its pixel (140, 80). That allows the narrow tolerance.
    EXPECT_TRUE(isNear(at(tiles[3].frame, 70, 40), placeholder->pixelAt(140, 80), 3));
    // The title below the cover, dark on the background.
    const auto title =
        testsupport::inkBounds(*image, {250, 250, 250, 255}, 60, testsupport::PixelBox{24, 290, 304, 330});
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->x0, 24, 4) << "left-aligned under the cover";
}

} // namespace
