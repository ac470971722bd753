#pragma once

// A collection view's item: a reusable view with a content view filling it (where subclasses put
// their views) and the highlighted and selected states that the collection view sets as it is
// touched and tapped; subclasses change their look in setHighlighted and setSelected, calling the
// base. Main thread only.

#include "ui/CollectionReusableView.h"

#include <memory>

namespace ui {

class CollectionViewCell : public CollectionReusableView {
  public:
    explicit CollectionViewCell(const Rect& frame = {});

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

    // Highlight and selection off.
    void prepareForReuse() override;

  private:
    std::shared_ptr<View> contentView_;
    bool highlighted_ = false;
    bool selected_ = false;
};

} // namespace ui
