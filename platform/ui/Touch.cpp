/*
 * Records where a touch is and was in window coordinates, converting to a view's own only when
 * asked. The view and window are held weakly, so a touch does not keep them alive.
 */
#include "ui/Touch.h"

#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

Touch::Touch(Point locationInWindow, double timestamp)
    : location_(locationInWindow), previous_(locationInWindow), timestamp_(timestamp) {}

View* Touch::view() const { return view_.lock().get(); }

Window* Touch::window() const { return static_cast<Window*>(window_.lock().get()); }

Point Touch::locationInView(const View* view) const {
    return view != nullptr ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
    return view != nullptr ? view->convertPointFromView(previous_, nullptr) : previous_;
}

void Touch::update(TouchPhase phase, Point locationInWindow, double timestamp) {
    // Saved first, before the next line overwrites it.
    previous_ = location_;
    location_ = locationInWindow;
    phase_ = phase;
    timestamp_ = timestamp;
}

} // namespace ui
