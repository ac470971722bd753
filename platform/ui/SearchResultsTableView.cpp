/*
 * Gives the results table its frame and a white background.
 */
#include "ui/SearchResultsTableView.h"

namespace ui {

SearchResultsTableView::SearchResultsTableView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::whiteColor());
}

} // namespace ui
