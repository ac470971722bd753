// The "Mixtapes" screen over the real shared library store (its index and files in the test home)
// in a navigation stack, and in a tab bar controller of two stacks: the sections by first
// character with their index, the rows and their thumbnails, the empty states, opening a mixtape,
// shuffling the library in the shared player, deleting mixtapes with Edit and Done, and the
// rendered screen.

#include "library/ORVMixtapeLibraryViewController.h"

#include "catalog/ORVArtist.h"
#include "catalog/ORVFileManagerAdditions.h"
#include "core/Files.h"
#include "core/Folders.h"
#include "core/RunLoop.h"
#include "library/ORVLibraryController.h"
#include "media/AudioOutput.h"
#include "media/TestAudioOutput.h"
#include "playback/ORVPlayerViewController.h"
#include "screens/ORVMixtapeViewController.h"
#include "shell/LMRevealViewController.h"
#include "shell/ORVAppDelegate.h"
#include "support/CatalogueServiceEnvironment.h"
#include "support/PixelChecks.h"
#include "support/UITestFixture.h"
#include "tonemp3/ToneMp3.h"
#include "tools/CatalogueService.h"
#include "ui/BarButton.h"
#include "ui/BarButtonItem.h"
#include "ui/BitmapContext.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/TabBar.h"
#include "ui/TabBarController.h"
#include "ui/TabBarItem.h"
#include "ui/TouchDriver.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ui::IndexPath;
using ui::Rect;
using Screen = ORVMixtapeLibraryViewController;

// Initialised at namespace scope, so the install call runs during static initialisation, before
// main and thus before gtest runs a fixture's SetUp. service() below reads from the same
// environment class, and SetUp refuses to go on when it answers null.
const auto* const gEnvironment = testsupport::CatalogueServiceEnvironment::install(
    testsupport::CatalogueServiceEnvironment::TestHome::whole);

tools::CatalogueService* service() { return testsupport::CatalogueServiceEnvironment::service(); }
// This is one store for the whole process. What a test adds is still there when the next one
// starts, which is why SetUp empties it first.
ORVLibraryController& library() { return ORVLibraryController::sharedLibraryController(); }

// The extension carries its own dot: documentsFile(21, ".mp3") names "21.mp3". Thumbnails are
// named by mixtape identifier and audio files by track identifier, so the number means a different
// record depending on the extension.
std::filesystem::path documentsFile(int identifier, const char* extension) {
    return filePathForFileInDocumentsDirectory(std::to_string(identifier) + extension);
}

// A square cover thumbnail of one colour, as the download's answer writes it (88 pixels, scale 1).
void writeThumbnail(int mixtapeIdentifier, double red, double green, double blue) {
    // The ASSERT below is a fatal gtest check, which needs a void function and leaves just this
    // helper. A failed write is recorded, but the calling test runs on without the thumbnail.
    ui::BitmapContext bitmap({88, 88}, 1.0);
    cairo_t* cr = bitmap.context().cairo();
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    ASSERT_TRUE(bitmap.image()->writePNG(documentsFile(mixtapeIdentifier, ".png")));
}

class LibraryScreenTest : public testsupport::UITestFixture {
  protected:
    // The order matters. The base fixture goes first, then the service is checked and prepared,
    // then the store and its files are cleared, and the screen is made last. A fatal failure here
    // skips the test body, but TearDown still runs, so it must cope with members that were not yet
    // set.
    void SetUp() override {
        UITestFixture::SetUp();
        ASSERT_NE(service(), nullptr);
        testsupport::CatalogueServiceEnvironment::prepareTest();
        for (const auto& mixtape : library().mixtapes()) {
            library().removeMixtapeFromLibrary(*mixtape);
        }
        // Emptying the store is not enough, because a deleted mixtape's thumbnail stays on disk,
        // as the deletion test shows. A leftover "1.png" would give a later mixtape 1 an
        // unexpected image. If the folder cannot be opened, the error code takes the failure and
        // the loop has nothing to visit.
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(core::Folders::documentsDirectory(), ignored)) {
            if (entry.path().extension() == ".png" || entry.path().extension() == ".mp3") {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
        // The screen gets its stack here but no window. A test can therefore fill the store before
        // the first appearance, or leave it empty, and then call showInWindow() or showInTabBar().
        screen = Screen::create();
        navigation = std::make_shared<ui::NavigationController>(screen);
    }
    // The clock is moved on and the run loop is given a moment before anything is released, so
    // that pending animations and callbacks still find their objects. The window then lets go of
    // its root. The driver was built on a reference to the window, so it must go before the window
    // does. The store is flushed before the base fixture ends.
    void TearDown() override {
        advance(1);
        settle();
        if (window) {
            window->setRootViewController(nullptr);
        }
        driver.reset();
        window.reset();
        tabs.reset();
        otherStack.reset();
        navigation.reset();
        screen.reset();
        library().flush();
        UITestFixture::TearDown();
    }

    static void settle(std::chrono::milliseconds time = 50ms) {
        // The condition is never true, so the loop runs for the full time given. This is the way
        // to let asynchronous work through; advance() moves the fixture's clock instead.
        core::RunLoop::main().runUntil([] { return false; }, time);
    }

    // Shows the screen's stack as the window's root (or the tab bar controller when made).
    void showInWindow(std::shared_ptr<ui::ViewController> root = nullptr) {
        // Call this after the store is in the state that the first appearance should list.
        // Mixtapes added later show up at the next appearance, for which there is appearAgain().
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::whiteColor());
        window->setRootViewController(root ? root : navigation);
        window->makeKeyAndVisible();
        // Layout is forced here so that row rectangles and button positions are current when a
        // test turns them into touch points.
        window->layoutIfNeeded();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
    }
    // The screen in the first of two tabs, the second a stack of a plain screen.
    void showInTabBar() {
        // The second tab needs a title and an image of its own because the rendering test compares
        // the two tab items by their tint.
        auto other = std::make_shared<ui::ViewController>();
        other->setTitle("Downloads");
        other->tabBarItem()->setImage(ui::Image::imageNamed("downloads.png"));
        otherStack = std::make_shared<ui::NavigationController>(other);
        tabs = std::make_shared<ui::TabBarController>();
        // The library's stack comes first and so takes the left half of the tab bar. The rendering
        // test relies on this when it counts tinted pixels from 0 to 320 and from 320 to 640.
        tabs->setViewControllers({navigation, otherStack}, false);
        showInWindow(tabs);
    }

