#pragma once

// A search display controller: runs a search over a contents controller's view with a search
// bar, of which it is the delegate. The search begins when the bar's field begins editing (or
// with setActive(true, ...)): a dimming view covers the contents view below the bar while the
// text is empty, and a tap on it acts as Cancel. Each change of the text by the user asks the
// delegate whether to reload the results table, then shows the table below the bar while the
// text is not empty (from iOS 7 on inside a container view below the bar) and hides it when the
// text is empty; a change of the scope asks the same for the scope. The search button (return)
// hides the keyboard; Cancel clears the text and ends the search; setActive(false, ...) ends it
// keeping the text: the table and the dimming view go and the bar gives up first responder.
// While the keyboard shows, the results table's bottom content and scroll indicator insets are
// the keyboard's height. The controller holds its bar strongly; the contents controller, which
// keeps the controller, is not retained; the delegate, the results data source and the results
// delegate are held weakly. Made with create. Main thread only.

#include "ui/SearchBar.h"
#include "ui/SearchResultsTableView.h"

#include <memory>
#include <string>

namespace ui {

class SearchDisplayController;
class TableViewDataSource;
class TableViewDelegate;
class ViewController;

class SearchDisplayDelegate {
  public:
    virtual ~SearchDisplayDelegate() = default;

    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController& /*controller*/) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController& /*controller*/) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController& /*controller*/) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController& /*controller*/) {}

    virtual void didLoadSearchResultsTableView(SearchDisplayController& /*controller*/,
                                               SearchResultsTableView& /*tableView*/) {}
    virtual void willShowSearchResultsTableView(SearchDisplayController& /*controller*/,
                                                SearchResultsTableView& /*tableView*/) {}
    virtual void didShowSearchResultsTableView(SearchDisplayController& /*controller*/,
                                               SearchResultsTableView& /*tableView*/) {}
    virtual void willHideSearchResultsTableView(SearchDisplayController& /*controller*/,
                                                SearchResultsTableView& /*tableView*/) {}
    virtual void didHideSearchResultsTableView(SearchDisplayController& /*controller*/,
                                               SearchResultsTableView& /*tableView*/) {}

    // Whether the results table reloads for the user's new text; true by default.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController& /*controller*/,
                                                  const std::string& /*searchString*/) {
        return true;
    }
    // Whether the results table reloads for a newly selected scope; true by default.
    virtual bool shouldReloadTableForSearchScope(SearchDisplayController& /*controller*/,
                                                 int /*searchOption*/) {
        return true;
    }
};

class SearchDisplayController : public SearchBarDelegate,
                                public std::enable_shared_from_this<SearchDisplayController> {
    struct Private {};

  public:
    static constexpr double kAnimationDuration = 0.25;

    // A controller over the contents controller's view, made the bar's delegate.
    static std::shared_ptr<SearchDisplayController> create(std::shared_ptr<SearchBar> searchBar,
                                                           ViewController& contentsController);
    SearchDisplayController(Private, std::shared_ptr<SearchBar> searchBar,
                            ViewController& contentsController);
    ~SearchDisplayController() override;
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    ViewController& searchContentsController() const { return *contents_; }

    std::shared_ptr<SearchDisplayDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchDisplayDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TableViewDataSource> searchResultsDataSource() const { return resultsDataSource_.lock(); }
    void setSearchResultsDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> searchResultsDelegate() const { return resultsDelegate_.lock(); }
    void setSearchResultsDelegate(std::weak_ptr<TableViewDelegate> delegate);

    // Made on first use, with the results data source and delegate (the delegate hears
    // didLoadSearchResultsTableView).
    const std::shared_ptr<SearchResultsTableView>& searchResultsTableView();
    bool isSearchResultsTableViewLoaded() const { return tableView_ != nullptr; }

    bool isActive() const { return active_; }
    void setActive(bool active, bool animated);

    // The dimming view while it shows, else nullptr.
    std::shared_ptr<View> dimmingView() const;
    // The results table is in the contents view.
    bool isShowingSearchResults() const { return tableShown_; }

    // ---- The bar's delegate
    void searchBarTextDidBeginEditing(SearchBar& searchBar) override;
    void textDidChange(SearchBar& searchBar, const std::string& searchText) override;
    void searchBarSearchButtonClicked(SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(SearchBar& searchBar) override;
    void selectedScopeButtonIndexDidChange(SearchBar& searchBar, int selectedScope) override;

  private:
    void observeKeyboard();
    void cancel();
    // Shows the dimming view or the results table, as the text asks, while active.
    void updateResults(bool animated);
    void showDimming(bool animated);
    void hideDimming();
    void showResultsTable();
    void hideResultsTable();
    // Puts the view below the bar in the contents view, over the area there.
    void placeBelowBar(const std::shared_ptr<View>& view);
    void applyKeyboardInsets(double keyboardHeight);

    std::shared_ptr<SearchBar> searchBar_;
    ViewController* contents_;
    std::weak_ptr<SearchDisplayDelegate> delegate_;
    std::weak_ptr<TableViewDataSource> resultsDataSource_;
    std::weak_ptr<TableViewDelegate> resultsDelegate_;
    std::shared_ptr<SearchResultsTableView> tableView_;
    std::shared_ptr<View> tableContainer_; // holds the table from iOS 7 on
    std::shared_ptr<View> dimmingView_;
    bool active_ = false;
    bool tableShown_ = false;
    bool dimming_ = false;
};

} // namespace ui
