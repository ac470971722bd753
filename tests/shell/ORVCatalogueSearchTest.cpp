// The sidebar search through the application delegate against the real local catalogue service:
// the tapped bar in the open sidebar, typing, the one search request after the delay, the result
// rows with title and artist at once and the cover after the mixtape's fetch and its image, the
// failures (no table rows and no alert for a failed search, "errro" and no image for a failed
// fetch), the fetch again for a row scrolled back into view, the pick's new stack, and the search
// screen rendered with the three results for "ledger".

#include "shell/ORVAppDelegate.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVMixtape.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "net/ImageLoader.h"
#include "screens/ORVMixtapeViewController.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/TempDir.h"
#include "support/UITestFixture.h"
#include "tools/CatalogueService.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/TableViewCell.h"

#include "SidebarSearchShell.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install();
tools::CatalogueService& service() { return *testsupport::CatalogueServiceEnvironment::service(); }

constexpr auto kWait = 20s;
const std::string kSearchPath = "/api/v1/engines/orvalo/document_types/album/search.json";

// The error stream written into a file for as long as the object lives, readable meanwhile.
class ErrorStreamCapture {
  public:
    ErrorStreamCapture() : path_(dir_.path() / "stderr.txt") {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~ErrorStreamCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    ErrorStreamCapture(const ErrorStreamCapture&) = delete;
    ErrorStreamCapture& operator=(const ErrorStreamCapture&) = delete;

    int linesEqualTo(const std::string& text) const {
        std::fflush(stderr);
        std::ifstream in(path_);
        int count = 0;
        for (std::string line; std::getline(in, line);) {
            count += line == text ? 1 : 0;
        }
        return count;
    }

  private:
    testsupport::TempDir dir_;
    std::filesystem::path path_;
    int saved_ = -1;
};

class CatalogueSearchTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        testsupport::CatalogueServiceEnvironment::prepareTest();
        core::Platform::setKeyboardHeight(216);
        ui::AlertView::resetForTesting();
        net::ImageLoader::sharedImageCache().removeAllImages();
        assemble();
    }
    // A fresh shell around a fresh application delegate.
    void assemble() {
        shell.reset();
        delegate = std::make_shared<ORVAppDelegate>();
        shell = std::make_unique<testsupport::SidebarSearchShell>(delegate, clock);
        delegate->setRevealController(shell->reveal);
        delegate->setSearchController(shell->search);
        delegate->setMenuController(shell->menu);
    }
    void TearDown() override {
        // Lets the requests still out answer before the screens go.
        core::RunLoop::main().runUntil([] { return false; }, 100ms);
        shell.reset();
        delegate.reset();
        ui::AlertView::resetForTesting();
        UITestFixture::TearDown();
    }

    static bool waitUntil(const std::function<bool()>& condition) {
        return core::RunLoop::main().runUntil(condition, kWait);
    }
    // Taps the bar in the open sidebar, types the text and lets the delay run out; answers once
    // the results have arrived (as many as expected, or any number once the search has answered).
    void search(const std::string& text) {
        shell->tapBar();
        shell->driver->typeText(text);
        shell->window->layoutIfNeeded();
        clock->advance(core::Duration(LMSidebarSearchViewController::kDefaultSearchDelay));
    }
    std::vector<std::shared_ptr<ORVMixtape>> entries() const {
        std::vector<std::shared_ptr<ORVMixtape>> out;
        for (const auto& entry : shell->search->entries()) {
            out.push_back(std::any_cast<std::shared_ptr<ORVMixtape>>(entry));
        }
        return out;
    }
    std::vector<std::shared_ptr<ui::TableViewCell>> visibleCells() const {
        shell->resultsTable()->layoutIfNeeded();
        return shell->resultsTable()->visibleCells();
    }
    bool allVisibleCellsHaveCovers() const {
        const auto cells = visibleCells();
        return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const auto& cell) {
            return cell->imageView()->image() != nullptr;
        });
    }
    static std::size_t fetchesOf(std::int32_t identifier) {
        return service().requestsTo("/api/v1/mixtapes/" + std::to_string(identifier)).size();
    }
    // Requests for mixtape covers; for one mixtape's only when an identifier is given.
    static std::size_t coverRequests(std::optional<std::int32_t> identifier = std::nullopt) {
        const std::string prefix =
            "/covers/mixtapes/" + (identifier ? std::to_string(*identifier) + "-" : std::string());
        std::size_t n = 0;
        for (const auto& request : service().requests()) {
            n += request.path.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    std::shared_ptr<ORVAppDelegate> delegate;
    std::unique_ptr<testsupport::SidebarSearchShell> shell;
};

TEST_F(CatalogueSearchTest, TypingInTheOpenSidebarSearchesOnceAndShowsTitleAndArtistAtOnceThenTheCover) {
    shell->tapBar();
    shell->driver->typeText("ledger");
    clock->advance(core::Duration(0.79));
    core::RunLoop::main().runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(service().requestsTo(kSearchPath).empty());
    clock->advance(core::Duration(0.01));
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 3; }));

    const auto searches = service().requestsTo(kSearchPath);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].method, "POST");
    EXPECT_NE(("&" + searches[0].body + "&").find("&q=ledger&"), std::string::npos);

    std::set<std::string> titles;
    const auto cells = visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto mixtape = entries()[i];
        titles.insert(mixtape->title().value_or(""));
        EXPECT_EQ(cells[i]->reuseIdentifier(), "LMSearchMenuCell");
        EXPECT_EQ(cells[i]->style(), ui::TableViewCellStyle::subtitle);
        EXPECT_EQ(cells[i]->textLabel()->text(), mixtape->title().value_or(""));
        ASSERT_TRUE(mixtape->artist());
        EXPECT_FALSE(mixtape->artist()->name().value_or("").empty());
        EXPECT_EQ(cells[i]->detailTextLabel()->text(), mixtape->artist()->name().value_or(""));
        EXPECT_EQ(cells[i]->imageView()->image(), nullptr) << "no cover before the fetch and the image";
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Midnight Ledger", "Ledger II: Overtime", "Winter Ledger"}));
    EXPECT_EQ(coverRequests(), 0u);

    ASSERT_TRUE(waitUntil([&] { return allVisibleCellsHaveCovers(); }));
    for (const auto& mixtape : entries()) {
        EXPECT_EQ(fetchesOf(mixtape->identifier()), 1u) << mixtape->identifier();
    }
    EXPECT_EQ(coverRequests(), 3u);
    for (const auto& cell : visibleCells()) {
        EXPECT_EQ(cell->imageView()->contentMode(), ui::ContentMode::scaleToFill);
    }
    EXPECT_EQ(service().requestsTo(kSearchPath).size(), 1u);
}