    // A library mixtape with tracks identifier * 10 + 1, ... (each with an audio file, a real
    // MP3 tone when asked for), added through the store as downloads add them.
    static void addMixtape(int identifier, std::optional<std::string> title, int tracks = 2,
                           std::string artist = "Artist", bool realAudio = false) {
        // The mixtape reaches the store through its tracks, since addTrackToLibrary() is the one
        // store call made here. With tracks = 0 the loop would not run and nothing would be added.
        // A mixtape without tracks is therefore made by adding one and removing its track
        // afterwards.
        auto mixtape = ORVMixtape::create();
        mixtape->setIdentifier(identifier);
        mixtape->setTitle(std::move(title));
        auto performer = ORVArtist::create();
        performer->setIdentifier(identifier + 500);
        performer->setName(std::move(artist));
        mixtape->setArtist(performer);
        for (int i = 1; i <= tracks; ++i) {
            auto track = ORVTrack::create(mixtape);
            // Mixtape 2 gets tracks 21, 22 and so on. The audio files are named by these numbers,
            // so they must not meet those of another mixtape: an eleventh track of mixtape 1 would
            // be 21 as well.
            track->setIdentifier(identifier * 10 + i);
            track->setPosition(i);
            track->setTitle("Track " + std::to_string(i));
            track->setDuration(3);
            const auto file = documentsFile(identifier * 10 + i, ".mp3");
            if (realAudio) {
                tonemp3::ToneOptions tone;
                // The segment's 3.0 agrees with the duration of 3 set on the track. The second
                // value differs by track, 460 for the first and 480 for the second.
                tone.segments = {tonemp3::Segment{3.0, 440.0 + 20 * i}};
                ASSERT_TRUE(tonemp3::writeTone(file, tone));
            } else {
                // These bytes are no playable audio. They serve tests that look at whether the
                // file exists; a test that really plays must ask for realAudio.
                ASSERT_TRUE(core::writeFileAtomically(file, std::string("audio")));
            }
            library().addTrackToLibrary(*track);
        }
    }
    // The five mixtapes of the sections' example, all with thumbnails but "9 Lives".
    static void addFiveMixtapes() {
        // The titles cover a shared section and sections without a letter. "alpha" and "Apex"
        // differ in case and lie apart in a case-sensitive order, yet both belong under "A", while
        // "#1 Hits" and "9 Lives" lead to the keys "#" and "9".
        addMixtape(1, "alpha");
        addMixtape(2, "Beta");
        addMixtape(3, "#1 Hits");
        addMixtape(4, "9 Lives");
        addMixtape(5, "Apex");
        writeThumbnail(1, 0.9, 0.2, 0.2);
        writeThumbnail(2, 0.2, 0.7, 0.2);
        // In 8-bit channels this is about (51, 77, 230), the blue that the rendering test looks
        // for in the row of "#1 Hits". Change both together.
        writeThumbnail(3, 0.2, 0.3, 0.9);
        writeThumbnail(5, 0.9, 0.6, 0.1);
    }

