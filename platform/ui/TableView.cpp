/*
 * Shows a scrolling list of sections and rows, asking for cells just for the rows that meet the
 * visible bounds. rebuildGeometry reads counts, titles and heights from the data source and
 * delegate and stores the positions in sections_, from which the rect lookups and tile work.
 * Scrolling and layout lead to tile, which pools cells that have left and requests those that are
 * missing. Calls to the data source or delegate may re-enter the table, so generation_ marks each
 * reload and the longer methods hold a reference to the table. Touches and swipes are turned into
 * index paths through the same stored geometry.
 */
#include "ui/TableView.h"
#include "ui/Display.h"

#include "core/Platform.h"
#include "ui/GraphicsContext.h"
#include "ui/Label.h"
#include "ui/PanGestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/TextLayout.h"
#include "ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ui {

// With these defaults a data source has a single untitled section, no section index and no
// editable rows.
int TableViewDataSource::numberOfSectionsInTableView(TableView&) { return 1; }
std::optional<std::string> TableViewDataSource::titleForHeaderInSection(TableView&, int) {
    return std::nullopt;
}
std::vector<std::string> TableViewDataSource::sectionIndexTitlesForTableView(TableView&) { return {}; }
// Pairs the n-th title with the n-th section; a data source whose index skips sections has to
// override this.
int TableViewDataSource::sectionForSectionIndexTitle(TableView&, const std::string&, int index) {
    return index;
}
bool TableViewDataSource::canEditRowAtIndexPath(TableView&, const IndexPath&) { return false; }
void TableViewDataSource::commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}

double TableViewDelegate::heightForRowAtIndexPath(TableView& tableView, const IndexPath&) {
    return tableView.rowHeight();
}
// rebuildGeometry takes a negative height as automatic: the standard strip for a section with a
// title, nothing for one without.
double TableViewDelegate::heightForHeaderInSection(TableView&, int) { return kAutomaticDimension; }
std::shared_ptr<View> TableViewDelegate::viewForHeaderInSection(TableView&, int) { return nullptr; }
void TableViewDelegate::didSelectRowAtIndexPath(TableView&, const IndexPath&) {}

namespace {

// One device pixel in points: 0.5 at scale 2. The lower bound of 1 on the scale rules out a
// division by zero and lines thicker than a point.
double pixel() { return 1.0 / std::max(1.0, Screen::mainScreen().scale()); }

// The plain look of a titled section header: a 22-point strip with the title in bold.
class TitledHeaderView : public View {
  public:
    TitledHeaderView() : label_(std::make_shared<Label>()) {
        const bool modern = core::Platform::isIOS7OrLater();
        setBackgroundColor(modern ? Color::rgb(247, 247, 247) : Color::rgb(152, 164, 176, 0.9));
        label_->setFont(Font::boldSystemFontOfSize(modern ? 14 : 18));
        label_->setTextColor(modern ? Color::blackColor() : Color::whiteColor());
        label_->setBackgroundColor(Color::clearColor());
        if (!modern) {
            label_->setShadowColor(Color::white(0, 0.44));
            label_->setShadowOffset({0, 1});
        }
        // A pinned header lies over rows. As it takes the touch itself, cellOf finds no cell there
        // and the row underneath is not selected.
        setUserInteractionEnabled(true);
        addSubview(label_);
    }
    void setTitle(const std::string& title) { label_->setText(title); }
    void layoutSubviews() override {
        const Rect b = bounds();
        label_->setFrame({TableView::kSeparatorInset, 0,
                          std::max(0.0, b.width() - 2 * TableView::kSeparatorInset), b.height()});
    }

  private:
    std::shared_ptr<Label> label_;
};

} // namespace

// The section index: the titles one under the other, centred in a strip at the table's right
// edge; a touch or a drag over a title scrolls the table to its section.
class TableIndexView : public View {
  public:
    TableIndexView() { setBackgroundColor(Color::clearColor()); }