TEST_F(CatalogueSearchTest, AFailedSearchGivesAnEmptyTableAndNoAlert) {
    search("ledger");
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 3; }));
    service().setOverride(kSearchPath, tools::Override{.status = 500});
    shell->driver->pressKey(ui::Key::backspace);
    clock->advance(core::Duration(LMSidebarSearchViewController::kDefaultSearchDelay));
    ASSERT_TRUE(waitUntil([&] { return entries().empty(); }));
    EXPECT_EQ(service().requestsTo(kSearchPath).size(), 2u);
    EXPECT_EQ(shell->resultsTable()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(visibleCells().empty());
    EXPECT_EQ(ui::AlertView::visibleAlert(), nullptr);
    EXPECT_TRUE(ui::AlertView::shownAlerts().empty());
}

TEST_F(CatalogueSearchTest, AFailedFetchWritesErrroAndLeavesTheRowWithoutACover) {
    const ErrorStreamCapture errors;
    service().setOverride("/api/v1/mixtapes/112", tools::Override{.status = 500});
    search("ledger");
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 3; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto cells = visibleCells();
        return errors.linesEqualTo("errro") == 1 &&
               std::count_if(cells.begin(), cells.end(),
                             [](const auto& c) { return c->imageView()->image(); }) == 2;
    }));
    for (const auto& cell : visibleCells()) {
        const bool failed = cell->textLabel()->text() == "Ledger II: Overtime";
        EXPECT_EQ(cell->imageView()->image() == nullptr, failed) << cell->textLabel()->text();
        EXPECT_FALSE(cell->detailTextLabel()->text().empty()) << "title and artist stay";
    }
    EXPECT_EQ(errors.linesEqualTo("errro"), 1);
    EXPECT_EQ(fetchesOf(112), 1u);
}

TEST_F(CatalogueSearchTest, ARowScrolledOutAndBackIntoViewFetchesItsMixtapeAgain) {
    search("e");
    ASSERT_TRUE(waitUntil([&] { return !entries().empty(); }));
    const auto table = shell->resultsTable();
    const double overflow = table->contentSize().height - table->bounds().height();
    ASSERT_GT(overflow, ui::TableView::kDefaultRowHeight) << "enough results to scroll the first row out";
    const auto first = entries().front()->identifier();
    ASSERT_TRUE(waitUntil([&] { return fetchesOf(first) == 1; }));

    table->setContentOffset({0, overflow});
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    table->setContentOffset({0, 0});
    table->layoutIfNeeded();
    ASSERT_NE(table->cellForRowAtIndexPath({0, 0}), nullptr);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->textLabel()->text(),
              entries().front()->title().value_or(""));
    EXPECT_TRUE(waitUntil([&] { return fetchesOf(first) == 2; }));
    EXPECT_TRUE(waitUntil([&] {
        return table->cellForRowAtIndexPath({0, 0})->imageView()->image() != nullptr;
    }));
}