    // The titles come from the screen as data source, not from what the table last loaded. The two
    // can differ: after the store is emptied the table keeps its old sections without a reload. A
    // section without a title is written as "(none)" so that it keeps its place in the list.
    std::vector<std::string> headers() const {
        std::vector<std::string> titles;
        auto& table = *screen->tableView();
        for (int s = 0; s < screen->numberOfSectionsInTableView(table); ++s) {
            titles.push_back(screen->titleForHeaderInSection(table, s).value_or("(none)"));
        }
        return titles;
    }
    // Cells are requested from the screen directly, so rows outside the visible part can be read
    // too. The calls go through the same configuration code that the table uses.
    std::vector<std::string> titlesInSection(int section) const {
        std::vector<std::string> titles;
        auto& table = *screen->tableView();
        for (int row = 0; row < screen->numberOfRowsInSection(table, section); ++row) {
            titles.push_back(screen->cellForRowAtIndexPath(table, {section, row})->textLabel()->text());
        }
        return titles;
    }
    std::vector<std::string> indexTitles() const {
        return screen->sectionIndexTitlesForTableView(*screen->tableView());
    }
    // The table gives the rectangle in its own coordinates, while the driver touches in window
    // coordinates, hence the conversion. It needs a window, so showInWindow() must come first, and
    // the point must be taken again once rows have moved.
    ui::Point rowCenter(const IndexPath& indexPath) const {
        const auto& table = screen->tableView();
        return table->convertRectToView(table->rectForRowAtIndexPath(indexPath), window.get()).center();
    }
    // The conditions must hold together. A cover that is in place while the table still reports
    // content, or that lacks the picture, the text or the hidden separators, does not count as the
    // empty state.
    bool isCoveredWithEmptyState() const {
        auto& table = *screen->tableView();
        return table.coverView()->superview() == &table && !table.hasContent() &&
               table.detailImageView()->superview() == table.coverView().get() &&
               table.detailImageView()->image() == ui::Image::imageNamed("nomixtapes.png") &&
               table.detailLabel()->text() == "No downloaded mixtapes." &&
               table.separatorStyle() == ui::TableViewCellSeparatorStyle::none;
    }
    // Another screen pushed over the library and popped again: one more appearance.
    void appearAgain() {
        // Neither step is animated, so the library screen is back on top without the clock being
        // advanced. The layout afterwards brings the positions up to date for the checks that
        // follow.
        navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
    }
    static void useTestAudio(const std::shared_ptr<core::ManualClock>& clock) {
        // The lambda holds its own share of the clock, so an output made later still follows the
        // time that advance() moves. The factory is global and outlasts the test, so a test that
        // calls this must set it back to null before it ends.
        media::AudioOutput::setFactory([clock] { return std::make_unique<media::TestAudioOutput>(clock); });
    }
    // Stops the shared player and takes it off its stack.
    static void stopSharedPlayer() {
        // The player is shared by the whole process, so its state would leak into later tests.
        // Shuffling and the track are cleared first, so that beginPlayingCurrentTrack() runs with
        // no track. The cast gives null when the player is on no stack, and then nothing is
        // popped. Otherwise the top of the stack is popped, so the player has to be on top. The
        // output factory is put back last.
        const auto& player = ORVPlayerViewController::sharedPlayer();
        player->setShufflingLibrary(false);
        player->setTrack(nullptr);
        player->beginPlayingCurrentTrack();
        if (auto* stack = dynamic_cast<ui::NavigationController*>(player->parentViewController())) {
            stack->popViewControllerAnimated(false);
        }
        media::AudioOutput::setFactory(nullptr);
    }

    // The fixture shares ownership of the screen and its containers, so a test can still ask a
    // screen that has been covered by another. TearDown releases them one by one rather than
    // leaving it to the order of these declarations.
    std::shared_ptr<Screen> screen;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::NavigationController> otherStack;
    std::shared_ptr<ui::TabBarController> tabs;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TouchDriver> driver;
};

// ---- Creation

TEST_F(LibraryScreenTest, TheScreenIsTitledWithItsTabAndItsMenuButtonOpensAndClosesTheSidebar) {
    EXPECT_EQ(screen->title(), "Mixtapes");
    EXPECT_EQ(screen->navigationItem()->title(), "Mixtapes");
    EXPECT_EQ(screen->tabBarItem()->title(), "Mixtapes");
    EXPECT_EQ(screen->tabBarItem()->image(), ui::Image::imageNamed("mixtape.png"));
    // Nothing has been shown yet, so the lists are still empty.
    EXPECT_TRUE(screen->content().empty());
    EXPECT_TRUE(screen->mixtapes().empty());

    // The reveal controller is handed to the application's delegate and is not the window's root.
    // The tap below must therefore reach it through the application for the sidebar state to
    // change.
    auto delegate = std::make_shared<ORVAppDelegate>();
    auto reveal = LMRevealViewController::create();
    delegate->setRevealController(reveal);
    ui::Application::sharedApplication().setDelegate(delegate);
    showInWindow();
    const auto menu = screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->image(), ui::Image::imageNamed("list.png"));
    EXPECT_EQ(menu->style(), ui::BarButtonItemStyle::bordered);
    const auto& button = navigation->navigationBar()->leftButton();
    ASSERT_TRUE(button);
    driver->tap(button->convertPointToView(button->bounds().center(), window.get()));
    EXPECT_TRUE(reveal->isSidebarShowing());
    // The opening slide gets its full time before the button is tapped again, so the second tap
    // meets a sidebar at rest.
    advance(LMSidebarAnimationDuration);
    driver->tap(button->convertPointToView(button->bounds().center(), window.get()));
    EXPECT_FALSE(reveal->isSidebarShowing());
    advance(LMSidebarAnimationDuration);
}

// ---- Sections, index and rows

