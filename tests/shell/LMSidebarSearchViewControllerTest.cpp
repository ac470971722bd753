// The sidebar search screen with a test delegate, on the manual clock: the typing delay, the
// search queue's worker asking the delegate, which answers within its call or later (from the
// main thread or another thread), the answers that are applied and those that are dropped,
// beginning and ending a search in the sidebar container, and the results table.

#include "shell/LMSidebarSearchViewController.h"

#include "core/Platform.h"
#include "core/RunLoop.h"
#include "support/UITestFixture.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

#include "SidebarSearchShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using ui::EdgeInsets;
using ui::Key;

// The entries the test delegate gives for a text.
LMSidebarSearchEntries resultsFor(const std::string& text) {
    return {std::string(text + " 1"), std::string(text + " 2")};
}

// A delegate that records what it is asked (on the search queue's worker) and answers within its
// call, within its call while it waits for the test (before or after the wait), or later, when
// the test calls the callbacks it kept. Answering before the wait also waits for the test first,
// so the answer is queued once the clock's turn that started the call is over (that turn runs
// what the main queue holds): the test decides when the answer lands on the main queue.
class TestDelegate : public LMSidebarSearchViewControllerDelegate {
  public:
    enum class Mode { withinCall, answerThenWait, waitThenAnswer, later };

    void searchResultsForText(const std::string& text, const std::optional<std::string>& scope,
                              Callback callback) override {
        std::unique_lock lock(mutex_);
        askedOnMainThread_ = askedOnMainThread_ || core::isMainThread();
        asked_.push_back(scope ? text + " | " + *scope : text);
        switch (mode_) {
        case Mode::later:
            pending_.push_back(std::move(callback));
            break;
        case Mode::withinCall:
            answer(lock, callback, text);
            break;
        case Mode::answerThenWait:
            waitForRelease(lock);
            answer(lock, callback, text);
            waitForRelease(lock);
            break;
        case Mode::waitThenAnswer:
            waitForRelease(lock);
            answer(lock, callback, text);
            break;
        }
        ++returned_;
        changed_.notify_all();
    }
    void searchResult(const LMSidebarSearchEntry& entry, const ui::IndexPath& indexPath) override {
        picks.push_back(std::any_cast<std::string>(entry) + " at " + std::to_string(indexPath.row));
    }
    std::shared_ptr<ui::TableViewCell> searchResultCellForEntry(const LMSidebarSearchEntry& entry,
                                                                const ui::IndexPath&,
                                                                ui::TableView& table) override {
        auto cell = table.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "Cell");
        }
        cell->textLabel()->setText(std::any_cast<std::string>(entry));
        return cell;
    }

    void setMode(Mode mode) {
        std::lock_guard lock(mutex_);
        mode_ = mode;
    }
    Strings asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool askedOnMainThread() {
        std::lock_guard lock(mutex_);
        return askedOnMainThread_;
    }
    // Waits (in real time, as a safety net only) until the delegate call has returned n times.
    bool waitUntilReturned(int n) {
        return waitFor([&] { return returned_ >= n; });
    }
    // Waits until calls have begun to wait for release n times in all.
    bool waitUntilWaiting(int n) {
        return waitFor([&] { return waits_ >= n; });
    }
    // Lets the current wait (or the next one, when none is waiting) go on.
    void release() {
        std::lock_guard lock(mutex_);
        ++releases_;
        changed_.notify_all();
    }
    // Lets every wait go on, now and later.
    void releaseAll() {
        std::lock_guard lock(mutex_);
        releases_ = std::numeric_limits<int>::max();
        changed_.notify_all();
    }
    // The callback of the i-th call kept in the later mode.
    Callback pending(std::size_t i) {
        std::lock_guard lock(mutex_);
        return i < pending_.size() ? pending_[i] : Callback{};
    }

    Strings picks;

  private:
    void answer(std::unique_lock<std::mutex>& lock, const Callback& callback, const std::string& text) {
        lock.unlock();
        callback(resultsFor(text));
        lock.lock();
    }
    void waitForRelease(std::unique_lock<std::mutex>& lock) {
        const int wait = ++waits_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return releases_ >= wait; });
    }
    template <class Predicate> bool waitFor(Predicate predicate) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, predicate);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    Mode mode_ = Mode::withinCall;
    Strings asked_;
    bool askedOnMainThread_ = false;
    int returned_ = 0;
    int waits_ = 0;
    int releases_ = 0;
    std::vector<Callback> pending_;
};

