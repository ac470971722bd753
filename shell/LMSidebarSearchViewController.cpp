/*
 * Turns typing in the sidebar's search bar into delayed background searches and shows the answers
 * in the results table. A change of text or scope restarts a timer; when it fires, performSearch
 * queues a SearchOperation, whose worker asks the delegate, and the answer comes back through the
 * main queue to applyResults, which replaces the entries and reloads the table. A newer search
 * cancels the one before it. Beginning a search moves the bar into this screen and puts the reveal
 * container in search mode; ending it undoes both, using the place recorded at the beginning.
 */
#include "shell/LMSidebarSearchViewController.h"

#include "core/NotificationCenter.h"
#include "core/OperationQueue.h"
#include "core/Platform.h"
#include "core/RunLoop.h"
#include "core/Timer.h"
#include "shell/LMRevealViewController.h"
#include "ui/Application.h"
#include "ui/SearchBar.h"

#include <algorithm>
#include <atomic>

// One search: the text and the scope of the moment it was asked and the delegate to ask, all
// taken on the main thread, so that the worker that runs it reads nothing of the screen. Its
// callback holds the operation and the screen weakly: an answer for an operation that has been
// cancelled or let go, or for a screen that has gone, is dropped. The cancelled flag is atomic.
class LMSidebarSearchViewController::SearchOperation final : public core::Operation {
  public:
    SearchOperation(std::string text, std::optional<std::string> scope,
                    std::weak_ptr<LMSidebarSearchViewControllerDelegate> delegate,
                    std::weak_ptr<LMSidebarSearchViewController> screen)
        : text_(std::move(text)), scope_(std::move(scope)), delegate_(std::move(delegate)),
          screen_(std::move(screen)) {}

  protected:
    // On the search queue's worker thread.
    void main() override {
        // The lock keeps the delegate alive for the length of the call. If it has gone, the
        // operation ends without an answer and the table keeps its entries.
        if (auto delegate = delegate_.lock()) {
            delegate->searchResultsForText(text_, scope_, makeCallback());
        }
    }

  private:
    // The delegate may answer after main() has returned, when the queue no longer needs the
    // operation; latestSearch_ then keeps it alive, and letting that go drops the answer. The
    // answered flag is shared, so copies of the callback count as one, whichever thread calls
    // first.
    LMSidebarSearchViewControllerDelegate::Callback makeCallback() {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        std::weak_ptr<SearchOperation> operation =
            std::static_pointer_cast<SearchOperation>(shared_from_this());
        return [answered, operation, screen = screen_](std::optional<LMSidebarSearchEntries> results) {
            if (answered->exchange(true)) {
                return; // only the first call counts
            }
            if (const auto alive = operation.lock(); !alive || alive->isCancelled()) {
                return;
            }
            // The entries belong to the main thread, so the answer is carried there. A cancel can
            // still arrive while the block waits, which is why applyResults checks again.
            core::OperationQueue::mainQueue().addOperationWithBlock(
                [operation, screen, results = std::move(results)]() mutable {
                    const auto self = screen.lock();
                    const auto alive = operation.lock();
                    if (self && alive) {
                        // No value counts as an empty list, so such an answer clears the table.
                        self->applyResults(*alive, std::move(results).value_or(LMSidebarSearchEntries{}));
                    }
                });
        };
    }

    const std::string text_;
    const std::optional<std::string> scope_;
    const std::weak_ptr<LMSidebarSearchViewControllerDelegate> delegate_;
    const std::weak_ptr<LMSidebarSearchViewController> screen_;
};

std::shared_ptr<LMSidebarSearchViewController>
LMSidebarSearchViewController::create(const std::shared_ptr<LMRevealViewController>& sidebarViewController) {
    auto screen = std::make_shared<LMSidebarSearchViewController>(Private{}, sidebarViewController);
    auto bar = std::make_shared<ui::SearchBar>();
    auto display = ui::SearchDisplayController::create(bar, *screen);
    // These need a shared pointer to the screen, so they are set here and not in the constructor.
    // searchBar() goes through searchDisplayController_ and cannot be used before that is
    // assigned.
    display->setDelegate(screen);
    display->setSearchResultsDataSource(screen);
    display->setSearchResultsDelegate(screen);
    screen->searchDisplayController_ = std::move(display);
    if (core::Platform::isIOS7OrLater()) {
        std::weak_ptr<LMSidebarSearchViewController> weak = screen;
        core::NotificationCenter::defaultCenter().addObserver(screen.get(), ui::KeyboardDidHideNotification,
                                                              nullptr, [weak](const core::Notification&) {
                                                                  if (const auto self = weak.lock()) {
                                                                      self->keyboardDidHideNotification();
                                                                  }
                                                              });
    }
    return screen;
}

