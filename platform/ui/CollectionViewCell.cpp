/*
 * Builds a cell around a clear content view that resizes with it, and keeps two state flags whose
 * setters ask for a redraw.
 */
#include "ui/CollectionViewCell.h"
#include "ui/Display.h"

namespace ui {

CollectionViewCell::CollectionViewCell(const Rect& frame)
    : CollectionReusableView(frame), contentView_(std::make_shared<View>(Rect{{0, 0}, frame.size})) {
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setAutoresizingMask(AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    Display::setNeedsDisplay();
    highlighted_ = highlighted;
}

void CollectionViewCell::setSelected(bool selected) {
    Display::setNeedsDisplay();
    selected_ = selected;
}

void CollectionViewCell::prepareForReuse() {
    CollectionReusableView::prepareForReuse();
    // The virtual setters run only for a flag that is on, so a subclass's look is undone without
    // needless redraws.
    if (highlighted_) {
        setHighlighted(false);
    }
    if (selected_) {
        setSelected(false);
    }
}

} // namespace ui
