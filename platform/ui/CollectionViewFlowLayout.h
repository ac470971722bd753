#pragma once

// The flow layout, vertical: each section's items in rows of the item size between the section's
// left and right insets, rows kept minimumLineSpacing apart. A full row spreads its spare width
// evenly into the gaps between its items (one item alone in a full row is centred); a row that is
// not full keeps minimumInteritemSpacing between its items from the left inset. A section starts
// with its header (full width, headerReferenceSize high; none at zero), then the top inset, the
// rows, the bottom inset and its footer (likewise; the data source is not asked for a view that
// has no size). The layout is recomputed at every bounds change. Main thread only.

#include "ui/CollectionViewLayout.h"

namespace ui {

enum class CollectionViewScrollDirection { vertical = 0, horizontal = 1 };

class CollectionViewFlowLayout : public CollectionViewLayout {
  public:
    Size itemSize() const { return itemSize_; }
    void setItemSize(Size size);
    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection direction);
    const EdgeInsets& sectionInset() const { return sectionInset_; }
    void setSectionInset(const EdgeInsets& inset);
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double spacing);
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double spacing);
    Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(Size size);
    Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(Size size);

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<CollectionViewLayoutAttributes>
    layoutAttributesForElementsInRect(const Rect& rect) const override;
    // True for every change, scrolling included.
    bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const override;

  private:
    Size itemSize_{50, 50};
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::vertical;
    EdgeInsets sectionInset_;
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    Size headerSize_;
    Size footerSize_;

    Size contentSize_;
    std::vector<CollectionViewLayoutAttributes> elements_; // in content order, top to bottom
};

} // namespace ui