LMSidebarSearchViewController::LMSidebarSearchViewController(
    Private, const std::shared_ptr<LMRevealViewController>& sidebarViewController)
    : sidebarVC_(sidebarViewController), searchQueue_(std::make_unique<core::OperationQueue>()) {
    // One at a time, so the delegate is not asked by two of this queue's workers at once.
    searchQueue_->setMaxConcurrentOperationCount(1);
    mutableEntries_.reserve(10);
}

LMSidebarSearchViewController::~LMSidebarSearchViewController() {
    // The order matters: with the timer stopped and the searches cancelled, destroying the queue
    // has at most the running call to wait for. latestSearch_ is cancelled separately because it
    // may have left the queue with its answer still due.
    if (timer_) {
        timer_->invalidate();
    }
    searchQueue_->cancelAllOperations();
    if (latestSearch_) {
        latestSearch_->cancel();
    }
    searchQueue_.reset(); // waits for a running search's delegate call
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

const std::shared_ptr<ui::SearchBar>& LMSidebarSearchViewController::searchBar() const {
    return searchDisplayController_->searchBar();
}

std::size_t LMSidebarSearchViewController::unfinishedSearchCount() const {
    return searchQueue_->operationCount();
}

bool LMSidebarSearchViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation) {
    return LMSidebarShouldAutorotateToInterfaceOrientation(orientation);
}

// ---- Searching

bool LMSidebarSearchViewController::shouldReloadTableForSearchString(ui::SearchDisplayController&,
                                                                     const std::string&) {
    restartSearchDelay();
    // False keeps the table from reloading now, as there are no new entries yet; applyResults
    // reloads it when they come.
    return false;
}

bool LMSidebarSearchViewController::shouldReloadTableForSearchScope(ui::SearchDisplayController&, int) {
    restartSearchDelay();
    return false;
}

// Each keystroke pushes the search back by the full searchDelay_, so a word typed without a longer
// pause leads to one search, for the text in the bar when the timer fires.
void LMSidebarSearchViewController::restartSearchDelay() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    searchQueue_->cancelAllOperations(); // the waiting ones and the one running
    std::weak_ptr<LMSidebarSearchViewController> weak =
        std::static_pointer_cast<LMSidebarSearchViewController>(shared_from_this());
    timer_ =
        core::Timer::scheduledTimer(core::Duration(searchDelay_), core::Repeats::once, [weak](core::Timer&) {
            if (const auto self = weak.lock()) {
                self->performSearch();
            }
        });
}

// Reaches a search that has already left the queue but not yet answered, which cancelAllOperations
// does not.
void LMSidebarSearchViewController::cancelEarlierSearches() {
    if (latestSearch_) {
        latestSearch_->cancel();
        latestSearch_.reset();
    }
}

void LMSidebarSearchViewController::performSearch() {
    const auto& bar = searchBar();
    const std::string text = bar->text();
    // The scope stays empty when the scope bar is hidden or the index matches no title: with two
    // titles, 0 and 1 give a scope, -1 and 2 give none.
    std::optional<std::string> scope;
    if (bar->showsScopeBar()) {
        const auto& titles = bar->scopeButtonTitles();
        const int index = bar->selectedScopeButtonIndex();
        if (index >= 0 && static_cast<std::size_t>(index) < titles.size()) {
            scope = titles[static_cast<std::size_t>(index)];
        }
    }
    // Empty text clears the table at once without asking the delegate, and cancelling first keeps
    // a late answer from filling it again.
    if (text.empty()) {
        cancelEarlierSearches();
        mutableEntries_.clear();
        reloadResultsTable();
        return;
    }
    if (searchDelegate_.expired()) {
        return;
    }
    cancelEarlierSearches();
    latestSearch_ = std::make_shared<SearchOperation>(
        text, std::move(scope), searchDelegate_,
        std::static_pointer_cast<LMSidebarSearchViewController>(shared_from_this()));
    searchQueue_->addOperation(latestSearch_);
}

void LMSidebarSearchViewController::applyResults(const SearchOperation& operation,
                                                 LMSidebarSearchEntries results) {
    // Searches are cancelled on this same thread, so after this check no cancel can slip in before
    // the entries are replaced.
    if (operation.isCancelled()) {
        return;
    }
    mutableEntries_ = std::move(results);
    reloadResultsTable();
}

void LMSidebarSearchViewController::reloadResultsTable() {
    searchDisplayController_->searchResultsTableView()->reloadData();
}

// ---- The results table

int LMSidebarSearchViewController::numberOfRowsInSection(ui::TableView&, int) {
    return static_cast<int>(mutableEntries_.size());
}

