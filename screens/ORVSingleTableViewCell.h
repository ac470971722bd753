#pragma once

// A row of the Singles screen: a subtitle cell whose cover is a square as high as the row, at its
// left edge, with the title and the artist name starting 10 points to the cover's right, whatever
// the image's own size. Main thread only.

#include "ui/TableViewCell.h"

class ORVSingleTableViewCell : public ui::TableViewCell {
  public:
    static constexpr double kLabelInset = 10;

    ORVSingleTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~ORVSingleTableViewCell() override;

    // After the base's layout: the cover at (0, 0, h, h) for the content view's height h, both
    // labels moved to x = h + kLabelInset, keeping the rest of their frames.
    void layoutSubviews() override;
};
