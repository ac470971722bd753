#pragma once

// The table a search display controller shows its results in: the platform's table view.

#include "ui/TableView.h"

namespace ui {

using SearchResultsTableView = TableView;

} // namespace ui
