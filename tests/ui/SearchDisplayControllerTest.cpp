// The search display controller over a contents controller: beginning with the dimming view,
// the results table shown and hidden as the user types, reloads asked of the delegate, the search
// and Cancel buttons, ending, and the results table's insets while the keyboard shows.

#include "ui/SearchDisplayController.h"
#include "core/Platform.h"
#include "support/UITestFixture.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/SearchBar.h"
#include "ui/SearchResultsTableView.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/TouchDriver.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ui::EdgeInsets;
using ui::Key;
using ui::Rect;
using Calls = std::vector<std::string>;

// Follows a search from the first tap on the bar to its end, with a touch driver acting as the
// user on a bar placed in a contents controller's view. The controller, as the bar's delegate,
// turns editing and typing into a search, and two doubles watch the result: this delegate records
// its calls in order, and a data source without rows counts reloads. Until there is text a dimming
// view covers the contents; with text the results table takes its place. Tests clear the recorded
// calls midway, so an expected list covers just the steps since the last clear.
struct RecordingDelegate : ui::SearchDisplayDelegate {
    Calls calls;
    // The answer to both reload questions, for text and for scope. Setting it to false shows that
    // the question is still asked while the table is left alone.
    bool reload = true;
    void searchDisplayControllerWillBeginSearch(ui::SearchDisplayController&) override {
        calls.push_back("willBegin");
    }
    void searchDisplayControllerDidBeginSearch(ui::SearchDisplayController&) override {
        calls.push_back("didBegin");
    }
    void searchDisplayControllerWillEndSearch(ui::SearchDisplayController&) override {
        calls.push_back("willEnd");
    }
    void searchDisplayControllerDidEndSearch(ui::SearchDisplayController&) override {
        calls.push_back("didEnd");
    }
    void didLoadSearchResultsTableView(ui::SearchDisplayController&, ui::SearchResultsTableView&) override {
        calls.push_back("didLoad");
    }
    void willShowSearchResultsTableView(ui::SearchDisplayController&, ui::SearchResultsTableView&) override {
        calls.push_back("willShow");
    }
    void didShowSearchResultsTableView(ui::SearchDisplayController&, ui::SearchResultsTableView&) override {
        calls.push_back("didShow");
    }
    void willHideSearchResultsTableView(ui::SearchDisplayController&, ui::SearchResultsTableView&) override {
        calls.push_back("willHide");
    }
    void didHideSearchResultsTableView(ui::SearchDisplayController&, ui::SearchResultsTableView&) override {
        calls.push_back("didHide");
    }
    bool shouldReloadTableForSearchString(ui::SearchDisplayController&, const std::string& text) override {
        // Emptied text is recorded as "string " with the space kept, as the lists below expect.
        calls.push_back("string " + text);
        return reload;
    }
    bool shouldReloadTableForSearchScope(ui::SearchDisplayController&, int scope) override {
        calls.push_back("scope " + std::to_string(scope));
        return reload;
    }
};

// A data source of no rows that counts the table's reloads (each asks for the sections).
struct CountingDataSource : ui::TableViewDataSource {
    int reloads = 0;
    int numberOfSectionsInTableView(ui::TableView&) override {
        ++reloads;
        return 1;
    }
    int numberOfRowsInSection(ui::TableView&, int) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        // With no rows in the section there is no cell to ask for, so null is enough.
        return nullptr;
    }
};