TEST_F(LibraryScreenTest, FiveMixtapesStandInSectionsByFirstCharacterWithTheShuffleRowFirst) {
    addFiveMixtapes();
    showInWindow();

    std::vector<std::string> order;
    for (const auto& m : screen->mixtapes()) {
        order.push_back(m->title().value_or(""));
    }
    // By character code the ascending order is "#1 Hits" (#, 35), "9 Lives" (9, 57), "Apex" (A,
    // 65), "Beta" (B, 66), "alpha" (a, 97). Reversed, this is the list expected here.
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Beta", "Apex", "9 Lives", "#1 Hits"}))
        << "the store's case-sensitive ascending order, reversed";
    EXPECT_EQ(headers(), (std::vector<std::string>{"(none)", "#", "9", "A", "B"}));
    EXPECT_EQ(titlesInSection(0), (std::vector<std::string>{"Shuffle Library"}));
    EXPECT_EQ(titlesInSection(1), (std::vector<std::string>{"#1 Hits"}));
    // Rows keep the order of the screen's list within their section. "alpha" comes before "Apex"
    // because the reversed list has it first, not because the section is sorted again.
    EXPECT_EQ(titlesInSection(3), (std::vector<std::string>{"alpha", "Apex"}));
    EXPECT_EQ(titlesInSection(4), (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(screen->sortedKeys(), (std::vector<std::string>{"#", "9", "A", "B"}));

    auto& table = *screen->tableView();
    // The index has an entry for the shuffle section too, an empty one. This keeps entry n leading
    // to section n; without it "#" would stand at 0 and each title would lead one section too far
    // up.
    EXPECT_EQ(indexTitles(), (std::vector<std::string>{"", "#", "9", "A", "B"}));
    EXPECT_EQ(screen->sectionForSectionIndexTitle(table, "", 0), 0)
        << "the empty entry leads to the shuffle row";
    EXPECT_EQ(screen->sectionForSectionIndexTitle(table, "#", 1), 1);
    EXPECT_EQ(screen->sectionForSectionIndexTitle(table, "A", 3), 3);
    EXPECT_EQ(screen->sectionForSectionIndexTitle(table, "B", 4), 4);
    EXPECT_TRUE(table.sectionIndexView()) << "the strip at the right edge";

    // What the table shows: a titled header for each section but the first.
    EXPECT_EQ(table.numberOfSections(), 5);
    // The shuffle section has no title and so takes no header space, which puts its row at the
    // very top of the table.
    EXPECT_EQ(table.rectForHeaderInSection(0).height(), 0);
    EXPECT_EQ(table.rectForHeaderInSection(3).height(), ui::TableView::kTitledHeaderHeight);
    EXPECT_EQ(table.separatorStyle(), ui::TableViewCellSeparatorStyle::singleLine);
    const auto edit = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->systemItem(), ui::BarButtonSystemItem::edit);
}

TEST_F(LibraryScreenTest, TitlesGiveTheirSectionKeysFromTheFirstUTF16Unit) {
    // Only the first UTF-16 unit counts, and a letter is put in upper case. U+1F600 is stored as
    // D83D DE00, so the unit looked at is D83D, which gives "#". Upper-casing can lengthen the
    // key: the sharp s becomes "SS". A missing or empty title has no first unit and falls under
    // "#" as well.
    const struct {
        std::optional<std::string> title;
        const char* key;
    } cases[] = {
        {" x", "#"},
        {"\U0001F600 Smile", "#"}, // a lone surrogate half is no letter
        {"", "#"},
        {std::nullopt, "#"},
        {"\u00e9t\u00e9", "\u00c9"},
        {"\u00dfa", "SS"},
        {"7 Rings", "7"},
        {"\u03c9mega", "\u03a9"},
        {"alpha", "A"},
        {"Apex", "A"},
        {"...dots", "#"},
        {"\u00bd", "\u00bd"}, // a number (No) makes its own section
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Screen::sectionKeyForTitle(c.title), c.key) << c.title.value_or("(none)");
    }
}

TEST_F(LibraryScreenTest, SectionKeysSortByUTF16CodeUnits) {
    addMixtape(1, "\u03c9mega");
    addMixtape(2, "\u00dfa");
    addMixtape(3, "\u00e9t\u00e9");
    addMixtape(4, "7 Rings");
    addMixtape(5, " x");
    addMixtape(6, std::nullopt);
    addMixtape(7, "\U0001F600 Smile");
    showInWindow();
    // Seven mixtapes give five keys, as three of them share "#". The first units are 0023, 0037,
    // 0053, 00C9 and 03A9, in ascending order.
    EXPECT_EQ(headers(), (std::vector<std::string>{"(none)", "#", "7", "SS", "\u00c9", "\u03a9"}));
    EXPECT_EQ(screen->content().at("#").size(), 3u) << "space, no title and the emoji";

    // The plain order of std::string would not do here. U+10400 is F0 90 90 80 in UTF-8 and U+FF21
    // is EF BC A1, so comparing bytes puts U+FF21 first. In UTF-16 the first units are D801 and
    // FF21, which turns the order round. The last check asks the reverse question, since a map's
    // comparator must not answer true both ways.
    const Screen::SectionKeyOrder less;
    EXPECT_TRUE(less("#", "7"));
    EXPECT_TRUE(less("Z", "a")) << "case-sensitive";
    // U+FF21 is one unit above the surrogates; U+10400 begins with the unit D801.
    EXPECT_TRUE(less("\U00010400", "\uff21")) << "by code units, not by code points";
    EXPECT_FALSE(less("\uff21", "\U00010400"));
}

