#pragma once

// The table a search display controller shows its results in, as far as the controller and its
// contents controller use it: the data source and delegate (held weakly), reloading, and the
// content and scroll indicator insets. It draws a white page. Main thread only.

#include "ui/View.h"

#include <memory>

namespace ui {

class TableViewDataSource;
class TableViewDelegate;

class SearchResultsTableView : public View {
  public:
    explicit SearchResultsTableView(const Rect& frame = {});

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void reloadData() { ++reloadCount_; }
    // How many times the table has reloaded.
    int reloadCount() const { return reloadCount_; }

    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }
    EdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) { scrollIndicatorInsets_ = insets; }

  private:
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    int reloadCount_ = 0;
    EdgeInsets contentInset_;
    EdgeInsets scrollIndicatorInsets_;
};

} // namespace ui