// Builds the whole search over a 320 by 568 window. The bar keeps its default 320 by 44 frame at
// the top of the contents view, which is why the area below it is {0, 44, 320, 524} throughout.
class SearchDisplayTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        // Sets the keyboard's height to a known value, so the inset test can expect exactly 216 at
        // the bottom of the table.
        core::Platform::setKeyboardHeight(216);
        window = std::make_shared<ui::Window>(Rect{0, 0, 320, 568});
        contents = std::make_shared<ui::ViewController>();
        window->setRootViewController(contents);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TouchDriver>(*window, clock);
        bar = std::make_shared<ui::SearchBar>();
        // The bar goes into the contents view before the controller is created, so the search
        // starts out with both in the same window.
        contents->view()->addSubview(bar);
        controller = ui::SearchDisplayController::create(bar, *contents);
        delegate = std::make_shared<RecordingDelegate>();
        controller->setDelegate(delegate);
        controller->setSearchResultsDataSource(dataSource);
    }
    void TearDown() override {
        // The controller goes first, while the window and its views still exist; the driver then
        // goes before the window it refers to.
        controller.reset();
        driver.reset();
        window.reset();
        UITestFixture::TearDown();
    }
    // How many times the results table has reloaded.
    int reloads() { return dataSource->reloads; }
    // The point is in the field's own coordinates: 14 is half its height of 28, and 100 is well
    // away from the controls at its right end.
    void tapField() { driver->tap(bar->searchField()->convertPointToView({100, 14}, nullptr)); }
    ui::View& contentsView() { return *contents->view(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> contents;
    std::unique_ptr<ui::TouchDriver> driver;
    std::shared_ptr<ui::SearchBar> bar;
    std::shared_ptr<ui::SearchDisplayController> controller;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<CountingDataSource> dataSource = std::make_shared<CountingDataSource>();
};

TEST_F(SearchDisplayTest, IsTheBarsDelegateAndMakesItsTableOnFirstUse) {
    EXPECT_EQ(bar->delegate(), controller);
    EXPECT_EQ(&controller->searchContentsController(), contents.get());
    // isSearchResultsTableViewLoaded only looks, whereas searchResultsTableView makes the table.
    // The order of these lines matters, since asking for the table first would load it.
    EXPECT_FALSE(controller->isSearchResultsTableViewLoaded());
    const auto& table = controller->searchResultsTableView();
    ASSERT_TRUE(table);
    // Compares the addresses of the returned references, so both calls must hand out the same
    // stored pointer. The single "didLoad" below confirms that the second call made nothing.
    EXPECT_EQ(&controller->searchResultsTableView(), &table) << "one table";
    EXPECT_EQ(delegate->calls, (Calls{"didLoad"}));
    EXPECT_EQ(table->superview(), nullptr) << "shown only while searching";

    // Watches the controller without owning it. The fixture holds the one lasting reference, so if
    // the bar kept another, the weak pointer would not expire after the reset.
    std::weak_ptr<ui::SearchDisplayController> weak = controller;
    controller.reset();
    EXPECT_TRUE(weak.expired()) << "the bar does not keep its controller";
    EXPECT_EQ(bar->delegate(), nullptr);
}

TEST_F(SearchDisplayTest, TypingShowsTheResultsBelowTheBarAndClearingDimsAgain) {
    tapField();
    ASSERT_TRUE(controller->isActive());
    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(delegate->calls, (Calls{"willBegin", "didBegin"}));
    auto dimming = controller->dimmingView();
    ASSERT_TRUE(dimming);
    EXPECT_EQ(dimming->superview(), &contentsView());
    // The view begins at the bar's lower edge and fills the rest: 568 - 44 = 524.
    EXPECT_EQ(dimming->frame(), (Rect{0, 44, 320, 524}));
    const auto& subviews = contentsView().subviews();
    // Subviews are drawn in list order, so a lower index lies underneath.
    EXPECT_LT(std::find(subviews.begin(), subviews.end(), dimming) - subviews.begin(),
              std::find(subviews.begin(), subviews.end(), bar) - subviews.begin())
        << "the dimming view lies under the bar";

    delegate->calls.clear();
    driver->typeText("a");
    const auto table = controller->searchResultsTableView();
    // The delegate is asked before the table exists: a yes makes the controller load the table for
    // the reload, and then it is shown.
    EXPECT_EQ(delegate->calls, (Calls{"string a", "didLoad", "willShow", "didShow"}));
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(controller->dimmingView(), nullptr);
    ASSERT_TRUE(controller->isShowingSearchResults());
    // From iOS 7 on the table fills a container below the bar.
    ui::View* container = table->superview();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->superview(), &contentsView());
    EXPECT_EQ(container->frame(), (Rect{0, 44, 320, 524}));
    EXPECT_EQ(table->frame(), (Rect{0, 0, 320, 524}));

    delegate->calls.clear();
    driver->typeText("b");
    EXPECT_EQ(delegate->calls, (Calls{"string ab"})) << "shown already";
    EXPECT_EQ(reloads(), 2);
    // From here on changes of the text are still reported, but the count of 2 must stand. Going
    // from "ab" back to "a" asks the delegate and reloads nothing.
    delegate->reload = false;
    driver->pressKey(Key::backspace);
    EXPECT_EQ(reloads(), 2) << "the delegate answered no";
    delegate->calls.clear();
    // Deletes the last character. The delegate is asked about the empty text too, before the table
    // and its container are taken away and the dimming view returns.
    driver->pressKey(Key::backspace);
    EXPECT_EQ(delegate->calls, (Calls{"string ", "willHide", "didHide"}));
    EXPECT_EQ(table->superview(), nullptr);
    EXPECT_EQ(container->superview(), nullptr);
    ASSERT_TRUE(controller->dimmingView());

    // A tap on the dimming view acts as Cancel.
    delegate->calls.clear();
    // Typing one letter and deleting it shows and hides the results once more, so the tap below
    // meets a dimming view that was put back by clearing.
    driver->typeText("x");
    driver->pressKey(Key::backspace);
    delegate->calls.clear();
    // The point lies in the dimming view, which starts at y 44, and above y 352, where a keyboard
    // 216 high would begin.
    driver->tap({160, 300});
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(controller->dimmingView(), nullptr);
    // No results are showing at this moment, so the hide calls are absent between "willEnd" and
    // "didEnd".
    EXPECT_EQ(delegate->calls, (Calls{"willEnd", "didEnd"}));
}