// A cell reused for another row before the fetch for its first row has answered ignores that
// answer: it loads only the cover of the mixtape it shows.
TEST_F(CatalogueSearchTest, AReusedCellIgnoresTheLateAnswerForTheMixtapeItShowedBefore) {
    search("e");
    ASSERT_TRUE(waitUntil([&] { return !entries().empty(); }));
    const auto table = shell->resultsTable();
    table->layoutIfNeeded();
    const double overflow = table->contentSize().height - table->bounds().height();
    ASSERT_GT(overflow, ui::TableView::kDefaultRowHeight);
    const auto list = entries();
    const auto reused = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(reused);
    // In the same turn, before any fetch can answer: the first row leaves and the last comes in.
    table->setContentOffset({0, overflow});
    table->layoutIfNeeded();
    const int last = static_cast<int>(list.size()) - 1;
    ASSERT_EQ(table->cellForRowAtIndexPath({0, last}), reused);
    EXPECT_EQ(reused->textLabel()->text(), list.back()->title().value_or(""));

    ASSERT_TRUE(waitUntil([&] { return allVisibleCellsHaveCovers(); }));
    core::RunLoop::main().runUntil([] { return false; }, 300ms); // the first row's fetch answers too
    EXPECT_EQ(fetchesOf(list.front()->identifier()), 1u);
    EXPECT_EQ(coverRequests(list.front()->identifier()), 0u) << "the late answer started no load";
    EXPECT_EQ(coverRequests(list.back()->identifier()), 1u);
}

// The pick as far as the new stack: a plain navigation controller (with a stand-in for the
// mixtape screen at its root) becomes the content, the search ends, the sidebar closes, and the
// new navigation bar carries one drag recognizer aimed at the container; a second pick lets the
// first stack go.
TEST_F(CatalogueSearchTest, APickShowsANewPlainStackEndsTheSearchAndClosesTheSidebar) {
    search("ledger");
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 3; }));
    const auto picked = entries()[1];
    const auto table = shell->resultsTable();
    shell->driver->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 1}).center(), nullptr));
    clock->advance(core::Duration(LMSidebarAnimationDuration));

    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(shell->reveal->contentViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(typeid(*navigation), typeid(ui::NavigationController)) << "a plain navigation controller";
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    const auto* screen = dynamic_cast<ORVMixtapeViewController*>(navigation->viewControllers()[0].get());
    ASSERT_NE(screen, nullptr) << "the mixtape screen";
    EXPECT_EQ(screen->mixtape(), picked);
    EXPECT_FALSE(shell->search->searchDisplayController()->isActive());
    EXPECT_EQ(shell->bar()->superview(), shell->menu->view().get());
    EXPECT_FALSE(shell->reveal->isSearching());
    EXPECT_FALSE(shell->reveal->isSidebarShowing());
    EXPECT_EQ(shell->reveal->contentContainerView()->frame().minX(), 0);
    const auto& recognizers = navigation->navigationBar()->gestureRecognizers();
    ASSERT_EQ(recognizers.size(), 1u);
    const auto pan = std::dynamic_pointer_cast<ui::PanGestureRecognizer>(recognizers[0]);
    ASSERT_TRUE(pan);
    EXPECT_TRUE(pan->cancelsTouchesInView());

    // The recognizer drags the container's content.
    const ui::Point onBar = navigation->navigationBar()->convertPointToView({160, 22}, nullptr);
    shell->driver->drag(onBar, {onBar.x + 100, onBar.y}, 0.25, 4);
    clock->advance(core::Duration(LMSidebarAnimationDuration));
    EXPECT_FALSE(shell->reveal->isSidebarShowing()) << "a slow drag of 100 points settles closed";
    shell->driver->touchDown(onBar);
    shell->driver->moveTo({onBar.x + 150, onBar.y}, 0.25, 4);
    EXPECT_EQ(shell->reveal->contentContainerView()->frame().minX(), 150);
    shell->driver->lift();
    clock->advance(core::Duration(LMSidebarAnimationDuration));
    EXPECT_TRUE(shell->reveal->isSidebarShowing());

    // A second pick replaces the stack, which goes.
    std::weak_ptr<ui::NavigationController> first = navigation;
    navigation.reset();
    shell->tapBar();
    clock->advance(core::Duration(LMSidebarAnimationDuration));
    ASSERT_TRUE(shell->search->searchDisplayController()->isShowingSearchResults()) << "the text stayed";
    shell->driver->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 1}).center(), nullptr));
    clock->advance(core::Duration(LMSidebarAnimationDuration));
    core::RunLoop::main().runOnce();
    EXPECT_NE(shell->reveal->contentViewController(), nullptr);
    EXPECT_TRUE(first.expired());
}

