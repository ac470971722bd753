#pragma once

// A table: rows in sections, one column, in a scroll view. It asks its data source (held weakly)
// for the number of sections (1 when unanswered) and rows and for the cell of each row, and its
// delegate (held weakly; also its scroll delegate) for row heights (the table's row height, 44,
// when unanswered) and header heights and views, and tells it of a row selected by a tap. Cells
// exist only for the rows in view; a cell that leaves the view waits under its reuse identifier
// ("" included) until dequeueReusableCellWithIdentifier hands it out again. Rows lie beneath the
// table's other subviews (a cover added to the table stays in front of new rows); section headers
// (a titled 22-point strip, or the delegate's views) lie above the rows and stay at the top while
// their section's rows pass under them. The section index, a strip at the right edge, scrolls to
// the section of a touched title. A tap highlights its row and selects it; while editing, editable
// rows show a delete control, and a swipe to the left on an editable row shows its "Delete"
// button; its tap commits the deletion through the data source. Main thread only.

#include "ui/IndexPath.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TableView;

enum class TableViewStyle { plain = 0, grouped = 1 };
enum class TableViewScrollPosition { none = 0, top = 1, middle = 2, bottom = 3 };
// automatic: the table picks the animation (a fade here).
enum class TableViewRowAnimation {
    fade = 0,
    right = 1,
    left = 2,
    top = 3,
    bottom = 4,
    none = 5,
    middle = 6,
    automatic = 100
};

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView);
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView,
                                                                 const IndexPath& indexPath) = 0;
    // A titled header in the plain look; none by default.
    virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, int section);
    // The section index's titles; none (no index) by default.
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& tableView);
    // The section a touched index title leads to; its position by default.
    virtual int sectionForSectionIndexTitle(TableView& tableView, const std::string& title, int index);
    // Rows are editable (delete control, swipe) only where this answers true; false by default.
    virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    virtual void commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                    const IndexPath& indexPath);
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    // The value that stands for "unanswered" in the height questions.
    static constexpr double kAutomaticDimension = -1;

    // The table's row height by default.
    virtual double heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
    // Unanswered: 22 for a titled section, else 0 (no header).
    virtual double heightForHeaderInSection(TableView& tableView, int section);
    // A header view of the section's header height; none (the titled strip, if any) by default.
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, int section);
    virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
};

class TableView : public ScrollView {
  public:
    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kTitledHeaderHeight = 22;
    static constexpr double kIndexWidth = 15;
    static constexpr double kSeparatorInset = 15;
    // How far a finger must go left for a swipe to show the "Delete" button.
    static constexpr double kSwipeDistance = 30;
    static constexpr double kRowAnimationDuration = 0.3;

    explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::plain);
    ~TableView() override;

    TableViewStyle style() const { return style_; }

    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& color);

    // Forgets every row and asks the data source and delegate again; the selection goes.
    void reloadData();
    // Asks again for the cells of the rows (the rows' number stays), without animation.
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // The data source has dropped the rows: they fade out and the rows below close the gap over
    // kRowAnimationDuration on the main run loop's clock (at once for the animation none). A data
    // source whose numbers do not match reloads the table instead.
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);

    int numberOfSections() const { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(int section) const;
    // In the table's content coordinates.
    Rect rectForRowAtIndexPath(const IndexPath& indexPath) const;
    Rect rectForSection(int section) const;
    Rect rectForHeaderInSection(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point point) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // The shown cell of the row, or nullptr.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath) const;
    // In the rows' order.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    // The shown header view of a section, or nullptr.
    std::shared_ptr<View> headerViewForSection(int section) const;
    // The section index strip while it shows, or nullptr.
    const std::shared_ptr<View>& sectionIndexView() const { return indexView_; }

    // A cell that waits under the identifier, after its prepareForReuse; nullptr when none does.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    // Selects the row (none: selects nothing) and scrolls it to the position (none: no scrolling).
    // Calls no delegate. A table that has not loaded its rows yet loads them first.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position);
    // Animated: the selected background fades out.
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

    bool isEditing() const { return editing_; }
    void setEditing(bool editing) { setEditing(editing, false); }
    virtual void setEditing(bool editing, bool animated);

    void layoutSubviews() override;
    void drawRect(GraphicsContext& ctx, const Rect& rect) override;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  protected:
    void contentOffsetDidChange() override;
    bool touchShouldBeginScrolling(const View* hit) const override;
    bool panShouldScroll(Point translation) const override;
    void nonScrollingPanEnded(const PanGestureRecognizer& pan, bool cancelled) override;

  private:
    friend class TableViewCell;
    friend class TableIndexView;

    struct Section {
        double top = 0;          // the header's top
        double headerHeight = 0; // 0: no header
        std::optional<std::string> title;
        std::vector<double> rowStarts; // rows' tops, then the section's end
        double end() const { return rowStarts.back(); }
        int rows() const { return static_cast<int>(rowStarts.size()) - 1; }
    };

    void rebuildGeometry();
    void tile();
    void tileHeaders(const Rect& visible);
    void placeIndex();
    std::vector<IndexPath> rowsIn(double top, double bottom) const;
    void enqueue(const std::shared_ptr<TableViewCell>& cell);
    void showCell(const IndexPath& indexPath);
    void configure(TableViewCell& cell, const IndexPath& indexPath);
    bool canEdit(const IndexPath& indexPath);
    TableViewCell* cellOf(const View* view) const;
    void hideDeleteConfirmations();
    void commitDeletion(TableViewCell& cell);
    void scrollToSectionIndex(int index);
    std::size_t rowViewCount() const;

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = kDefaultRowHeight;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::singleLine;
    Color separatorColor_;
    bool loaded_ = false;
    unsigned generation_ = 0; // counts reloads (a data source may reload while it is asked)
    bool editing_ = false;
    std::vector<Section> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::vector<std::shared_ptr<TableViewCell>> leaving_; // deleted rows fading out
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<int, std::shared_ptr<View>> headers_;
    std::vector<std::shared_ptr<View>> titledHeaderPool_;
    std::vector<std::string> indexTitles_;
    std::shared_ptr<View> indexView_;
    std::optional<IndexPath> selected_;
    std::optional<IndexPath> touched_; // the row highlighted under a finger
    bool touchTaken_ = false;          // the finger that is down only closed a "Delete" button
    std::optional<IndexPath> swiped_;  // the row a sideways drag began on
};

} // namespace ui