TEST_F(SearchDisplayTest, BeforeIOS7TheTableLiesInTheContentsView) {
    // Set before the search begins, so that the older layout is in force when the table is shown:
    // directly in the contents view, with no container around it.
    core::Platform::setFoundationVersionNumber(993.0);
    tapField();
    driver->typeText("ledger");
    const auto table = controller->searchResultsTableView();
    EXPECT_EQ(table->superview(), &contentsView());
    EXPECT_EQ(table->frame(), (Rect{0, 44, 320, 524}));
    EXPECT_EQ(table->autoresizingMask(),
              ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight);
    // The contents view loses 100 points of height. With the flexible height the table loses the
    // same, 524 - 100 = 424, and stays 44 below the top.
    contents->view()->setFrame({0, 0, 320, 468});
    EXPECT_EQ(table->frame(), (Rect{0, 44, 320, 424})) << "it follows the contents view";
}

TEST_F(SearchDisplayTest, SearchButtonHidesTheKeyboardCancelClearsAndEndsSetActiveKeepsTheText) {
    tapField();
    driver->typeText("led");
    driver->pressKey(Key::returnKey);
    // A bar on its own leaves editing going after the search key; here the controller, as its
    // delegate, ends it. The search and its results stay.
    EXPECT_FALSE(bar->isFirstResponder()) << "the keyboard goes";
    EXPECT_TRUE(controller->isActive());
    EXPECT_TRUE(controller->isShowingSearchResults());

    // Cancel: the text goes and the search ends.
    tapField();
    ASSERT_TRUE(bar->isFirstResponder());
    // The button is shown by the test itself, so that there is something to tap whether or not the
    // controller shows one.
    bar->setShowsCancelButton(true);
    delegate->calls.clear();
    driver->tap(bar->cancelButton()->convertPointToView(bar->cancelButton()->bounds().center(), nullptr));
    EXPECT_EQ(bar->text(), "");
    EXPECT_FALSE(controller->isActive());
    EXPECT_FALSE(controller->isShowingSearchResults());
    // The hide calls fall between "willEnd" and "didEnd", so a delegate told that the search has
    // ended can count on the table being gone. There is no "string " for the cleared text.
    EXPECT_EQ(delegate->calls, (Calls{"willEnd", "willHide", "didHide", "didEnd"}))
        << "clearing the text is no change of the user";

    // setActive(false): the text stays.
    tapField();
    driver->typeText("ledger");
    delegate->calls.clear();
    // The second argument turns animation off, so the views are gone and the calls complete by the
    // next line.
    controller->setActive(false, false);
    EXPECT_EQ(bar->text(), "ledger");
    EXPECT_FALSE(bar->isFirstResponder());
    EXPECT_EQ(controller->searchResultsTableView()->superview(), nullptr);
    EXPECT_EQ(controller->dimmingView(), nullptr);
    EXPECT_EQ(delegate->calls, (Calls{"willEnd", "willHide", "didHide", "didEnd"}));
    // Ending a search that is not active must do nothing: the four calls recorded above stay four.
    controller->setActive(false, false);
    EXPECT_EQ(delegate->calls.size(), 4u) << "ending twice is once";

    // Beginning again with that text shows its results at once; setActive(true) takes first
    // responder for the bar.
    delegate->calls.clear();
    controller->setActive(true, false);
    EXPECT_TRUE(bar->isFirstResponder());
    // The kept text counts as a search already under way, so the results are shown before
    // "didBegin". There is no "didLoad", since the table from the earlier search is used again,
    // and no "string" call, since the text did not change.
    EXPECT_EQ(delegate->calls, (Calls{"willBegin", "willShow", "didShow", "didBegin"}));
}