    void drawRect(GraphicsContext& ctx, const Rect&) override {
        if (table() == nullptr) {
            return;
        }
        const auto& titles = table()->indexTitles_;
        const Font font = Font::boldSystemFontOfSize(11);
        const Color color =
            core::Platform::isIOS7OrLater() ? Color::rgb(0, 122, 255) : Color::rgb(102, 102, 102);
        const double line = lineHeight();
        double y = top();
        for (const auto& title : titles) {
            TextLayout::Options options;
            options.width = bounds().width();
            options.alignment = TextAlignment::center;
            TextLayout layout(title, font, options);
            layout.draw(ctx, {0, y + (line - layout.size().height) / 2}, color);
            y += line;
        }
    }
    void touchesBegan(const TouchSet& touches, const Event&) override { touched(touches); }
    void touchesMoved(const TouchSet& touches, const Event&) override { touched(touches); }
    void touchesEnded(const TouchSet&, const Event&) override {}
    void touchesCancelled(const TouchSet&, const Event&) override {}

  private:
    static constexpr double kLine = 14;
    // The table is found through the superview, so an index view that has been removed has none;
    // count() is then 0 and both drawing and touches do nothing.
    TableView* table() const { return dynamic_cast<TableView*>(superview()); }
    std::size_t count() const { return table() != nullptr ? table()->indexTitles_.size() : 0; }
    double lineHeight() const {
        const auto n = static_cast<double>(count());
        // Lines shrink when the titles would not fit: 30 titles in 300 points get 10 each, while
        // 10 titles keep the full 14.
        return n > 0 ? std::min(kLine, bounds().height() / n) : kLine;
    }
    double top() const {
        const auto n = static_cast<double>(count());
        return R((bounds().height() - n * lineHeight()) / 2);
    }
    void touched(const TouchSet& touches) {
        const auto n = static_cast<int>(count());
        if (touches.empty() || n == 0) {
            return;
        }
        const double y = touches.front()->locationInView(this).y;
        // Positions above the first title or below the last count as that title, so a drag may run
        // past the ends. With top() at 130 and lines of 14, y = 160 gives floor(30 / 14) = 2.
        const int index = std::clamp(static_cast<int>(std::floor((y - top()) / lineHeight())), 0, n - 1);
        table()->scrollToSectionIndex(index);
    }
};

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame), style_(style),
      separatorColor_(core::Platform::isIOS7OrLater() ? Color::rgb(200, 199, 204)
                                                      : Color::rgb(224, 224, 224)) {
    setBackgroundColor(Color::whiteColor());
    setAlwaysBounceVertical(true);
}

TableView::~TableView() = default;

// Before the first load the layout pass requested here reads the data. A table that is already
// loaded keeps its stored geometry until reloadData is called.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource) {
    Display::setNeedsDisplay();
    dataSource_ = std::move(dataSource);
    setNeedsLayout();
}

// The same object also serves as the scroll view's delegate, so both pointers are set together. An
// expired pointer clears the scroll view's one.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate) {
    Display::setNeedsDisplay();
    delegate_ = delegate;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void TableView::setRowHeight(double height) {
    Display::setNeedsDisplay();
    rowHeight_ = height;
    if (loaded_) {
        rebuildGeometry();
        // tile places just the cells it adds, so those already on screen have to be moved to their
        // new rects here.
        for (const auto& [path, cell] : visible_) {
            cell->setFrame(rectForRowAtIndexPath(path));
        }
        tile();
    }
}

// The cells draw the separators between rows, so each one on screen has to be configured again;
// drawRect covers the space below the last row.
void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style) {
    Display::setNeedsDisplay();
    separatorStyle_ = style;
    for (const auto& [path, cell] : visible_) {
        configure(*cell, path);
    }
}

void TableView::setSeparatorColor(const Color& color) {
    Display::setNeedsDisplay();
    separatorColor_ = color;
    setSeparatorStyle(separatorStyle_);
}

// ---- Data

void TableView::reloadData() {
    // The data source runs several times below and could drop the last owner of the table; this
    // reference keeps it alive to the end.
    auto keep = weak_from_this().lock();
    // Set before tile, which does nothing on a table that is not loaded.
    loaded_ = true;
    // Tells a tile or showCell further up the call stack that its paths are out of date.
    ++generation_;
    // Walks a copy, so the loop stays valid if taking a cell out of the view leads to a change of
    // visible_.
    for (auto& [path, cell] : std::map(visible_)) {
        enqueue(cell);
    }
    visible_.clear();
    for (auto& [section, header] : headers_) {
        header->removeFromSuperview();
        // The table's own title strips are kept for reuse; views from the delegate are released,
        // and the delegate is asked again.
        if (std::dynamic_pointer_cast<TitledHeaderView>(header)) {
            titledHeaderPool_.push_back(header);
        }
    }
    headers_.clear();
    // An index path may mean another row after the reload, so neither the selection nor a touch in
    // progress is carried over.
    selected_.reset();
    touched_.reset();
    rebuildGeometry();
    auto source = dataSource();
    indexTitles_ = source ? source->sectionIndexTitlesForTableView(*this) : std::vector<std::string>{};
    if (indexTitles_.empty() && indexView_) {
        indexView_->removeFromSuperview();
        indexView_.reset();
    } else if (!indexTitles_.empty() && !indexView_) {
        indexView_ = std::make_shared<TableIndexView>();
        addSubview(indexView_);
    }
    tile();
}

