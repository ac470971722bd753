/*
 * Adds a progress bar to a subtitle cell once, at construction, and places both labels and the bar
 * by hand on each layout pass.
 */
#include "library/ORVDownloadTableViewCell.h"

#include "ui/Label.h"
#include "ui/ProgressView.h"

ORVDownloadTableViewCell::ORVDownloadTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)),
      progressView_(std::make_shared<ui::ProgressView>(ui::ProgressViewStyle::defaultStyle)) {
    // The width of 20 is provisional: layoutSubviews replaces it but keeps the height that
    // sizeToFit gives here.
    progressView_->setFrame({0, 0, 20, 0});
    progressView_->sizeToFit();
    contentView()->addSubview(progressView_);
}

ORVDownloadTableViewCell::~ORVDownloadTableViewCell() = default;

void ORVDownloadTableViewCell::layoutSubviews() {
    // The base layout runs first, so the frames set below win.
    ui::TableViewCell::layoutSubviews();
    const ui::Rect content = contentView()->bounds();
    const double x = content.origin.x + 5;
    const double width = content.size.width - 10;
    textLabel()->setFrame({x, 5, width, 22});
    if (detailTextLabel()) {
        detailTextLabel()->setFrame({x, 27, width, 18});
    }
    progressView_->setFrame({x, 50, width, progressView_->frame().size.height});
}
