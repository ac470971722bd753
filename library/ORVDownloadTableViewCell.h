#pragma once

// A row of the Downloads screen: a subtitle cell with the track's title, its mixtape's title and
// a progress bar under them, and the identifier of the track it shows, by which the screen routes
// progress to it. Main thread only.

#include "ui/TableViewCell.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ProgressView;
}

class ORVDownloadTableViewCell : public ui::TableViewCell {
  public:
    static constexpr const char* kReuseIdentifier = "ORVDownloadTableViewCell";

    ORVDownloadTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier);
    ~ORVDownloadTableViewCell() override;

    const std::shared_ptr<ui::ProgressView>& progressView() const { return progressView_; }
    std::int32_t trackIdentifier() const { return trackIdentifier_; }
    void setTrackIdentifier(std::int32_t identifier) { trackIdentifier_ = identifier; }

    // The title at (5, 5), 22 high, the detail at (5, 27), 18 high, the bar at (5, 50), all 10
    // points narrower than the content view.
    void layoutSubviews() override;

  private:
    std::shared_ptr<ui::ProgressView> progressView_;
    std::int32_t trackIdentifier_ = 0;
};