// Lays the sections out from top to bottom with one running y. With a header of 22 and two rows of
// 44, the first section has its top at 0 and row starts 22, 66 and 110, and the next section
// begins at 110. Cells are not touched; callers move them afterwards.
void TableView::rebuildGeometry() {
    auto source = dataSource();
    auto del = delegate();
    sections_.clear();
    // No data source, or a negative count, makes an empty table.
    const int count = source ? std::max(0, source->numberOfSectionsInTableView(*this)) : 0;
    double y = 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.top = y;
        section.title = source->titleForHeaderInSection(*this, s);
        double header =
            del ? del->heightForHeaderInSection(*this, s) : TableViewDelegate::kAutomaticDimension;
        if (header < 0) {
            header = section.title ? kTitledHeaderHeight : 0;
        }
        section.headerHeight = header;
        y += header;
        const int rows = std::max(0, source->numberOfRowsInSection(*this, s));
        section.rowStarts.reserve(static_cast<std::size_t>(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            section.rowStarts.push_back(y);
            const double h = del ? del->heightForRowAtIndexPath(*this, {s, r}) : rowHeight_;
            // Negative heights count as 0 so that the starts never decrease, which the binary
            // searches in rowsIn depend on.
            y += std::max(0.0, h);
        }
        // One entry more than there are rows: a row's height is the next start minus its own. An
        // empty section thus still has one entry, and rowsIn can step past it.
        section.rowStarts.push_back(y);
        sections_.push_back(std::move(section));
    }
    setContentSize({bounds().width(), y});
}

int TableView::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return 0;
    }
    return sections_[static_cast<std::size_t>(section)].rows();
}

// Answers from the stored geometry without asking the data source; a path that is out of range
// gives an empty rect.
Rect TableView::rectForRowAtIndexPath(const IndexPath& p) const {
    if (p.row < 0 || p.row >= numberOfRowsInSection(p.section)) {
        return {};
    }
    const Section& s = sections_[static_cast<std::size_t>(p.section)];
    const auto r = static_cast<std::size_t>(p.row);
    return {0, s.rowStarts[r], bounds().width(), s.rowStarts[r + 1] - s.rowStarts[r]};
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().width(), s.end() - s.top};
}

Rect TableView::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return {};
    }
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, bounds().width(), s.headerHeight};
}

// Lists the rows that overlap the span from top to bottom, in order. Binary searches find the
// first section and the first row, so the cost follows the rows shown rather than the length of
// the list. With starts 22, 66, 110 and the span 60 to 100, the search over the row bottoms 66 and
// 110 stops at 66, which is row 0; row 1 starts at 66 and is added too.
std::vector<IndexPath> TableView::rowsIn(double top, double bottom) const {
    std::vector<IndexPath> rows;
    auto it = std::upper_bound(sections_.begin(), sections_.end(), top,
                               [](double y, const Section& s) { return y < s.end(); });
    for (; it != sections_.end() && it->top < bottom; ++it) {
        const int section = static_cast<int>(it - sections_.begin());
        const auto& starts = it->rowStarts;
        // The first row whose bottom lies below the top.
        auto first = std::upper_bound(starts.begin() + 1, starts.end(), top);
        for (auto r = first; r != starts.end() && *(r - 1) < bottom; ++r) {
            // Rows without height get no cell.
            if (*r > *(r - 1)) {
                rows.push_back({section, static_cast<int>(r - starts.begin()) - 1});
            }
        }
    }
    return rows;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point point) const {
    // A very thin span at the point's height picks out the row there. A point beside the table,
    // left or right, still counts as being on that row.
    for (const auto& p : rowsIn(point.y, point.y + 0.0001)) {
        if (rectForRowAtIndexPath(p).contains(point) || point.x < 0 || point.x >= bounds().width()) {
            return p;
        }
    }
    return std::nullopt;
}