TEST_F(LibraryScreenTest, RowsShowTitleArtistAndTheThumbnailReadAtEachConfiguration) {
    addFiveMixtapes();
    showInWindow();
    auto& table = *screen->tableView();

    // This asks the table for the cell it is showing, whereas the end of this test asks the screen
    // to configure one. The results are checked for null before use.
    const auto shuffle = table.cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(shuffle);
    EXPECT_EQ(shuffle->reuseIdentifier(), "Cell");
    EXPECT_EQ(shuffle->style(), ui::TableViewCellStyle::subtitle);
    EXPECT_EQ(shuffle->imageView()->image(), ui::Image::imageNamed("shuffle.png"));
    EXPECT_EQ(shuffle->detailTextLabel()->text(), "");
    EXPECT_EQ(shuffle->accessoryType(), ui::TableViewCellAccessoryType::disclosureIndicator);

    const auto hits = table.cellForRowAtIndexPath({1, 0});
    ASSERT_TRUE(hits);
    EXPECT_EQ(hits->textLabel()->text(), "#1 Hits");
    EXPECT_EQ(hits->detailTextLabel()->text(), "Artist");
    EXPECT_EQ(hits->accessoryType(), ui::TableViewCellAccessoryType::none);
    ASSERT_TRUE(hits->imageView()->image());
    EXPECT_EQ(hits->imageView()->image()->pixelWidth(), 88);
    const ui::Size shown = hits->imageView()->frame().size;
    // The source is 88 by 88 pixels, so an image scaled without distortion must stay square.
    EXPECT_EQ(shown.width, shown.height);
    EXPECT_LE(shown.height, 44) << "fitted to the row's height";
    EXPECT_GE(shown.height, 43);
    EXPECT_FALSE(table.cellForRowAtIndexPath({2, 0})->imageView()->image()) << "9 Lives has no thumbnail";

    // A changed file is read again at the next configuration; a removed one leaves no image.
    const auto before = hits->imageView()->image()->pixelAt(40, 40);
    writeThumbnail(3, 0.1, 0.1, 0.1);
    table.reloadRowsAtIndexPaths({{1, 0}}, ui::TableViewRowAnimation::none);
    const auto after = table.cellForRowAtIndexPath({1, 0})->imageView()->image()->pixelAt(40, 40);
    EXPECT_FALSE(testsupport::isNear(before, after, 10));
    std::filesystem::remove(documentsFile(3, ".png"));
    table.reloadRowsAtIndexPaths({{1, 0}}, ui::TableViewRowAnimation::none);
    EXPECT_FALSE(table.cellForRowAtIndexPath({1, 0})->imageView()->image());

    // A reused mixtape cell shown as the shuffle row gets the shuffle row's look, and back.
    const auto reused = screen->cellForRowAtIndexPath(table, {0, 0});
    EXPECT_EQ(reused->accessoryType(), ui::TableViewCellAccessoryType::disclosureIndicator);
    const auto again = screen->cellForRowAtIndexPath(table, {4, 0});
    EXPECT_EQ(again->textLabel()->text(), "Beta");
    EXPECT_EQ(again->accessoryType(), ui::TableViewCellAccessoryType::none);
}

// ---- Empty states

TEST_F(LibraryScreenTest, AnEmptyStoresFirstAppearanceShowsOnlyTheEmptyState) {
    showInWindow();
    EXPECT_TRUE(isCoveredWithEmptyState());
    // With an empty first list the table has no sections at all. This differs from a store emptied
    // later, where the old sections remain in the table.
    EXPECT_EQ(screen->tableView()->numberOfSections(), 0) << "not even the shuffle row";
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(screen->tableView()->isScrollEnabled());
}

TEST_F(LibraryScreenTest, AStoreEmptiedSinceCoversTheOldRowsAndKeepsTheEditButton) {
    addFiveMixtapes();
    showInWindow();
    // The button is kept so that object identity can be compared later: it is the same one after
    // the store is emptied, and another one once a new list has been loaded.
    const auto edit = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit);
    for (const auto& m : library().mixtapes()) {
        library().removeMixtapeFromLibrary(*m);
    }
    appearAgain();
    EXPECT_TRUE(isCoveredWithEmptyState());
    EXPECT_TRUE(screen->mixtapes().empty());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), edit) << "the Edit button from before";
    // After such an appearance content() no longer matches mixtapes(): the list is empty while the
    // sections still describe the earlier one. Whether the library is empty must be read from
    // mixtapes().
    EXPECT_EQ(screen->content().size(), 4u) << "the sections of the last list";
    EXPECT_EQ(screen->tableView()->numberOfSections(), 5) << "the rows are not reloaded";
    EXPECT_TRUE(screen->tableView()->cellForRowAtIndexPath({1, 0})) << "the old rows stay under the cover";

    // A download since: the next appearance lists it and takes the cover away.
    addMixtape(9, "Zed");
    appearAgain();
    EXPECT_FALSE(screen->tableView()->coverView()->superview());
    EXPECT_EQ(headers(), (std::vector<std::string>{"(none)", "Z"}));
    EXPECT_EQ(screen->tableView()->separatorStyle(), ui::TableViewCellSeparatorStyle::singleLine);
    EXPECT_NE(screen->navigationItem()->rightBarButtonItem(), edit) << "a fresh Edit button";
}

