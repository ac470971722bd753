#pragma once

// An index path: a row (or a collection view's item) within a section, as tables and collection
// views name their rows. Ordered by section, then row. A plain value, usable on any thread.

#include <ostream>

namespace ui {

struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath indexPathForRow(int row, int section) { return {section, row}; }
    static IndexPath indexPathForItem(int item, int section) { return {section, item}; }
    // A collection view's name for the row.
    int item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const IndexPath& p) {
    return out << "[" << p.section << ", " << p.row << "]";
}

} // namespace ui