// Compares by identity among the shown cells. A cell does not know its row, which can change while
// it is on screen when rows above it are deleted.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (const auto& [path, shown] : visible_) {
        if (shown.get() == &cell) {
            return path;
        }
    }
    return std::nullopt;
}

// Gives nullptr for a row that is not on screen; the data source is not asked for one.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& indexPath) const {
    auto it = visible_.find(indexPath);
    return it != visible_.end() ? it->second : nullptr;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : visible_) {
        cells.push_back(cell);
    }
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_) {
        paths.push_back(path);
    }
    return paths;
}

std::shared_ptr<View> TableView::headerViewForSection(int section) const {
    auto it = headers_.find(section);
    return it != headers_.end() ? it->second : nullptr;
}

// Hands over the cell pooled last and forgets it, so it comes back to the pool only after the
// table has shown it again. nullptr tells the data source to make a new one.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->second.empty()) {
        return nullptr;
    }
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    // The cell must leave the table before it is pooled, since showCell refuses a cell whose
    // superview is still the table.
    cell->removeFromSuperview();
    pool_[cell->reuseIdentifier()].push_back(cell);
}

// ---- Showing rows

std::size_t TableView::rowViewCount() const { return visible_.size() + leaving_.size(); }

void TableView::contentOffsetDidChange() { tile(); }

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The first layout pass loads the data, and reloadData tiles by itself.
    if (!loaded_) {
        reloadData();
        return;
    }
    // Row rects take their width from the bounds, so after a resize the content width and the
    // shown cells have to follow.
    if (contentSize().width != bounds().width()) {
        setContentSize({bounds().width(), contentSize().height});
    }
    for (const auto& [path, cell] : visible_) {
        cell->setFrame(rectForRowAtIndexPath(path));
    }
    tile();
}

// Brings the shown cells, headers and section index into line with the current bounds. It is cheap
// to repeat: rows already shown keep their cells and cause no call for a new one.
void TableView::tile() {
    if (!loaded_) {
        return;
    }
    auto keep = weak_from_this().lock();
    const Rect visible = bounds();
    const auto wanted = rowsIn(visible.minY(), visible.maxY());
    const std::set<IndexPath> wantedSet(wanted.begin(), wanted.end());
    // Cells that left are pooled before new ones are requested, so the data source can dequeue
    // them for the rows coming in and a long scroll gets by with few cells.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wantedSet.count(it->first) == 0) {
            // A finger lifted later must not select a row that has scrolled away.
            if (touched_ == it->first) {
                touched_.reset();
            }
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    const unsigned generation = generation_;
    for (const auto& path : wanted) {
        if (generation != generation_) {
            return; // a reload from the data source has shown the rows afresh
        }
        if (visible_.count(path) == 0) {
            showCell(path);
        }
    }
    tileHeaders(visible);
    placeIndex();
}

void TableView::showCell(const IndexPath& indexPath) {
    auto source = dataSource();
    if (!source) {
        return;
    }
    const unsigned generation = generation_;
    auto cell = source->cellForRowAtIndexPath(*this, indexPath);
    if (!cell || cell->superview() == this || generation != generation_ || visible_.count(indexPath) != 0) {
        return; // no cell, one the table shows already, or the data source reloaded meanwhile
    }
    // Recorded before it is configured and inserted, so lookups by path or by cell already find
    // it.
    visible_[indexPath] = cell;
    cell->setFrame(rectForRowAtIndexPath(indexPath));
    configure(*cell, indexPath);
    // Rows go in at the back, which keeps them beneath the headers and the index.
    insertSubview(cell, 0);
    cell->setNeedsLayout();
}

// Sets all the state the table controls, because a reused cell may still carry the separator,
// editing or selection state of another row.
void TableView::configure(TableViewCell& cell, const IndexPath& indexPath) {
    cell.setSeparator(separatorStyle_, separatorColor_,
                      core::Platform::isIOS7OrLater() ? kSeparatorInset : 0);
    const bool editable = canEdit(indexPath);
    cell.setEditingStyle(editable ? TableViewCellEditingStyle::deleteStyle : TableViewCellEditingStyle::none);
    cell.setEditing(editing_, false);
    const bool selected = selected_ == indexPath;
    if (cell.isSelected() != selected) {
        cell.setSelected(selected, false);
    }
}