TEST_F(SearchDisplayTest, ScopeChangeAsksForAReload) {
    bar->setScopeButtonTitles({"All", "Mixtapes"});
    bar->setShowsScopeBar(true);
    // The bar grows to 88 before the search begins, and the dimming view is later checked against
    // that lower edge.
    bar->sizeToFit();
    tapField();
    delegate->calls.clear();
    const auto scope = bar->scopeBar();
    // Two titles split the scope bar in half, so 0.75 of its width is the middle of the second
    // segment and 0.25, used below, the middle of the first.
    driver->tap(scope->convertPointToView({scope->bounds().width() * 0.75, 14}, nullptr));
    // Nothing has been typed, so the table is loaded and reloaded without being shown: "willShow"
    // is missing, and the dimming view is still there at the end.
    EXPECT_EQ(delegate->calls, (Calls{"scope 1", "didLoad"}));
    EXPECT_EQ(reloads(), 1);
    delegate->reload = false;
    driver->tap(scope->convertPointToView({scope->bounds().width() * 0.25, 14}, nullptr));
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(controller->dimmingView()->frame().minY(), 88) << "below the taller bar";
}

TEST_F(SearchDisplayTest, BottomInsetsFollowTheKeyboard) {
    tapField();
    const auto table = controller->searchResultsTableView();
    // Four different values show which sides are touched. The bottom 2 is replaced by the
    // keyboard's height, not added to it, while 10, 1 and 3 must survive each change.
    table->setContentInset({10, 1, 2, 3});
    driver->typeText("ledger");
    EXPECT_EQ(table->contentInset(), (EdgeInsets{10, 1, 216, 3})) << "shown while the keyboard shows";
    EXPECT_EQ(table->scrollIndicatorInsets(), (EdgeInsets{0, 0, 216, 0}));
    driver->pressKey(Key::returnKey);
    // With the keyboard gone the bottom becomes 0; the 2 set at the start is not restored.
    EXPECT_EQ(table->contentInset(), (EdgeInsets{10, 1, 0, 3}));
    EXPECT_EQ(table->scrollIndicatorInsets(), (EdgeInsets{}));
    // The results are still showing, so this time it is the keyboard's return that sets the
    // insets, not the showing of the table.
    tapField();
    EXPECT_EQ(table->contentInset().bottom, 216);
    EXPECT_EQ(table->scrollIndicatorInsets().bottom, 216);
}

