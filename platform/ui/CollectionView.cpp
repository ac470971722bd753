/*
 * Keeps the views in shown_ in step with the visible bounds. Each tile() asks the layout which
 * elements are visible, pools the views that have left and asks the data source for the missing
 * ones; the source in turn takes them from the pool or the registered factories through the
 * dequeue methods. reloadData discards what is shown, caches the item counts and tiles afresh, and
 * the first layout pass triggers it if nobody has. Selection is held as an index path, so it
 * outlasts the cell that showed it.
 */
#include "ui/CollectionView.h"
#include "ui/Display.h"

#include "ui/Touch.h"

#include <algorithm>

namespace ui {

int CollectionViewDataSource::numberOfSectionsInCollectionView(CollectionView&) { return 1; }

std::shared_ptr<CollectionReusableView>
CollectionViewDataSource::viewForSupplementaryElementOfKind(CollectionView&, const std::string&,
                                                            const IndexPath&) {
    return nullptr;
}

void CollectionViewDelegate::didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}

namespace {

// Cells use an empty kind: identifier "photo" is kept under "/photo", while a view of kind
// "footer" with the same identifier goes under "footer/photo".
std::string poolKey(std::string_view kind, const std::string& identifier) {
    return std::string(kind) + "/" + identifier;
}

} // namespace

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame) {
    setBackgroundColor(Color::blackColor());
    setAlwaysBounceVertical(true);
    setCollectionViewLayout(std::move(layout));
}

CollectionView::~CollectionView() {
    // The layout holds a plain pointer back to this view and may be shared, so it can outlive the
    // view and must not keep the pointer.
    if (layout_) {
        layout_->collectionView_ = nullptr;
    }
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    Display::setNeedsDisplay();
    // The old layout is let go before the new one is attached, so passing the same layout again
    // still ends with its pointer set. A null layout is allowed; tile() then does nothing.
    if (layout_) {
        layout_->collectionView_ = nullptr;
    }
    layout_ = std::move(layout);
    if (layout_) {
        layout_->collectionView_ = this;
    }
    layoutInvalidated();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource) {
    Display::setNeedsDisplay();
    dataSource_ = std::move(dataSource);
    setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate) {
    Display::setNeedsDisplay();
    delegate_ = delegate;
    // The base class keeps its own weak reference to the same object, so scrolling callbacks and
    // selection reach one delegate.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate.lock()));
}

void CollectionView::registerClass(CellFactory factory, const std::string& identifier) {
    cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerClassForSupplementaryViewOfKind(ViewFactory factory, std::string_view kind,
                                                             const std::string& identifier) {
    viewFactories_[poolKey(kind, identifier)] = std::move(factory);
}

std::shared_ptr<CollectionViewCell>
CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier, const IndexPath&) {
    const std::string key = poolKey("", identifier);
    auto& waiting = pool_[key];
    if (!waiting.empty()) {
        auto view = std::move(waiting.back());
        waiting.pop_back();
        // Called for recycled views only; one fresh from a factory goes out as it was made.
        view->prepareForReuse();
        // The cast relies on this list holding nothing but cells, so supplementary views must not
        // be registered under an empty kind.
        return std::static_pointer_cast<CollectionViewCell>(view);
    }
    auto it = cellFactories_.find(identifier);
    // An identifier that was never registered gives nullptr. If the data source passes that on,
    // tile() leaves the element out and asks again on its next run.
    if (it == cellFactories_.end()) {
        return nullptr;
    }
    auto cell = it->second();
    if (cell) {
        // Stamped once, when the view is made. The pool key stays with the view and tells enqueue
        // which list to return it to.
        cell->reuseIdentifier_ = identifier;
        cell->poolKey_ = key;
    }
    return cell;
}

std::shared_ptr<CollectionReusableView>
CollectionView::dequeueReusableSupplementaryViewOfKind(std::string_view kind, const std::string& identifier,
                                                       const IndexPath&) {
    const std::string key = poolKey(kind, identifier);
    auto& waiting = pool_[key];
    if (!waiting.empty()) {
        auto view = std::move(waiting.back());
        waiting.pop_back();
        view->prepareForReuse();
        return view;
    }
    auto it = viewFactories_.find(key);
    if (it == viewFactories_.end()) {
        return nullptr;
    }
    auto view = it->second();
    if (view) {
        view->reuseIdentifier_ = identifier;
        view->poolKey_ = key;
    }
    return view;
}

