/*
 * The base's layout runs first, and only then are the cover's frame and the labels' x replaced;
 * done the other way round, the base would put its own frames back.
 */
#include "screens/ORVSingleTableViewCell.h"

#include "ui/ImageView.h"
#include "ui/Label.h"

ORVSingleTableViewCell::ORVSingleTableViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {}

ORVSingleTableViewCell::~ORVSingleTableViewCell() = default;

void ORVSingleTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double side = contentView()->bounds().height();
    imageView()->setFrame({0, 0, side, side});
    for (const auto& label : {textLabel(), detailTextLabel()}) {
        if (label) {
            ui::Rect frame = label->frame();
            frame.origin.x = side + kLabelInset;
            label->setFrame(frame);
        }
    }
}