// The bar may move into the contents view as the search begins, leaving the window for a moment
// (and so giving up first responder) and taking it again: the search goes on in order.
TEST_F(SearchDisplayTest, BarMovedIntoTheContentsViewAsTheSearchBegins) {
    // Moves the bar while the controller is still inside its own beginning. The begin call
    // therefore arrives in the middle of one change of first responder and causes another.
    struct Mover : RecordingDelegate {
        std::shared_ptr<ui::SearchBar> bar;
        std::shared_ptr<ui::View> contentsView, root;
        void searchDisplayControllerWillBeginSearch(ui::SearchDisplayController& c) override {
            RecordingDelegate::searchDisplayControllerWillBeginSearch(c);
            bar->removeFromSuperview();
            contentsView->addSubview(bar);
            // The frame comes from the root view, so the contents view becomes the full 320 by 568
            // and not the menu's 260.
            contentsView->setFrame(root->bounds());
            root->addSubview(contentsView);
            // This must come last: the bar can take first responder again only once the contents
            // view, and the bar with it, is back in the window.
            bar->becomeFirstResponder();
        }
    };
    // The bar lies in a menu in the window; the contents view is not in the window yet.
    auto menuController = std::make_shared<ui::ViewController>();
    // Replaces the fixture's root controller, so its own bar and search play no part in this test.
    window->setRootViewController(menuController);
    auto menu = std::make_shared<ui::View>(Rect{0, 0, 260, 568});
    menuController->view()->addSubview(menu);
    auto searchScreen = std::make_shared<ui::ViewController>();
    auto menuBar = std::make_shared<ui::SearchBar>(Rect{0, 0, 260, 44});
    menu->addSubview(menuBar);
    auto search = ui::SearchDisplayController::create(menuBar, *searchScreen);
    auto mover = std::make_shared<Mover>();
    mover->bar = menuBar;
    mover->contentsView = searchScreen->view();
    mover->root = menuController->view();
    search->setDelegate(mover);
    std::vector<std::string> events;
    // The bar's delegate is the search controller, so the test listens to the field's control
    // events to see editing begin and end.
    menuBar->searchField()->addAction([&](ui::Control&) { events.push_back("begin"); },
                                      ui::ControlEvents::editingDidBegin);
    menuBar->searchField()->addAction([&](ui::Control&) { events.push_back("end"); },
                                      ui::ControlEvents::editingDidEnd);

    // The tap is aimed while the bar is still in the menu; the move happens during the handling of
    // this one tap.
    driver->tap(menuBar->searchField()->convertPointToView({100, 14}, nullptr));
    EXPECT_TRUE(search->isActive());
    EXPECT_TRUE(menuBar->isFirstResponder());
    EXPECT_TRUE(ui::Application::sharedApplication().isKeyboardVisible());
    // The first "begin" is the tap, "end" is the bar leaving the window, and the second "begin" is
    // the mover's own becomeFirstResponder.
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end", "begin"}));
    // Although editing began twice, the search begins once: the end in between must not cancel it,
    // and the second start must not announce it again.
    EXPECT_EQ(mover->calls, (Calls{"willBegin", "didBegin"}));
    ASSERT_TRUE(search->dimmingView());
    EXPECT_EQ(search->dimmingView()->superview(), searchScreen->view().get());
    // The dimming view spans the contents view's 320 points, though the bar itself was made 260
    // wide.
    EXPECT_EQ(search->dimmingView()->frame(), (Rect{0, 44, 320, 524}));
    // The text goes to whichever field is first responder, so its arrival in the bar shows that
    // the moved field truly has the keyboard.
    driver->typeText("ledger");
    EXPECT_EQ(menuBar->text(), "ledger");
    EXPECT_TRUE(search->isShowingSearchResults());
}

} // namespace
