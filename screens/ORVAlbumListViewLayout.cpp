/*
 * Sets the flow's measures once; 320 - 24 - 280 leaves 16 points between two columns.
 */
#include "screens/ORVAlbumListViewLayout.h"

ORVAlbumListViewLayout::ORVAlbumListViewLayout() {
    setItemSize(kItemSize);
    setScrollDirection(ui::CollectionViewScrollDirection::vertical);
    setSectionInset({20, 12, 20, 12});
    setMinimumLineSpacing(kLineSpacing);
    setFooterReferenceSize(kFooterSize);
}