bool TableView::canEdit(const IndexPath& indexPath) {
    auto source = dataSource();
    return source && source->canEditRowAtIndexPath(*this, indexPath);
}

// In the plain style a header sticks to the top edge while its section passes and is pushed out by
// the section's end. Take a section from 110 to 300 with a header of 22 and no inset: at offset 50
// the header lies at 110, at offset 150 at 150, and at offset 290 at 300 - 22 = 278. In other
// styles it stays at the section's top.
void TableView::tileHeaders(const Rect& visible) {
    const double pinned = visible.minY() + contentInset().top;
    std::set<int> shown;
    auto del = delegate();
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& section = sections_[static_cast<std::size_t>(s)];
        if (section.headerHeight <= 0 || section.end() <= visible.minY() || section.top >= visible.maxY()) {
            continue;
        }
        const double y = style_ == TableViewStyle::plain
                             ? std::max(section.top, std::min(pinned, section.end() - section.headerHeight))
                             : section.top;
        const Rect frame{0, y, visible.width(), section.headerHeight};
        if (!frame.intersects(visible)) {
            continue;
        }
        shown.insert(s);
        // A header already shown is just moved; the delegate is asked for a view again after the
        // header has left the screen or the table has reloaded.
        auto it = headers_.find(s);
        if (it == headers_.end()) {
            std::shared_ptr<View> header = del ? del->viewForHeaderInSection(*this, s) : nullptr;
            if (!header && section.title) {
                if (titledHeaderPool_.empty()) {
                    header = std::make_shared<TitledHeaderView>();
                } else {
                    header = std::move(titledHeaderPool_.back());
                    titledHeaderPool_.pop_back();
                }
                // The cast holds because the pool takes in nothing but TitledHeaderView objects
                // and the other branch makes one.
                static_cast<TitledHeaderView&>(*header).setTitle(*section.title);
            }
            if (!header) {
                continue;
            }
            it = headers_.emplace(s, header).first;
            // The row views, fading ones included, come first among the subviews, so this index
            // puts the header above them.
            insertSubview(header, rowViewCount());
        }
        it->second->setFrame(frame);
    }
    for (auto it = headers_.begin(); it != headers_.end();) {
        if (shown.count(it->first) == 0) {
            it->second->removeFromSuperview();
            if (std::dynamic_pointer_cast<TitledHeaderView>(it->second)) {
                titledHeaderPool_.push_back(it->second);
            }
            it = headers_.erase(it);
        } else {
            ++it;
        }
    }
}

void TableView::placeIndex() {
    if (!indexView_) {
        return;
    }
    const Rect b = bounds();
    const double top = contentInset().top;
    // Scrolling moves the origin of the bounds, so the strip is placed relative to it to stand
    // still on screen: at offset 500 with a top inset of 64 it lies at y = 564.
    indexView_->setFrame(
        {b.width() - kIndexWidth, b.minY() + top, kIndexWidth, std::max(0.0, b.height() - top)});
    bringSubviewToFront(indexView_.get());
}

void TableView::drawRect(GraphicsContext& ctx, const Rect&) {
    // A row height of 0 would also keep the loop below from advancing.
    if (separatorStyle_ != TableViewCellSeparatorStyle::singleLine || rowHeight_ <= 0) {
        return;
    }
    // Below the last row the separators go on at the row height to the bottom of the view.
    const Rect visible = bounds();
    const double line = pixel();
    const double inset = core::Platform::isIOS7OrLater() ? kSeparatorInset : 0;
    const double end = sections_.empty() ? 0 : sections_.back().end();
    double y = end + rowHeight_;
    // Jumps over whole rows above the visible part instead of stepping through them. With the
    // first line at 154, a row height of 44 and the visible top at 1000, it adds 19 rows and
    // starts at 990.
    if (y < visible.minY()) {
        y += std::floor((visible.minY() - y) / rowHeight_) * rowHeight_;
    }
    for (; y - line < visible.maxY(); y += rowHeight_) {
        ctx.fillRect({inset, y - line, visible.width() - inset, line}, separatorColor_);
    }
}