// After a pick no menu row is highlighted, whether the start row was still selected or the user had
// tapped another row; the menu still names the row it selected last.
TEST_F(CatalogueSearchTest, APickLeavesNoMenuRowHighlighted) {
    for (const bool tapPopularFirst : {false, true}) {
        SCOPED_TRACE(tapPopularFirst ? "after a tap on Popular Right Now" : "from the start row");
        assemble();
        const auto& menuTable = shell->menu->menuTableView();
        if (tapPopularFirst) {
            shell->driver->tap(
                menuTable->convertPointToView(menuTable->rectForRowAtIndexPath({1, 1}).center(), nullptr));
            clock->advance(core::Duration(LMSidebarAnimationDuration));
            ASSERT_EQ(shell->reveal->contentViewController(), shell->popular);
            shell->reveal->toggleSidebar(true, 0);
        }
        const ui::IndexPath selected = tapPopularFirst ? ui::IndexPath{1, 1} : ui::IndexPath{1, 0};
        EXPECT_EQ(menuTable->indexPathForSelectedRow(), selected);
        search("ledger");
        ASSERT_TRUE(waitUntil([&] { return entries().size() == 3; }));
        const auto table = shell->resultsTable();
        shell->driver->tap(table->convertPointToView(table->rectForRowAtIndexPath({0, 0}).center(), nullptr));
        clock->advance(core::Duration(LMSidebarAnimationDuration));
        EXPECT_FALSE(menuTable->indexPathForSelectedRow());
        for (const auto& cell : menuTable->visibleCells()) {
            EXPECT_FALSE(cell->isSelected()) << cell->textLabel()->text();
        }
        EXPECT_EQ(shell->menu->selectedIndexPath(), selected);
        core::RunLoop::main().runUntil([] { return false; }, 100ms);
    }
}

TEST_F(CatalogueSearchTest, RenderedSearchModeWithTheThreeResultsForLedger) {
    core::Platform::setScreenScale(2);
    search("ledger");
    ASSERT_TRUE(waitUntil([&] { return entries().size() == 3 && allVisibleCellsHaveCovers(); }));
    shell->window->layoutIfNeeded();
    const auto image = shell->window->snapshotImage(2.0);
    ASSERT_TRUE(image);
    if (auto folder = testsupport::renderOutputFolder()) {
        ASSERT_TRUE(image->writePNG(*folder / "sidebar-search-ledger.png"));
    }
    ASSERT_EQ(image->pixelWidth(), 640);
    ASSERT_EQ(image->pixelHeight(), 1136);

    // The bar's own image across the top.
    const auto barImage = ui::Image::imageNamed("searchBarBG.png");
    ASSERT_TRUE(barImage);
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(2, 44), barImage->pixelAt(2, 44), 4));
    // Each row: its cover in the image view, its title's ink in the title label.
    const auto cells = visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    for (const auto& cell : cells) {
        const ui::Rect cover = cell->imageView()->convertRectToView(cell->imageView()->bounds(), nullptr);
        ASSERT_GT(cover.width(), 10);
        const auto& coverImage = *cell->imageView()->image();
        const auto expected = coverImage.pixelAt(coverImage.pixelWidth() / 2, coverImage.pixelHeight() / 2);
        EXPECT_TRUE(testsupport::isNear(
            image->pixelAt(static_cast<int>(cover.midX() * 2), static_cast<int>(cover.midY() * 2)), expected,
            48))
            << cell->textLabel()->text();
        const ui::Rect title = cell->textLabel()->convertRectToView(cell->textLabel()->bounds(), nullptr);
        const auto ink = testsupport::inkBounds(
            *image, ui::Image::Pixel{255, 255, 255, 255}, 80,
            testsupport::PixelBox{static_cast<int>(title.minX() * 2), static_cast<int>(title.minY() * 2),
                                  static_cast<int>(title.maxX() * 2), static_cast<int>(title.maxY() * 2)});
        ASSERT_TRUE(ink) << cell->textLabel()->text();
        EXPECT_GT(ink->x1 - ink->x0, 60) << cell->textLabel()->text();
    }
    // Below the rows, the empty table.
    EXPECT_TRUE(testsupport::isNear(image->pixelAt(320, 1100), {255, 255, 255, 255}, 8));
}

} // namespace
