/*
 * Supplies the do-nothing layout defaults and forwards an invalidation to the collection view;
 * without one, the call has no effect.
 */
#include "ui/CollectionViewLayout.h"

#include "ui/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace ui {

void CollectionViewLayout::prepareLayout() {}

bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect&) const { return false; }

void CollectionViewLayout::invalidateLayout() {
    if (collectionView_ != nullptr) {
        collectionView_->layoutInvalidated();
    }
}

} // namespace ui
