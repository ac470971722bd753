/*
 * Places the sections from top to bottom in one pass over the collection view's counts, and keeps
 * the result as a flat list of frames plus a content size. Each setter stores its value and
 * invalidates the layout, so the list reflects it once prepareLayout has run again. Rectangle
 * queries only read the list and depend on its vertical order.
 */
#include "ui/CollectionViewFlowLayout.h"

#include "ui/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace ui {

void CollectionViewFlowLayout::setItemSize(Size size) {
    itemSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setScrollDirection(CollectionViewScrollDirection direction) {
    direction_ = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset) {
    sectionInset_ = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing) {
    lineSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing) {
    interitemSpacing_ = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(Size size) {
    headerSize_ = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(Size size) {
    footerSize_ = size;
    invalidateLayout();
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect&) const { return true; }

void CollectionViewFlowLayout::prepareLayout() {
    elements_.clear();
    const CollectionView* view = collectionView();
    if (view == nullptr) {
        contentSize_ = {};
        return;
    }
    const double width = view->bounds().width();
    const double available = std::max(0.0, width - sectionInset_.left - sectionInset_.right);
    const double w = itemSize_.width, h = itemSize_.height;
    // n items need n widths and n - 1 gaps, so one spacing is added to the available width before
    // dividing: 320 available with items 90 wide and spacing 10 gives floor(330 / 100) = 3. The
    // result is at least 1, even for an item wider than the row, because the row loop advances by
    // it.
    const int perRow = w > 0 ? std::max(1, static_cast<int>(std::floor((available + interitemSpacing_) /
                                                                       (w + interitemSpacing_))))
                             : 1;
    double y = 0;
    for (int s = 0; s < view->numberOfSections(); ++s) {
        const std::string header(CollectionElementKindSectionHeader),
            footer(CollectionElementKindSectionFooter);
        if (headerSize_.height > 0) {
            elements_.push_back({CollectionElementCategory::supplementaryView,
                                 header,
                                 {s, 0},
                                 {0, y, width, headerSize_.height}});
            y += headerSize_.height;
        }
        y += sectionInset_.top;
        const int items = view->numberOfItemsInSection(s);
        for (int first = 0; first < items; first += perRow) {
            const int inRow = std::min(perRow, items - first);
            double x = sectionInset_.left, step = w + interitemSpacing_;
            // With those numbers the step is 90 + (320 - 270) / 2 = 115, so the third item ends at
            // 230 + 90 = 320, flush with the right inset.
            if (inRow == perRow && perRow > 1) {
                step = w + (available - perRow * w) / (perRow - 1);
            } else if (inRow == perRow) {
                // An item wider than the available width gets a negative offset here and overhangs
                // both insets equally.
                x = sectionInset_.left + (available - w) / 2;
            }
            for (int i = 0; i < inRow; ++i) {
                elements_.push_back(
                    {CollectionElementCategory::cell, {}, {s, first + i}, {x + i * step, y, w, h}});
            }
            y += h;
            // Spacing goes only between rows; the last one is followed directly by the bottom
            // inset.
            if (first + perRow < items) {
                y += lineSpacing_;
            }
        }
        y += sectionInset_.bottom;
        if (footerSize_.height > 0) {
            elements_.push_back({CollectionElementCategory::supplementaryView,
                                 footer,
                                 {s, 0},
                                 {0, y, width, footerSize_.height}});
            y += footerSize_.height;
        }
    }
    contentSize_ = {width, y};
}

std::vector<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect) const {
    std::vector<CollectionViewLayoutAttributes> found;
    // Elements lie in rows from the top: the first that may meet the rectangle is found by its bottom.
    auto it = std::lower_bound(
        elements_.begin(), elements_.end(), rect.minY(),
        [](const CollectionViewLayoutAttributes& a, double y) { return a.frame.maxY() <= y; });
    // Items of a row share their top, so the walk can stop at the first element starting at or
    // below the rectangle's bottom. The intersection test then drops items lying beside the
    // rectangle.
    for (; it != elements_.end() && it->frame.minY() < rect.maxY(); ++it) {
        if (it->frame.intersects(rect)) {
            found.push_back(*it);
        }
    }
    return found;
}

} // namespace ui
