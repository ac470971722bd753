#pragma once

// A row of the side menu: a dark cell, clipped to its bounds, with its text in a light shadowed
// Helvetica and three one-point rules across it (two at the top, one at the bottom); selected it
// shows a darker background. An icon, when the row has one, sits centred in a 50-point column at
// the left and the text begins beside it; without one the text begins 10 points in. The rows are
// the table's default 44 points high. Main thread only.

#include "ui/TableViewCell.h"

#include <string>

class LMMenuCell : public ui::TableViewCell {
  public:
    // The identifier the menu reuses its cells under.
    static constexpr const char* kReuseIdentifier = "LMMenuCell";

    LMMenuCell(ui::TableViewCellStyle style, std::string reuseIdentifier);

    void layoutSubviews() override;
};