class SidebarSearchTest : public testsupport::UITestFixture {
  protected:
    void SetUp() override {
        UITestFixture::SetUp();
        core::Platform::setKeyboardHeight(216);
        makeShell();
    }
    void TearDown() override {
        delegate->releaseAll();
        shell.reset(); // waits for the search queue
        UITestFixture::TearDown();
    }
    void makeShell() {
        shell.reset();
        shell = std::make_unique<testsupport::SidebarSearchShell>(delegate, clock);
    }
    // Taps the bar in the open sidebar, which begins the search, and lets search mode come in.
    void beginSearch() {
        shell->tapBar();
        advance(LMSidebarAnimationDuration);
    }
    Strings entries() const {
        Strings out;
        for (const auto& entry : shell->search->entries()) {
            out.push_back(std::any_cast<std::string>(entry));
        }
        return out;
    }
    // Lets the delay run out and the n-th delegate call return, then runs the main queue.
    // Lets the delay run out and waits until the worker's delegate call has returned and its
    // operation has finished.
    void searchAnswered(int n) {
        advance(LMSidebarSearchViewController::kDefaultSearchDelay);
        ASSERT_TRUE(delegate->waitUntilReturned(n));
        for (int i = 0; i < 5000 && shell->search->unfinishedSearchCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(shell->search->unfinishedSearchCount(), 0u);
        runLoopTurn();
    }
    void clearField() {
        while (!shell->bar()->text().empty()) {
            shell->driver->pressKey(Key::backspace);
        }
    }
    ui::TouchDriver& keys() { return *shell->driver; }

    std::shared_ptr<TestDelegate> delegate = std::make_shared<TestDelegate>();
    std::unique_ptr<testsupport::SidebarSearchShell> shell;
};

TEST_F(SidebarSearchTest, TypingTwiceWithinTheDelayAsksOnceForTheLatestTextAfterTheLastKey) {
    beginSearch();
    keys().typeText("a");
    advance(0.5);
    keys().typeText("b");
    advance(0.79);
    EXPECT_TRUE(delegate->asked().empty());
    advance(0.01);
    ASSERT_TRUE(delegate->waitUntilReturned(1));
    runLoopTurn();
    EXPECT_EQ(delegate->asked(), (Strings{"ab"}));
    EXPECT_FALSE(delegate->askedOnMainThread()) << "asked on the search queue's worker";
    EXPECT_EQ(entries(), (Strings{"ab 1", "ab 2"}));
    EXPECT_EQ(shell->resultsTable()->numberOfRowsInSection(0), 2);
    EXPECT_EQ(shell->resultsTable()->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "ab 2");
    advance(5);
    EXPECT_EQ(delegate->asked(), (Strings{"ab"}));
}

TEST_F(SidebarSearchTest, AScopeChangeRestartsTheDelayAndIsAskedWithTheScopesTitle) {
    shell->bar()->setScopeButtonTitles({"Mixtapes", "Artists"});
    shell->bar()->setShowsScopeBar(true);
    beginSearch();
    keys().typeText("a");
    advance(0.5);
    const auto scope = shell->bar()->scopeBar();
    keys().tap(scope->convertPointToView({scope->bounds().width() * 0.75, 14}, nullptr));
    advance(0.79 - 0.05); // the tap took 0.05 s
    EXPECT_TRUE(delegate->asked().empty());
    searchAnswered(1);
    EXPECT_EQ(delegate->asked(), (Strings{"a | Artists"}));
    EXPECT_EQ(entries(), (Strings{"a 1", "a 2"}));
}

// A key while the delegate is inside its call cancels the search: the answer is dropped whether it
// came before the key (and waits on the main queue) or after it. The next search's answer shows.
TEST_F(SidebarSearchTest, AKeyDuringTheDelegateCallDropsAnAnswerGivenWithinTheCall) {
    for (const auto mode : {TestDelegate::Mode::answerThenWait, TestDelegate::Mode::waitThenAnswer}) {
        SCOPED_TRACE(mode == TestDelegate::Mode::answerThenWait ? "answer queued before the key"
                                                                : "answer after the key");
        delegate = std::make_shared<TestDelegate>();
        makeShell();
        delegate->setMode(mode);
        beginSearch();
        keys().typeText("a");
        advance(LMSidebarSearchViewController::kDefaultSearchDelay);
        ASSERT_TRUE(delegate->waitUntilWaiting(1));
        if (mode == TestDelegate::Mode::answerThenWait) {
            delegate->release(); // answers, then waits again
            ASSERT_TRUE(delegate->waitUntilWaiting(2));
        }
        keys().typeText("b");
        delegate->setMode(TestDelegate::Mode::withinCall); // for the next search
        delegate->release();
        ASSERT_TRUE(delegate->waitUntilReturned(1));
        runLoopTurn();
        EXPECT_TRUE(entries().empty());
        searchAnswered(2);
        EXPECT_EQ(delegate->asked(), (Strings{"a", "ab"}));
        EXPECT_EQ(entries(), (Strings{"ab 1", "ab 2"}));
    }
}

// With a delegate that answers after its call has returned, only the latest search's answer is
// applied: a new search, or the list emptied for an empty text, drops every earlier answer.
TEST_F(SidebarSearchTest, ALaterAnswerOfAnEarlierSearchIsDropped) {
    struct Case {
        const char* name;
        bool clearInsteadOfTyping;
    };
    for (const Case& c : {Case{"the next search was asked", false}, Case{"the field was cleared", true}}) {
        SCOPED_TRACE(c.name);
        delegate = std::make_shared<TestDelegate>();
        makeShell();
        delegate->setMode(TestDelegate::Mode::later);
        beginSearch();
        keys().typeText("a");
        searchAnswered(1);
        if (c.clearInsteadOfTyping) {
            clearField();
            advance(LMSidebarSearchViewController::kDefaultSearchDelay);
            EXPECT_EQ(delegate->asked(), (Strings{"a"}));
        } else {
            keys().typeText("b");
            searchAnswered(2);
            EXPECT_EQ(delegate->asked(), (Strings{"a", "ab"}));
        }
        delegate->pending(0)(resultsFor("a"));
        runLoopTurn();
        EXPECT_TRUE(entries().empty());
        if (!c.clearInsteadOfTyping) {
            delegate->pending(1)(resultsFor("ab"));
            runLoopTurn();
            EXPECT_EQ(entries(), (Strings{"ab 1", "ab 2"}));
            delegate->pending(0)(resultsFor("a"));
            runLoopTurn();
            EXPECT_EQ(entries(), (Strings{"ab 1", "ab 2"})) << "the earlier answer arriving last";
        }
    }
}

TEST_F(SidebarSearchTest, ALaterAnswerAfterAKeyButBeforeTheNextSearchIsStillApplied) {
    delegate->setMode(TestDelegate::Mode::later);
    beginSearch();
    keys().typeText("a");
    searchAnswered(1);
    keys().typeText("b");
    advance(0.4);
    delegate->pending(0)(resultsFor("a"));
    runLoopTurn();
    EXPECT_EQ(entries(), (Strings{"a 1", "a 2"}));
}

// The callback may come from any thread; the answer is applied on the main thread, and only the
// first call counts.
TEST_F(SidebarSearchTest, AnAnswerFromAnotherThreadIsAppliedOnTheMainThreadOnce) {
    delegate->setMode(TestDelegate::Mode::later);
    beginSearch();
    keys().typeText("ledger");
    searchAnswered(1);
    const auto callback = delegate->pending(0);
    std::thread answering([callback] {
        callback(resultsFor("ledger"));
        callback(resultsFor("twice"));
    });
    answering.join();
    EXPECT_TRUE(entries().empty()) << "not before the main queue runs";
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !entries().empty(); }, 10s));
    runLoopTurn();
    EXPECT_EQ(entries(), (Strings{"ledger 1", "ledger 2"}));
}