void CollectionView::enqueue(const std::shared_ptr<CollectionReusableView>& view) {
    view->removeFromSuperview();
    pool_[view->poolKey_].push_back(view);
}

// ---- Data and layout

void CollectionView::reloadData() {
    // The data source's code runs below and could release this view; the reference keeps it alive
    // until the end.
    auto keep = weak_from_this().lock();
    loaded_ = true;
    // Tells a tile() further up the call stack that its attributes and views are out of date.
    ++generation_;
    // Walks a copy, so the loop stays valid even if detaching a view leads to a change in shown_.
    for (const auto& [key, view] : std::map(shown_)) {
        enqueue(view);
    }
    shown_.clear();
    // Index paths may name other items after a reload, so neither selection nor touch carries
    // over.
    selected_.reset();
    touched_.reset();
    items_.clear();
    if (auto source = dataSource()) {
        // Negative counts are taken as 0. The counts are cached before tile() runs, so a layout
        // that asks for them while preparing gets the new ones.
        const int sections = std::max(0, source->numberOfSectionsInCollectionView(*this));
        for (int s = 0; s < sections; ++s) {
            items_.push_back(std::max(0, source->numberOfItemsInSection(*this, s)));
        }
    }
    layoutValid_ = false;
    tile();
}

int CollectionView::numberOfItemsInSection(int section) const {
    // Answers from the counts of the last reload without asking the data source; a section out of
    // range has 0 items.
    return section >= 0 && section < numberOfSections() ? items_[static_cast<std::size_t>(section)] : 0;
}

void CollectionView::layoutInvalidated() {
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::prepareLayout() {
    if (!layout_) {
        return;
    }
    layout_->prepareLayout();
    // Flag and bounds are set before the content size. Should that call lead back into tile(), the
    // layout already counts as valid and is not prepared again.
    layoutValid_ = true;
    laidOutBounds_ = bounds();
    setContentSize(layout_->collectionViewContentSize());
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!loaded_) {
        reloadData();
        // reloadData has tiled already.
        return;
    }
    tile();
}

void CollectionView::contentOffsetDidChange() { tile(); }

void CollectionView::tile() {
    if (!loaded_ || !layout_) {
        return;
    }
    auto keep = weak_from_this().lock();
    const Rect visible = bounds();
    // The layout is asked about new bounds only while it is still valid. If it declines,
    // laidOutBounds_ stays as it was, so the next comparison is again with the bounds of the last
    // preparation, not of the last tile().
    if (!layoutValid_ ||
        (visible != laidOutBounds_ && layout_->shouldInvalidateLayoutForBoundsChange(visible))) {
        prepareLayout();
    }
    const auto attributes = layout_->layoutAttributesForElementsInRect(visible);
    std::set<Key> wanted;
    for (const auto& a : attributes) {
        wanted.insert({a.category, a.kind, a.indexPath});
    }
    // Leaving views are pooled before new ones are requested, so a cell that scrolls out at one
    // end can serve an item coming in at the other within the same pass.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (wanted.count(it->first) == 0) {
            // A touch on a cell that has left is forgotten, so lifting the finger selects nothing.
            if (it->first.category == CollectionElementCategory::cell && touched_ == it->first.indexPath) {
                touched_.reset();
            }
            enqueue(it->second);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    std::size_t below = 0; // element views lie under the other subviews (a refresh control)
    for (const auto& [key, view] : shown_) {
        (void)key;
        (void)view;
        ++below;
    }
    // below is now the first subview index above the element views: with 6 shown, new ones go in
    // at 6, 7 and so on. Views already shown just get their frame.
    for (const auto& a : attributes) {
        const Key key{a.category, a.kind, a.indexPath};
        auto it = shown_.find(key);
        if (it != shown_.end()) {
            it->second->setFrame(a.frame);
            continue;
        }
        // Asking for a view runs the data source's code, which may call reloadData. The attributes
        // here would then describe the old data.
        const unsigned generation = generation_;
        auto view = viewFor(a);
        if (generation != generation_) {
            return; // the data source reloaded while it was asked: the reload has shown the elements
        }
        // A view that is already a subview here is in use, so it is not entered under a second
        // key.
        if (!view || view->superview() == this) {
            continue;
        }
        shown_[key] = view;
        view->setFrame(a.frame);
        if (a.category == CollectionElementCategory::cell) {
            auto& cell = static_cast<CollectionViewCell&>(*view);
            // A recycled cell may still carry the selection of its former item, so the state is
            // matched both ways, and set only when it differs.
            if (cell.isSelected() != (selected_ == a.indexPath)) {
                cell.setSelected(selected_ == a.indexPath);
            }
        }
        insertSubview(view, below++);
    }
}