// A library without a track to play (emptied since the last list, or holding only a mixtape whose
// tracks were all deleted) only deselects the shuffle row, which can still be tapped above the
// cover when the now-playing bar's margin moves the cover down.
class ShuffleWithoutTrackTest : public LibraryScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ShuffleWithoutTrackTest, TheShuffleRowIsOnlyDeselected) {
    const bool tracklessMixtapeLeft = GetParam();
    useTestAudio(clock);
    addMixtape(1, "alpha");
    addMixtape(2, "Beta", 1);
    showInWindow();
    // The margin shifts the cover down, which leaves the shuffle row exposed to the tap below in
    // the case where the cover is up.
    screen->setTopMargin(40);
    window->layoutIfNeeded();
    const auto& player = ORVPlayerViewController::sharedPlayer();
    // The player is shared and may carry state from elsewhere, so the test compares with the
    // values from before the tap instead of expecting null or false.
    const auto trackBefore = player->track();
    const bool shufflingBefore = player->shufflingLibrary();
    // The store lists "Beta" before "alpha".
    ASSERT_EQ(library().mixtapes().at(1)->title(), "alpha");
    // After this removal "Beta" is the one mixtape left, so the next line finds it at index 0.
    library().removeMixtapeFromLibrary(*library().mixtapes().at(1));
    auto beta = library().mixtapes().at(0);
    ASSERT_EQ(beta->tracks().size(), 1u);
    if (tracklessMixtapeLeft) {
        library().removeTrackFromLibrary(*beta->tracks().at(0));
    } else {
        library().removeMixtapeFromLibrary(*beta);
    }
    appearAgain();
    // Removing just the track leaves the mixtape in the store, so the list is not empty and no
    // cover goes up. Removing the mixtape leaves nothing to list, and the cover appears. The
    // parameter therefore equals "no cover".
    ASSERT_EQ(screen->tableView()->coverView()->superview() == nullptr, tracklessMixtapeLeft);

    const auto& table = screen->tableView();
    const ui::Point shuffleRow = table->convertPointToView({160, 20}, window.get());
    // This makes sure that the tap is aimed at the shuffle row. A point that hit no row would also
    // push no player, and the checks below would pass for the wrong reason.
    ASSERT_EQ(table->indexPathForRowAtPoint({160, 20}), IndexPath(0, 0));
    driver->tap(shuffleRow);
    EXPECT_EQ(navigation->topViewController(), screen) << "no player pushed";
    EXPECT_EQ(player->parentViewController(), nullptr);
    EXPECT_FALSE(table->indexPathForSelectedRow()) << "deselected";
    EXPECT_EQ(player->track(), trackBefore);
    EXPECT_EQ(player->shufflingLibrary(), shufflingBefore);
    media::AudioOutput::setFactory(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Library, ShuffleWithoutTrackTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             // The suffix becomes part of the test's name, which gtest requires to
                             // be unique and made of letters and digits.
                             return info.param ? std::string("OneMixtapeWithoutTracks")
                                               : std::string("EmptiedSince");
                         });

// ---- Selection

TEST_F(LibraryScreenTest, AMixtapeRowOpensTheMixtapeScreenForThatLibraryRecord) {
    addFiveMixtapes();
    showInWindow();
    // Section 3 is "A" and row 1 its second title, so this opens "Apex", the mixtape with
    // identifier 5. The request awaited below has that 5 in its path.
    driver->tap(rowCenter({3, 1}));
    const auto opened = std::dynamic_pointer_cast<ORVMixtapeViewController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->mixtape(), screen->content().at("A").at(1)) << "the same record, handed on";
    EXPECT_EQ(opened->mixtape()->title(), "Apex");
    EXPECT_TRUE(opened->isMixtapeDownloaded());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow()) << "deselected";
    // The small extra carries the clock past the end of the push, so the transition has finished
    // before the bar button is read.
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    const auto edit = opened->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit) << "a library mixtape gets Edit";
    EXPECT_EQ(edit->systemItem(), ui::BarButtonSystemItem::edit);
    ASSERT_TRUE(opened->mixtape()->tracks().at(0)->playURL());
    EXPECT_TRUE(opened->mixtape()->tracks().at(0)->playURL()->isFileURL());

    // The mixtape screen reports its view to the catalogue; let its request finish.
    EXPECT_TRUE(core::RunLoop::main().runUntil(
        [] { return !service()->requestsTo("/api/v1/mixtapes/5/record_view").empty(); }, 20s));
    // The service has seen the request, but its answer may still be on the way. The run loop gets
    // a little longer so that the answer arrives while the mixtape screen is still alive.
    settle(200ms);
    navigation->popViewControllerAnimated(false);
}

