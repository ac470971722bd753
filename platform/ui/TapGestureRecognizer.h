#pragma once

// A single tap of one finger: recognized when the finger lifts no further than
// kAllowableMovement points from where it touched down; moving further, a second finger or a
// cancelled touch fails it. Main thread only.

#include "ui/GestureRecognizer.h"

namespace ui {

class TapGestureRecognizer : public GestureRecognizer {
  public:
    static constexpr double kAllowableMovement = 10;

  protected:
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;
    void reset() override { tracking_ = false; }

  private:
    bool movedTooFar(const TouchSet& touches) const;

    bool tracking_ = false;
    Point start_;
};

} // namespace ui