// ---- Reloading and deleting rows

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation) {
    // Nothing has been read yet, so the first layout pass will fetch the current data anyway.
    if (!loaded_) {
        return;
    }
    auto keep = weak_from_this().lock();
    // The new contents may have other heights, which shifts the rows below as well, so the whole
    // geometry is read again.
    rebuildGeometry();
    // Pooling the cell is enough, as tile finds the row missing and asks for it afresh. Rows off
    // screen have no cell to replace.
    for (const auto& path : indexPaths) {
        auto it = visible_.find(path);
        if (it != visible_.end()) {
            enqueue(it->second);
            visible_.erase(it);
        }
    }
    for (const auto& [path, cell] : visible_) {
        cell->setFrame(rectForRowAtIndexPath(path));
    }
    tile();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths,
                                       TableViewRowAnimation animation) {
    if (!loaded_) {
        return;
    }
    auto keep = weak_from_this().lock();
    // Sets, so a path given twice counts once in the comparison with the data source; paths that
    // match no row are dropped.
    std::map<int, std::set<int>> deleted;
    for (const auto& p : indexPaths) {
        if (p.row >= 0 && p.row < numberOfRowsInSection(p.section)) {
            deleted[p.section].insert(p.row);
        }
    }
    // The data source must already answer the new numbers; otherwise the table starts afresh.
    auto source = dataSource();
    bool consistent = source && source->numberOfSectionsInTableView(*this) == numberOfSections();
    for (int s = 0; consistent && s < numberOfSections(); ++s) {
        // For a section of 5 rows with 2 of them deleted, the data source has to answer 3.
        const int expected = numberOfRowsInSection(s) - static_cast<int>(deleted[s].size());
        consistent = source->numberOfRowsInSection(*this, s) == expected;
    }
    if (!consistent) {
        reloadData();
        return;
    }
    // Gives a row's path after the deletion, or nothing if the row itself goes. With rows 1 and 3
    // deleted, row 4 has two deleted rows before it and becomes row 2, while row 0 stays.
    auto moved = [&deleted](const IndexPath& p) -> std::optional<IndexPath> {
        const auto& rows = deleted[p.section];
        if (rows.count(p.row) != 0) {
            return std::nullopt;
        }
        const auto before = std::distance(rows.begin(), rows.lower_bound(p.row));
        return IndexPath{p.section, p.row - static_cast<int>(before)};
    };
    if (selected_) {
        // The selection moves with its row and is dropped together with it.
        selected_ = moved(*selected_);
    }
    touched_.reset();
    std::map<IndexPath, std::shared_ptr<TableViewCell>> kept;
    std::vector<std::shared_ptr<TableViewCell>> gone;
    for (const auto& [path, cell] : visible_) {
        if (auto to = moved(path)) {
            kept[*to] = cell;
        } else {
            gone.push_back(cell);
        }
    }
    // The shown cells need their new paths before placeRows runs, since it looks up each rect in
    // the rebuilt geometry by path.
    visible_ = std::move(kept);
    rebuildGeometry();
    const bool animated = animation != TableViewRowAnimation::none;
    auto placeRows = [this] {
        for (const auto& [path, cell] : visible_) {
            cell->setFrame(rectForRowAtIndexPath(path));
        }
    };
    if (!animated) {
        for (const auto& cell : gone) {
            enqueue(cell);
        }
        placeRows();
        tile();
        return;
    }
    // Fading cells are no longer in visible_, so tile neither moves nor pools them. leaving_ keeps
    // them alive, and rowViewCount counts them so that headers still go in above.
    for (const auto& cell : gone) {
        leaving_.push_back(cell);
    }
    std::weak_ptr<View> weakTable = weak_from_this();
    std::vector<std::weak_ptr<TableViewCell>> leaving(gone.begin(), gone.end());
    // The remaining rows slide to their new places in the same animation that fades the deleted
    // ones out.
    animateWithDuration(
        kRowAnimationDuration,
        [&] {
            for (const auto& cell : gone) {
                cell->setAlpha(0);
            }
            placeRows();
        },
        [weakTable, leaving](bool) {
            auto table = std::static_pointer_cast<TableView>(weakTable.lock());
            for (const auto& weak : leaving) {
                auto cell = weak.lock();
                if (!cell) {
                    continue;
                }
                // The cell goes back to the pool and would otherwise be invisible at its next use.
                cell->setAlpha(1);
                if (table) {
                    auto& list = table->leaving_;
                    list.erase(std::remove(list.begin(), list.end(), cell), list.end());
                    table->enqueue(cell);
                }
            }
        });
    // Outside the animation block, so rows that come into view at the bottom appear in their final
    // place.
    tile();
}

// ---- Selection