TEST_F(LibraryScreenTest, ShuffleLibraryPushesThePlayerOverTheHiddenTabBarAndBackShowsItAgain) {
    useTestAudio(clock);
    addMixtape(1, "alpha", 2, "Artist", true);
    addMixtape(2, "Beta", 1, "Artist", true);
    showInTabBar();
    const auto& player = ORVPlayerViewController::sharedPlayer();
    // A view controller has one parent at a time. Placing the shared player on the other tab's
    // stack first means that shuffling has to take it off there before pushing it here.
    otherStack->pushViewController(player, false); // shown last on the other tab's stack
    ASSERT_EQ(player->parentViewController(), otherStack.get());
    ASSERT_FALSE(tabs->isTabBarHidden());

    driver->tap(rowCenter({0, 0}));
    EXPECT_EQ(otherStack->viewControllers().size(), 1u) << "taken off the other stack";
    EXPECT_EQ(navigation->topViewController(), player);
    ASSERT_TRUE(player->track());
    ASSERT_TRUE(player->track()->playURL());
    EXPECT_TRUE(player->track()->playURL()->isFileURL()) << "a library track";
    const int picked = player->track()->identifier();
    // The pick is random, so each of the three library tracks is accepted: 11 and 12 from "alpha",
    // 21 from "Beta".
    EXPECT_TRUE(picked == 11 || picked == 12 || picked == 21) << picked;
    EXPECT_TRUE(player->shufflingLibrary());
    EXPECT_TRUE(player->hidesBottomBarWhenPushed());
    // The flag is still set because the push is under way. It is cleared once the player has
    // appeared, which is checked after the transition's time has passed.
    EXPECT_TRUE(player->shouldPlayOnAppear());
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow()) << "deselected";

    advance(ui::NavigationController::kTransitionDuration + 0.05);
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_FALSE(player->shouldPlayOnAppear()) << "it began playing when it appeared";
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(navigation->view()->frame(), Rect(0, 0, 320, 568)) << "the stack gets the full height";

    const auto& back = navigation->navigationBar()->backButton();
    ASSERT_TRUE(back);
    driver->tap(back->convertPointToView(back->bounds().center(), window.get()));
    advance(ui::NavigationController::kTransitionDuration + 0.05);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_FALSE(tabs->isTabBarHidden());
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    // The window is 568 points high and the tab bar takes 49 of them, which leaves 519 for the
    // stack once the bar is back.
    EXPECT_EQ(navigation->view()->frame(), Rect(0, 0, 320, 519));
    stopSharedPlayer();
}

// ---- Editing and deleting

TEST_F(LibraryScreenTest, DeletingTheLastMixtapeOfASectionDropsItAndTheLastOfAllCoversTheTable) {
    addFiveMixtapes();
    showInWindow();
    auto& table = *screen->tableView();
    const auto edit = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit);
    edit->sendAction();
    EXPECT_TRUE(table.isEditing());
    const auto done = screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->systemItem(), ui::BarButtonSystemItem::done);
    // The rows are given time to finish moving into their editing layout, so that the delete
    // control is where the next tap lands.
    advance(ui::TableViewCell::kEditingDuration + 0.05);

    // Beta, alone in B: its delete control, then "Delete".
    const ui::Point beta = rowCenter({4, 0});
    // The first tap hits the delete control near the left edge and the second the "Delete" button
    // near the right edge of the 320 points. One y value serves both, as the row stays in place
    // until the deletion is confirmed.
    driver->tap({19, beta.y});
    ASSERT_TRUE(table.cellForRowAtIndexPath({4, 0})->showingDeleteConfirmation());
    driver->tap({290, beta.y});
    EXPECT_EQ(headers(), (std::vector<std::string>{"(none)", "#", "9", "A"}));
    EXPECT_EQ(indexTitles(), (std::vector<std::string>{"", "#", "9", "A"}));
    EXPECT_EQ(table.numberOfSections(), 4);
    EXPECT_FALSE(std::filesystem::exists(documentsFile(21, ".mp3")));
    EXPECT_FALSE(std::filesystem::exists(documentsFile(22, ".mp3")));
    EXPECT_TRUE(std::filesystem::exists(documentsFile(2, ".png"))) << "the thumbnail stays";
    EXPECT_EQ(library().mixtapes().size(), 4u);
    EXPECT_EQ(screen->mixtapes().size(), 4u);

    // Another style changes nothing.
    screen->commitEditingStyle(table, ui::TableViewCellEditingStyle::insert, {1, 0});
    EXPECT_EQ(library().mixtapes().size(), 4u);

    // The rest, one by one, through the data source as the table commits.
    while (table.numberOfSections() > 1) {
        screen->commitEditingStyle(table, ui::TableViewCellEditingStyle::deleteStyle, {1, 0});
    }
    EXPECT_TRUE(library().mixtapes().empty());
    EXPECT_TRUE(isCoveredWithEmptyState());
    EXPECT_EQ(table.numberOfSections(), 0);
    // Emptying the table does not end editing. The button must remain, since it is the way out of
    // that state, as the last lines of this test show.
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), done) << "Done stays";
    EXPECT_TRUE(table.isEditing()) << "and so does editing";
    for (int id : {1, 3, 4, 5}) {
        EXPECT_FALSE(std::filesystem::exists(documentsFile(id * 10 + 1, ".mp3"))) << id;
    }
    EXPECT_TRUE(std::filesystem::exists(documentsFile(5, ".png")));

    done->sendAction();
    EXPECT_FALSE(table.isEditing());
    ASSERT_TRUE(screen->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(screen->navigationItem()->rightBarButtonItem()->systemItem(), ui::BarButtonSystemItem::edit);
}

TEST_F(LibraryScreenTest, TheShuffleRowCannotBeDeleted) {
    addFiveMixtapes();
    showInWindow();
    auto& table = *screen->tableView();
    EXPECT_FALSE(screen->canEditRowAtIndexPath(table, {0, 0}));
    EXPECT_TRUE(screen->canEditRowAtIndexPath(table, {1, 0}));

    // A swipe to the left offers "Delete" on a mixtape row only.
    const auto swipe = [&](const IndexPath& row) {
        const ui::Point p = rowCenter(row);
        driver->drag(p, {p.x - 120, p.y}, 0.2, 8);
        return table.cellForRowAtIndexPath(row)->showingDeleteConfirmation();
    };
    EXPECT_FALSE(swipe({0, 0}));
    EXPECT_TRUE(swipe({4, 0}));

    screen->editButtonTapped();
    advance(ui::TableViewCell::kEditingDuration + 0.05);
    // In editing mode the table takes the style from the data source's answer, so the shuffle row
    // shows no delete control although its neighbours do.
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->editingStyle(), ui::TableViewCellEditingStyle::none);
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 0})->editingStyle(),
              ui::TableViewCellEditingStyle::deleteStyle);
}