std::shared_ptr<ui::TableViewCell>
LMSidebarSearchViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                     const ui::IndexPath& indexPath) {
    const auto delegate = searchDelegate_.lock();
    // A row beyond the present entries, or a delegate that has gone, gives no cell instead of
    // reading past the end.
    if (!delegate || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mutableEntries_.size()) {
        return nullptr;
    }
    return delegate->searchResultCellForEntry(mutableEntries_[static_cast<std::size_t>(indexPath.row)],
                                              indexPath, tableView);
}

void LMSidebarSearchViewController::didSelectRowAtIndexPath(ui::TableView& tableView,
                                                            const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= mutableEntries_.size()) {
        return;
    }
    // The delegate may end the search; the entry stays alive for the call.
    const LMSidebarSearchEntry entry = mutableEntries_[static_cast<std::size_t>(indexPath.row)];
    if (const auto delegate = searchDelegate_.lock()) {
        delegate->searchResult(entry, indexPath);
    }
}

// ---- Beginning and ending a search

void LMSidebarSearchViewController::searchDisplayControllerWillBeginSearch(ui::SearchDisplayController&) {
    const auto bar = searchBar();
    // The bar's place has to be noted before it is removed: second among its siblings gives index
    // 1. A bar already in this view is left out, or ending the search would return it here instead
    // of to its old superview.
    if (ui::View* superview = bar->superview(); superview != nullptr && superview != view().get()) {
        const auto& siblings = superview->subviews();
        const auto at = std::find(siblings.begin(), siblings.end(), std::static_pointer_cast<ui::View>(bar));
        searchBarSuperview_ = superview->weak_from_this();
        searchBarSuperIndex_ = static_cast<std::uint32_t>(at - siblings.begin());
    }
    bar->removeFromSuperview();
    view()->addSubview(bar);
    bar->sizeToFit();
    bar->setShowsCancelButton(true, true);
    // By now the bar is in this view, so it comes in with it. The keyboard is asked for
    // afterwards, once the container has taken the view into its tree.
    if (const auto sidebar = sidebarVC_.lock()) {
        sidebar->toggleSearch(true, view(), LMSidebarAnimationDuration);
    }
    bar->becomeFirstResponder();
}

void LMSidebarSearchViewController::didShowSearchResultsTableView(ui::SearchDisplayController& controller,
                                                                  ui::SearchResultsTableView& tableView) {
    const auto& table = controller.searchResultsTableView();
    if (!core::Platform::isIOS7OrLater()) {
        tableView.setAutoresizingMask(ui::AutoresizingMask::flexibleWidth |
                                      ui::AutoresizingMask::flexibleHeight);
        view()->addSubview(table);
        table->reloadData();
        return;
    }
    table->reloadData();
    const ui::Rect bounds = view()->bounds();
    // The bar's height is taken off the table's: a view 568 high with a bar of 44 leaves 524.
    tableView.setFrame(
        {bounds.x(), bounds.y(), bounds.width(), view()->frame().height() - searchBar()->frame().height()});
    table->reloadData();
    zeroResultsTableInsets();
}

void LMSidebarSearchViewController::keyboardDidHideNotification() {
    if (core::Platform::isIOS7OrLater()) {
        zeroResultsTableInsets();
    }
}

// Runs when the table is shown and again after the keyboard has gone, so insets set in between do
// not remain.
void LMSidebarSearchViewController::zeroResultsTableInsets() {
    const auto& table = searchDisplayController_->searchResultsTableView();
    table->setContentInset(ui::EdgeInsets{});
    table->setScrollIndicatorInsets(ui::EdgeInsets{});
}

void LMSidebarSearchViewController::searchDisplayControllerWillEndSearch(ui::SearchDisplayController&) {
    std::weak_ptr<LMSidebarSearchViewController> weak =
        std::static_pointer_cast<LMSidebarSearchViewController>(shared_from_this());
    // Passed as the completion with a duration of 0, so the bar is back in place before this
    // delegate call returns. Without a container it is run directly.
    auto putBarBack = [weak](bool) {
        const auto self = weak.lock();
        if (!self) {
            return;
        }
        const auto bar = self->searchBar();
        bar->resignFirstResponder();
        bar->removeFromSuperview();
        bar->setShowsCancelButton(false);
        if (const auto superview = self->searchBarSuperview_.lock()) {
            // The superview may have lost children meanwhile, so the index is capped: a saved 3
            // with one subview left becomes 1, the end of the list.
            superview->insertSubview(
                bar, std::min<std::size_t>(self->searchBarSuperIndex_, superview->subviews().size()));
        }
        self->searchBarSuperview_.reset();
    };
    if (const auto sidebar = sidebarVC_.lock()) {
        sidebar->toggleSearch(false, view(), 0, putBarBack);
    } else {
        putBarBack(true);
    }
}
