#pragma once

// The layout of the mixtape grids: a vertical flow of 140 x 186 tiles with 12-point side insets
// and 20 points above the first row and below the last, rows 25 points apart, and a 320 x 40
// footer after the section (the grid sets it to zero once its list has ended). On a 320-point
// grid that is two columns at x 12 and 168. Recomputed at every bounds change, scrolling
// included. Main thread only.

#include "ui/CollectionViewFlowLayout.h"

class ORVAlbumListViewLayout : public ui::CollectionViewFlowLayout {
  public:
    static constexpr ui::Size kItemSize{140, 186};
    static constexpr double kLineSpacing = 25;
    static constexpr ui::Size kFooterSize{320, 40};

    ORVAlbumListViewLayout();
};
