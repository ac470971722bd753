#pragma once

// What the sidebar search screen asks of the object that supplies its results: the results for a
// text, the cell for a shown entry and the reaction to a picked one. The screen does not know what
// the entries are; it keeps them as they were given and hands each back with the calls about it.
// searchResultsForText runs on the search queue's worker thread, one call at a time, and must
// touch no view; the other two run on the main thread.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
struct IndexPath;
class TableView;
class TableViewCell;
} // namespace ui

// One shown result, as the delegate made it.
using LMSidebarSearchEntry = std::any;
using LMSidebarSearchEntries = std::vector<LMSidebarSearchEntry>;

class LMSidebarSearchViewControllerDelegate {
  public:
    // Takes the results in the order to show; none (nil) counts as no results. It may be called
    // from any thread, before the search call returns or at any later time; only its first call
    // counts.
    using Callback = std::function<void(std::optional<LMSidebarSearchEntries> results)>;

    virtual ~LMSidebarSearchViewControllerDelegate() = default;

    // Called on the search queue's worker thread (never the main thread) with a text that is not
    // empty and the selected scope's title (none without a scope bar). The delegate calls the
    // callback once.
    virtual void searchResultsForText(const std::string& text, const std::optional<std::string>& scope,
                                      Callback callback) = 0;
    // The user picked the entry at the row, which is already deselected. Main thread.
    virtual void searchResult(const LMSidebarSearchEntry& entry, const ui::IndexPath& indexPath) = 0;
    // The cell that shows the entry at the row of the results table. Main thread.
    virtual std::shared_ptr<ui::TableViewCell> searchResultCellForEntry(const LMSidebarSearchEntry& entry,
                                                                        const ui::IndexPath& indexPath,
                                                                        ui::TableView& tableView) = 0;
};