void TableView::scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position,
                                       bool animated) {
    const Rect row = rectForRowAtIndexPath(indexPath);
    if (row.isEmpty() && indexPath.row != 0) {
        return;
    }
    const Rect b = bounds();
    const EdgeInsets inset = contentInset();
    // The height between the insets. For a height of 480 with insets of 64 and 49 it is 367; a row
    // from 440 to 484 then gives offsets of 376 for top, 214.5 for middle and 53 for bottom.
    const double visibleHeight = b.height() - inset.top - inset.bottom;
    double y = b.minY();
    switch (position) {
    case TableViewScrollPosition::top:
        y = row.minY() - inset.top;
        break;
    case TableViewScrollPosition::middle:
        y = row.midY() - inset.top - visibleHeight / 2;
        break;
    case TableViewScrollPosition::bottom:
        y = row.maxY() - inset.top - visibleHeight;
        break;
    // Scrolls as little as needed, and not at all when the row already lies fully between the
    // insets.
    case TableViewScrollPosition::none:
        if (row.minY() < b.minY() + inset.top) {
            y = row.minY() - inset.top;
        } else if (row.maxY() > b.minY() + inset.top + visibleHeight) {
            y = row.maxY() - inset.top - visibleHeight;
        }
        break;
    }
    // Rows near either end of the content cannot reach the requested position, so the offset stops
    // at the limit.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({b.minX(), y}, animated);
}

// Selects from code: the delegate is not told, unlike after a tap. A row that is off screen is
// just remembered, and configure marks its cell when it appears. Passing no path clears the
// selection.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                                     TableViewScrollPosition position) {
    if (!loaded_ && dataSource()) {
        reloadData(); // a selection made before the first layout pass outlives that pass's load
    }
    if (selected_ && selected_ != indexPath) {
        if (auto cell = cellForRowAtIndexPath(*selected_)) {
            cell->setSelected(false, false);
        }
    }
    selected_ = indexPath;
    if (!indexPath) {
        return;
    }
    if (auto cell = cellForRowAtIndexPath(*indexPath)) {
        cell->setSelected(true, animated);
    }
    if (position != TableViewScrollPosition::none) {
        scrollToRowAtIndexPath(*indexPath, position, animated);
    }
}

void TableView::deselectRowAtIndexPath(const IndexPath& indexPath, bool animated) {
    // Another row's selection is left alone; the cell at the path is unmarked in either case.
    if (selected_ == indexPath) {
        selected_.reset();
    }
    if (auto cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(false, animated);
    }
}

// ---- Editing

void TableView::setEditing(bool editing, bool animated) {
    Display::setNeedsDisplay();
    // Stored first, because configure applies it to cells that come into view later.
    editing_ = editing;
    for (const auto& [path, cell] : visible_) {
        cell->showDeleteConfirmation(false);
        cell->setEditingStyle(canEdit(path) ? TableViewCellEditingStyle::deleteStyle
                                            : TableViewCellEditingStyle::none);
        cell->setEditing(editing, animated);
    }
}

void TableView::hideDeleteConfirmations() {
    for (const auto& [path, cell] : visible_) {
        cell->showDeleteConfirmation(false);
    }
}

// Passes the request on without removing anything itself. The row stays until the data source
// changes its data and has the table delete or reload it.
void TableView::commitDeletion(TableViewCell& cell) {
    auto path = indexPathForCell(cell);
    auto source = dataSource();
    if (!path || !source) {
        return;
    }
    // Closed before the data source runs, which may send this very cell to the pool.
    cell.showDeleteConfirmation(false);
    source->commitEditingStyle(*this, TableViewCellEditingStyle::deleteStyle, *path);
}

// ---- Touches

TableViewCell* TableView::cellOf(const View* view) const {
    // Climbs from the touched view to the direct child of the table that contains it. If that is a
    // header or the section index, there is no cell.
    for (const View* v = view; v != nullptr && v != this; v = v->superview()) {
        if (v->superview() == this) {
            auto* cell = dynamic_cast<const TableViewCell*>(v);
            return const_cast<TableViewCell*>(cell);
        }
    }
    return nullptr;
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
    touched_.reset();
    touchTaken_ = false;
    // A touch that brings a moving table to rest is not a tap on a row.
    if (touches.empty() || touchStoppedScrolling()) {
        return;
    }
    const bool confirming = std::any_of(visible_.begin(), visible_.end(),
                                        [](const auto& e) { return e.second->showingDeleteConfirmation(); });
    // With a delete button open, the next touch just closes it. touchTaken_ stays set until the
    // next touch begins, so the same finger cannot open another by swiping.
    if (confirming && !editing_) {
        hideDeleteConfirmations();
        touchTaken_ = true;
        return;
    }
    TableViewCell* cell = cellOf(touches.front()->view());
    if (cell == nullptr || editing_) {
        return;
    }
    // Empty for a cell that is fading out after its row was deleted; such a cell is not
    // highlighted.
    touched_ = indexPathForCell(*cell);
    if (touched_) {
        cell->setHighlighted(true, false);
    }
}