std::shared_ptr<CollectionReusableView> CollectionView::viewFor(const CollectionViewLayoutAttributes& a) {
    auto source = dataSource();
    if (!source) {
        return nullptr;
    }
    if (a.category == CollectionElementCategory::cell) {
        return source->cellForItemAtIndexPath(*this, a.indexPath);
    }
    return source->viewForSupplementaryElementOfKind(*this, a.kind, a.indexPath);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    for (const auto& [key, view] : shown_) {
        if (key.category == CollectionElementCategory::cell) {
            cells.push_back(std::static_pointer_cast<CollectionViewCell>(view));
        }
    }
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    for (const auto& [key, view] : shown_) {
        if (key.category == CollectionElementCategory::cell) {
            paths.push_back(key.indexPath);
        }
    }
    return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const {
    // Cells are looked up with an empty kind, so a layout must leave the kind of its cell
    // attributes empty for them to be found.
    auto it = shown_.find({CollectionElementCategory::cell, {}, indexPath});
    return it != shown_.end() ? std::static_pointer_cast<CollectionViewCell>(it->second) : nullptr;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (const auto& [key, view] : shown_) {
        if (view.get() == &cell && key.category == CollectionElementCategory::cell) {
            return key.indexPath;
        }
    }
    return std::nullopt;
}

std::shared_ptr<CollectionReusableView>
CollectionView::supplementaryViewOfKind(std::string_view kind, const IndexPath& indexPath) const {
    auto it = shown_.find({CollectionElementCategory::supplementaryView, std::string(kind), indexPath});
    return it != shown_.end() ? it->second : nullptr;
}

// ---- Selection and touches

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& indexPath) {
    // Selecting the selected item again does not deselect its cell first. Passing no path just
    // clears the selection.
    if (selected_ && selected_ != indexPath) {
        if (auto old = cellForItemAtIndexPath(*selected_)) {
            old->setSelected(false);
        }
    }
    // Kept even if the cell is not on show; tile() marks the cell when it appears.
    selected_ = indexPath;
    if (indexPath) {
        if (auto cell = cellForItemAtIndexPath(*indexPath)) {
            cell->setSelected(true);
        }
    }
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath) {
    if (selected_ == indexPath) {
        selected_.reset();
    }
    if (auto cell = cellForItemAtIndexPath(indexPath)) {
        cell->setSelected(false);
    }
}

CollectionViewCell* CollectionView::cellOf(const View* view) const {
    for (const View* v = view; v != nullptr && v != this; v = v->superview()) {
        // Climbs from the touched view to the direct child of this one, so a touch on a label deep
        // inside a cell finds the cell. The cast gives null if that child is something else, such
        // as a footer.
        if (v->superview() == this) {
            return const_cast<CollectionViewCell*>(dynamic_cast<const CollectionViewCell*>(v));
        }
    }
    return nullptr;
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&) {
    touched_.reset();
    // A touch that halts scrolling does only that and selects nothing.
    if (touches.empty() || touchStoppedScrolling()) {
        return;
    }
    if (CollectionViewCell* cell = cellOf(touches.front()->view())) {
        // The path is remembered rather than the cell, which may be recycled for another item
        // before the touch ends.
        touched_ = indexPathForCell(*cell);
        if (touched_) {
            cell->setHighlighted(true);
        }
    }
}

void CollectionView::touchesEnded(const TouchSet&, const Event&) {
    auto keep = weak_from_this().lock();
    // Copied and cleared before other code runs, so a reload from the delegate cannot change the
    // path in use here and finds no touch pending.
    const auto path = touched_;
    touched_.reset();
    if (!path) {
        return;
    }
    if (auto cell = cellForItemAtIndexPath(*path)) {
        cell->setHighlighted(false);
    }
    // Selected before the delegate hears of it, so the delegate can deselect the item at once.
    selectItemAtIndexPath(path);
    if (auto del = delegate()) {
        del->didSelectItemAtIndexPath(*this, *path);
    }
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&) {
    // Takes back the highlight but leaves the selection as it was and tells the delegate nothing.
    if (touched_) {
        if (auto cell = cellForItemAtIndexPath(*touched_)) {
            cell->setHighlighted(false);
        }
    }
    touched_.reset();
}

} // namespace ui
