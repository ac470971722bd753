#pragma once

// A collection view's layout: where each element (cell or supplementary view of a kind) lies in
// the content, and the content's size. The collection view calls prepareLayout after every
// reload, invalidation and (when shouldInvalidateLayoutForBoundsChange answers true) bounds
// change, then asks for the elements that meet its visible bounds. Held by its collection view
// (which it points back to). Main thread only.

#include "ui/Geometry.h"
#include "ui/IndexPath.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {

class CollectionView;

// The kinds of supplementary views the flow layout places.
inline constexpr std::string_view CollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr std::string_view CollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

enum class CollectionElementCategory { cell, supplementaryView };

struct CollectionViewLayoutAttributes {
    CollectionElementCategory category = CollectionElementCategory::cell;
    std::string kind; // for supplementary views
    IndexPath indexPath;
    Rect frame;
};

class CollectionViewLayout {
  public:
    CollectionViewLayout() = default;
    virtual ~CollectionViewLayout() = default;
    CollectionViewLayout(const CollectionViewLayout&) = delete;
    CollectionViewLayout& operator=(const CollectionViewLayout&) = delete;

    // The collection view that shows the layout, or nullptr.
    CollectionView* collectionView() const { return collectionView_; }

    // Computes the elements from the collection view's numbers; nothing by default.
    virtual void prepareLayout();
    virtual Size collectionViewContentSize() const = 0;
    virtual std::vector<CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const Rect& rect) const = 0;
    // False by default.
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;
    // Asks the collection view for a new layout pass.
    void invalidateLayout();

  private:
    friend class CollectionView;
    CollectionView* collectionView_ = nullptr;
};

} // namespace ui