void TableView::touchesEnded(const TouchSet&, const Event&) {
    // The delegate may release the table while handling the selection.
    auto keep = weak_from_this().lock();
    const auto path = touched_;
    // Copied and cleared up front, so that a reload or another touch started by the delegate meets
    // a finished state.
    touched_.reset();
    if (!path) {
        return;
    }
    auto cell = cellForRowAtIndexPath(*path);
    if (selected_ && selected_ != path) {
        if (auto old = cellForRowAtIndexPath(*selected_)) {
            old->setSelected(false, false);
        }
    }
    // Updated before the delegate is called, which lets the delegate deselect the row right away.
    // Tapping a selected row tells the delegate again.
    selected_ = path;
    if (cell) {
        cell->setHighlighted(false, false);
        cell->setSelected(true, false);
    }
    if (auto del = delegate()) {
        del->didSelectRowAtIndexPath(*this, *path);
    }
}

// The touch ends without a tap, so the highlight goes and the selection stays as it was.
void TableView::touchesCancelled(const TouchSet&, const Event&) {
    if (touched_) {
        if (auto cell = cellForRowAtIndexPath(*touched_)) {
            cell->setHighlighted(false, false);
        }
    }
    touched_.reset();
}

bool TableView::touchShouldBeginScrolling(const View* hit) const {
    // A drag along the index chooses sections through TableIndexView and must not be taken as a
    // scroll.
    return !(indexView_ && hit != nullptr && hit->isDescendantOfView(indexView_.get()));
}

// Decides whether a pan scrolls the table or is a swipe to delete. A translation of (-12, 5) is
// mainly leftward and counts as a swipe if the row can be edited; (-5, -12) or a move to the right
// scrolls.
bool TableView::panShouldScroll(Point translation) const {
    if (editing_ || touchTaken_ || std::abs(translation.x) <= std::abs(translation.y) || translation.x >= 0) {
        return true;
    }
    // The row is the one where the finger came down: a pan now at x = 200 that has moved by -30
    // began at 230.
    const Point start = panGestureRecognizer().locationInView(this) - translation;
    auto path = indexPathForRowAtPoint(start);
    auto source = dataSource();
    return !(path && source && source->canEditRowAtIndexPath(const_cast<TableView&>(*this), *path));
}

void TableView::nonScrollingPanEnded(const PanGestureRecognizer& pan, bool cancelled) {
    const Point translation = pan.translationInView(this);
    // A swipe to the left shorter than kSwipeDistance has no effect.
    if (cancelled || translation.x > -kSwipeDistance) {
        return;
    }
    const Point start = pan.locationInView(this) - translation;
    auto path = indexPathForRowAtPoint(start);
    if (!path || !canEdit(*path)) {
        return;
    }
    if (auto cell = cellForRowAtIndexPath(*path)) {
        // Closes a button open on another row first, so at most one shows after a swipe.
        hideDeleteConfirmations();
        cell->showDeleteConfirmation(true);
    }
}

void TableView::scrollToSectionIndex(int index) {
    auto source = dataSource();
    if (!source || index < 0 || index >= static_cast<int>(indexTitles_.size())) {
        return;
    }
    const int section =
        source->sectionForSectionIndexTitle(*this, indexTitles_[static_cast<std::size_t>(index)], index);
    if (section < 0 || section >= numberOfSections()) {
        return;
    }
    // A scroll still in progress would otherwise carry the table on past the section.
    stopScrolling();
    // Puts the section's top just under the top inset, within the scrollable range: a section at
    // 1000 with an inset of 64 gives 936, or 900 if that is the largest offset.
    const double y = std::clamp(rectForSection(section).minY() - contentInset().top, minimumContentOffset().y,
                                maximumContentOffset().y);
    setContentOffset({contentOffset().x, y});
}

} // namespace ui
