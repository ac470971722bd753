#pragma once

// The sidebar search screen: the screen behind the search bar at the top of the sidebar menu. It
// owns the bar through a search display controller and shows the entries that its search delegate
// gives in the display controller's results table. Every change of the text or the scope restarts
// a one-shot delay of searchDelay seconds on the main run loop and cancels the searches still in
// the search queue; when the delay runs out, one search operation is added to a private serial
// operation queue, whose worker thread asks the delegate for the results. A new search, and the
// list emptied for an empty text, cancel every earlier search operation, answered or not, so only
// the latest search's answer is ever applied: its entries replace the shown ones on the main
// thread unless it was cancelled first. While a search is active the screen's view fills the
// sidebar container (its search mode) and holds the bar; the bar goes back to its place in the
// menu when the search ends.
//
// Threads: everything runs on the main thread except the delegate's searchResultsForText, which
// runs on the search queue's worker thread and is handed only the text, the scope and a callback
// (the worker reads nothing of the screen), and the callback, which may come from any thread.
// Destroying the screen invalidates the delay, cancels the queue's operations and waits for the
// one running. Made with create.

#include "shell/LMSidebarSearchViewControllerDelegate.h"
#include "ui/SearchDisplayController.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

class LMRevealViewController;
namespace core {
class OperationQueue;
class Timer;
} // namespace core

class LMSidebarSearchViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::SearchDisplayDelegate {
    struct Private {};

  public:
    // Seconds from the last change of the text or the scope to the search.
    static constexpr double kDefaultSearchDelay = 0.8;

    // The screen for the sidebar container whose search mode it drives (not retained): a new
    // search bar and a search display controller over it, of which the screen is the delegate,
    // results data source and results delegate; from iOS 7 on it observes the keyboard's hiding.
    static std::shared_ptr<LMSidebarSearchViewController>
    create(const std::shared_ptr<LMRevealViewController>& sidebarViewController);
    LMSidebarSearchViewController(Private,
                                  const std::shared_ptr<LMRevealViewController>& sidebarViewController);
    ~LMSidebarSearchViewController() override;

    // The display controller's search bar.
    const std::shared_ptr<ui::SearchBar>& searchBar() const;
    // Searches added to the queue and not yet finished (the one whose delegate call runs included).
    std::size_t unfinishedSearchCount() const;
    // The shown entries, in the order the delegate gave them.
    const LMSidebarSearchEntries& entries() const { return mutableEntries_; }

    std::shared_ptr<LMSidebarSearchViewControllerDelegate> searchDelegate() const {
        return searchDelegate_.lock();
    }
    void setSearchDelegate(std::weak_ptr<LMSidebarSearchViewControllerDelegate> delegate) {
        searchDelegate_ = std::move(delegate);
    }
    double searchDelay() const { return searchDelay_; }
    void setSearchDelay(double seconds) { searchDelay_ = seconds; }
    const std::shared_ptr<ui::SearchDisplayController>& searchDisplayController() const {
        return searchDisplayController_;
    }
    void setSearchDisplayController(std::shared_ptr<ui::SearchDisplayController> controller) {
        searchDisplayController_ = std::move(controller);
    }
    const LMSidebarSearchEntries& mutableEntries() const { return mutableEntries_; }
    void setMutableEntries(LMSidebarSearchEntries entries) { mutableEntries_ = std::move(entries); }

    // The rotation rule of the sidebar's screens: every orientation but portrait upside down,
    // which only the pad idiom allows.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    // The keyboard has hidden (iOS 7 and later): the results table's insets become zero.
    void keyboardDidHideNotification();
    // The delay's action: empties the list for an empty text, else asks the delegate for the
    // results of the bar's text and selected scope from the search queue.
    void performSearch();

    // ---- The results table's data source and delegate (one section)
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    // Deselects the row, animated, then hands the delegate the entry shown there.
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

    // ---- The display controller's delegate
    // Moves the bar from its place into the screen's view and enters the container's search mode.
    void searchDisplayControllerWillBeginSearch(ui::SearchDisplayController& controller) override;
    void didShowSearchResultsTableView(ui::SearchDisplayController& controller,
                                       ui::SearchResultsTableView& tableView) override;
    // Leaves search mode at once and puts the bar back where it was, Cancel hidden.
    void searchDisplayControllerWillEndSearch(ui::SearchDisplayController& controller) override;
    // Both restart the delay; the table does not reload by itself.
    bool shouldReloadTableForSearchString(ui::SearchDisplayController& controller,
                                          const std::string& searchString) override;
    bool shouldReloadTableForSearchScope(ui::SearchDisplayController& controller, int searchOption) override;

  private:
    class SearchOperation;

    void restartSearchDelay();
    // Cancels the latest search operation (every earlier one is cancelled already) and forgets it.
    void cancelEarlierSearches();
    // Applies a search's answer on the main thread unless the operation was cancelled meanwhile.
    void applyResults(const SearchOperation& operation, LMSidebarSearchEntries results);
    void reloadResultsTable();
    void zeroResultsTableInsets();

    std::weak_ptr<LMRevealViewController> sidebarVC_;
    std::unique_ptr<core::OperationQueue> searchQueue_;
    std::shared_ptr<core::Timer> timer_;
    std::weak_ptr<ui::View> searchBarSuperview_;
    std::uint32_t searchBarSuperIndex_ = 0;
    std::weak_ptr<LMSidebarSearchViewControllerDelegate> searchDelegate_;
    std::shared_ptr<ui::SearchDisplayController> searchDisplayController_;
    LMSidebarSearchEntries mutableEntries_;
    double searchDelay_ = kDefaultSearchDelay;
    // The operation of the latest search, kept until the next search or emptying replaces it, so
    // that an answer after its delegate call has returned can still be applied.
    std::shared_ptr<SearchOperation> latestSearch_;
};