// ---- Rendering

TEST_F(LibraryScreenTest, RendersTheLibraryTabEmptyWithFiveMixtapesAndEmptiedSince) {
    // Snapshots are taken at two pixels to the point. The coordinates below are therefore points
    // times 2, and the 320 by 568 window gives 640 by 1136 pixels.
    core::Platform::setScreenScale(2.0);
    // Images are written just when an output folder is available. The checks work on the snapshot
    // in memory and do not depend on it.
    const auto save = [](const ui::Image& image, const std::string& name) {
        if (auto folder = testsupport::renderOutputFolder()) {
            image.writePNG(*folder / name);
        }
    };
    const ui::Image::Pixel white{255, 255, 255, 255};
    const ui::Image::Pixel tint{0, 122, 255, 255};

    // The first appearance over an empty store.
    showInTabBar();
    auto shot = window->snapshotImage(2.0);
    save(*shot, "library-empty.png");
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    // Counts the pixels near the tint colour in the tab bar, from y = 519 points to the bottom,
    // between two x positions. It captures the shot by reference, so after a new snapshot is
    // assigned the same lambda examines the new one.
    const auto tinted = [&](int x0, int x1) {
        int count = 0;
        for (int y = 2 * 519; y < 1136; ++y) {
            for (int x = x0; x < x1; ++x) {
                count += testsupport::isNear(shot->pixelAt(x, y), tint, 40) ? 1 : 0;
            }
        }
        return count;
    };
    // The picture centred 20 points above the middle of the 455 points between the bars.
    const auto picture =
        testsupport::inkBounds(*shot, white, 10, testsupport::PixelBox{0, 2 * 100, 600, 2 * 380});
    ASSERT_TRUE(picture);
    EXPECT_NEAR(picture->midX(), 320, 6);
    // The space between the bars runs from 64 to 519, which is 455 points with its middle at
    // 227.5. Twenty points higher is 207.5, rounded to 208, so the expected centre is 2 * (64 +
    // 208) = 544 pixels.
    EXPECT_NEAR(picture->midY(), 2 * (64 + 208), 6);
    EXPECT_TRUE(testsupport::inkBounds(*shot, white, 40,
                                       testsupport::PixelBox{0, 2 * (64 + 332), 600, 2 * (64 + 352)}))
        << "\"No downloaded mixtapes.\"";
    EXPECT_GT(tinted(0, 320), 50) << "the Mixtapes item";
    EXPECT_EQ(tinted(320, 640), 0) << "the other item";

    // Five mixtapes downloaded since: the next appearance lists them.
    addFiveMixtapes();
    appearAgain();
    shot = window->snapshotImage(2.0);
    save(*shot, "library-mixtapes.png");
    // The shuffle row (64 to 108): its icon at the left.
    EXPECT_TRUE(testsupport::inkBounds(*shot, white, 40, testsupport::PixelBox{28, 136, 100, 208}))
        << "the shuffle icon";
    // The "#" header strip (108 to 130) in its grey.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(400, 2 * 119), {247, 247, 247, 255}, 3));
    // The thumbnail of "#1 Hits" (its row 130 to 174): blue.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(2 * 36, 2 * 152), {51, 77, 230, 255}, 12));
    // The index strip's titles at the right edge, in the tint colour.
    const auto index = testsupport::inkBounds(*shot, white, 60, testsupport::PixelBox{612, 140, 640, 1030});
    ASSERT_TRUE(index) << "the section index";
    // The bounds above enclose whatever differs from white and say nothing about colour. One pixel
    // near the tint is enough here, so both loops stop as soon as it is found.
    bool tintedIndex = false;
    for (int y = index->y0; y < index->y1 && !tintedIndex; ++y) {
        for (int x = index->x0; x < index->x1 && !tintedIndex; ++x) {
            tintedIndex = testsupport::isNear(shot->pixelAt(x, y), tint, 40);
        }
    }
    EXPECT_TRUE(tintedIndex);
    EXPECT_GT(tinted(0, 320), 50);
    EXPECT_EQ(tinted(320, 640), 0);

    // Emptied since: the cover goes up over the old rows, which stay under it.
    for (const auto& m : library().mixtapes()) {
        library().removeMixtapeFromLibrary(*m);
    }
    appearAgain();
    shot = window->snapshotImage(2.0);
    save(*shot, "library-emptied.png");
    // These are the same coordinates at which the blue thumbnail was found before, so white here
    // shows that the cover lies over the row. The next check does the same at 86 points, the
    // middle of the shuffle row from 64 to 108.
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(2 * 36, 2 * 152), white, 2)) << "the thumbnail is covered";
    EXPECT_TRUE(testsupport::isNear(shot->pixelAt(2 * 36, 2 * 86), white, 2)) << "and so is the shuffle row";
    EXPECT_TRUE(testsupport::inkBounds(*shot, white, 40,
                                       testsupport::PixelBox{0, 2 * (64 + 332), 600, 2 * (64 + 352)}));
}

} // namespace
