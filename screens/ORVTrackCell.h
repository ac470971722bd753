#pragma once

// The mixtape screen's row for one track: its number and title at the left and its duration at
// the right, both in bold 13-point text with a one-point shadow, on a repeating background
// pattern. While the row is highlighted or selected the content view shows the pushed pattern
// and both texts are white with a dark shadow; once that turns off they read 90,90,90 with a white
// shadow. Each layout sizes the duration label to its text and gives the title the rest; while the
// table edits, the title moves 5 points further right and the duration fades out (over 0.2
// seconds, animated or not). The screen sets both texts. The two patterns are made once and shared
// by every cell. Main thread only.

#include "ui/Label.h"
#include "ui/TableViewCell.h"

#include <memory>
#include <string>

class ORVTrackCell : public ui::TableViewCell {
    struct Key {
        explicit Key() = default;
    };

  public:
    static constexpr double kFontSize = 13;
    static constexpr double kDurationFadeDuration = 0.2;

    static std::shared_ptr<ORVTrackCell> create(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ORVTrackCell(Key, ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~ORVTrackCell() override;

    // The patterns of every track cell: "track-cell-background.png" and its pushed twin.
    static const ui::Color& normalPattern();
    static const ui::Color& pushedPattern();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }

    void setEditing(bool editing, bool animated) override;
    void setSelected(bool selected, bool animated) override;
    void setHighlighted(bool highlighted, bool animated) override;
    // A cell handed out again while it showed its pushed look shows the normal one.
    void prepareForReuse() override;
    void layoutSubviews() override;

  private:
    void showPushedLook(bool pushed);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
};
