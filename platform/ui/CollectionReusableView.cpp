/*
 * Gives reusable views their base, with a reuse hook that subclasses may override.
 */
#include "ui/CollectionReusableView.h"

namespace ui {

CollectionReusableView::CollectionReusableView(const Rect& frame) : View(frame) {}

void CollectionReusableView::prepareForReuse() {}

} // namespace ui
