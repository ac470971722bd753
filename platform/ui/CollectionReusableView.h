#pragma once

// A view that a collection view shows for one of its elements (a cell, a section footer) and
// reuses: the collection view makes it from the class registered under its reuse identifier and,
// once it has left the visible bounds, keeps it for the next request under that identifier,
// calling prepareForReuse before handing it out again. Main thread only.

#include "ui/View.h"

#include <string>

namespace ui {

class CollectionReusableView : public View {
  public:
    explicit CollectionReusableView(const Rect& frame = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Before the view is handed out again; nothing by default.
    virtual void prepareForReuse();

  private:
    friend class CollectionView;
    std::string reuseIdentifier_;
    std::string poolKey_; // the kind and identifier the collection view keeps it under
};

} // namespace ui