TEST_F(SidebarSearchTest, ClearingTheFieldEmptiesTheListAfterTheDelayWithoutAsking) {
    beginSearch();
    keys().typeText("ab");
    searchAnswered(1);
    ASSERT_EQ(entries().size(), 2u);
    clearField();
    advance(0.79);
    EXPECT_EQ(entries().size(), 2u);
    advance(0.01);
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(shell->resultsTable()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(delegate->asked(), (Strings{"ab"}));
}

TEST_F(SidebarSearchTest, AnAnswerOfNoneEmptiesTheList) {
    delegate->setMode(TestDelegate::Mode::later);
    beginSearch();
    keys().typeText("a");
    searchAnswered(1);
    delegate->pending(0)(resultsFor("a"));
    runLoopTurn();
    ASSERT_EQ(entries().size(), 2u);
    keys().typeText("b");
    searchAnswered(2);
    delegate->pending(1)(std::nullopt);
    runLoopTurn();
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(shell->resultsTable()->numberOfRowsInSection(0), 0);
}

TEST_F(SidebarSearchTest, APickDeselectsTheRowAndHandsTheDelegateTheEntryShownThere) {
    beginSearch();
    keys().typeText("mix");
    searchAnswered(1);
    const auto table = shell->resultsTable();
    const auto row = table->rectForRowAtIndexPath({0, 1});
    keys().tap(table->convertPointToView(row.center(), nullptr));
    EXPECT_EQ(delegate->picks, (Strings{"mix 2 at 1"}));
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

// Beginning moves the bar into the screen's view, which fills the container; ending (Cancel, or
// the display controller made inactive) puts it back at its index in the sidebar, Cancel hidden,
// with the sidebar open.
TEST_F(SidebarSearchTest, EndingPutsTheBarBackAtItsIndexWithCancelHiddenAndTheSidebarOpen) {
    for (const bool byCancelButton : {true, false}) {
        SCOPED_TRACE(byCancelButton ? "Cancel" : "setActive(false)");
        makeShell();
        const auto& sidebarView = shell->menu->view();
        ASSERT_EQ(sidebarView->subviews().at(testsupport::SidebarSearchShell::kBarIndexInMenu), shell->bar());
        beginSearch();
        EXPECT_EQ(shell->bar()->superview(), shell->search->view().get());
        EXPECT_TRUE(shell->bar()->showsCancelButton());
        EXPECT_TRUE(shell->bar()->isFirstResponder());
        EXPECT_TRUE(shell->reveal->isSearching());
        EXPECT_EQ(shell->search->view()->frame(), (ui::Rect{0, 0, 320, 568}));
        keys().typeText("a");
        if (byCancelButton) {
            const auto& cancel = shell->bar()->cancelButton();
            keys().tap(cancel->convertPointToView(cancel->bounds().center(), nullptr));
        } else {
            shell->search->searchDisplayController()->setActive(false, false);
        }
        EXPECT_FALSE(shell->search->searchDisplayController()->isActive());
        EXPECT_EQ(shell->bar()->superview(), sidebarView.get());
        EXPECT_EQ(sidebarView->subviews().at(testsupport::SidebarSearchShell::kBarIndexInMenu), shell->bar());
        EXPECT_FALSE(shell->bar()->showsCancelButton());
        EXPECT_FALSE(shell->bar()->isFirstResponder());
        EXPECT_TRUE(shell->reveal->isSidebarShowing());
        EXPECT_FALSE(shell->reveal->isSearching());
        EXPECT_EQ(shell->reveal->contentContainerView()->frame().minX(), LMSidebarWidth);
        EXPECT_EQ(shell->search->view()->superview(), nullptr);
    }
}

// Ending touches neither the delay nor the queue: a pending delay asks afterwards, and its answer
// replaces the entries, seen at the next search.
TEST_F(SidebarSearchTest, ADelayStillPendingAfterTheSearchEndedReplacesTheEntries) {
    beginSearch();
    keys().typeText("a");
    advance(0.3);
    shell->search->searchDisplayController()->setActive(false, false);
    searchAnswered(1);
    EXPECT_EQ(delegate->asked(), (Strings{"a"}));
    EXPECT_EQ(entries(), (Strings{"a 1", "a 2"}));
    beginSearch();
    EXPECT_EQ(shell->bar()->text(), "a");
    EXPECT_TRUE(shell->search->searchDisplayController()->isShowingSearchResults());
    EXPECT_EQ(shell->resultsTable()->numberOfRowsInSection(0), 2);
}

TEST_F(SidebarSearchTest, FromIOS7OnTheTableFitsBelowTheBarWithZeroInsetsWhenShownAndWhenTheKeyboardHides) {
    beginSearch();
    keys().typeText("a");
    const auto table = shell->resultsTable();
    EXPECT_EQ(table->frame(), (ui::Rect{0, 0, 320, 568 - 44}));
    EXPECT_EQ(table->contentInset(), EdgeInsets{}) << "even while the keyboard shows";
    EXPECT_EQ(table->scrollIndicatorInsets(), EdgeInsets{});
    table->setContentInset({10, 1, 2, 3});
    table->setScrollIndicatorInsets({4, 5, 6, 7});
    keys().pressKey(Key::returnKey); // the keyboard hides
    EXPECT_EQ(table->contentInset(), EdgeInsets{});
    EXPECT_EQ(table->scrollIndicatorInsets(), EdgeInsets{});
}

TEST_F(SidebarSearchTest, BeforeIOS7TheTableLiesInTheScreensViewWithFlexibleSize) {
    core::Platform::setFoundationVersionNumber(881);
    makeShell();
    beginSearch();
    keys().typeText("a");
    const auto table = shell->resultsTable();
    EXPECT_EQ(table->superview(), shell->search->view().get());
    EXPECT_EQ(table->autoresizingMask(),
              ui::AutoresizingMask::flexibleWidth | ui::AutoresizingMask::flexibleHeight);
    table->setContentInset({10, 1, 2, 3});
    keys().pressKey(Key::returnKey);
    EXPECT_EQ(table->contentInset(), (EdgeInsets{10, 1, 0, 3})) << "no zeroing before iOS 7";
}

} // namespace
