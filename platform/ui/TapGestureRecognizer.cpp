/*
 * Recognizes a tap by distance alone: the first touch stores its point, and later moves and the
 * lift are measured against it.
 */
#include "ui/TapGestureRecognizer.h"

#include <cmath>

namespace ui {

bool TapGestureRecognizer::movedTooFar(const TouchSet& touches) const {
    for (const auto& t : touches) {
        const Point d = t->locationInView(nullptr) - start_;
        // The straight-line distance counts: (6, 8) gives exactly 10 and passes, (8, 8) gives
        // about 11.3 and fails.
        if (std::hypot(d.x, d.y) > kAllowableMovement) {
            return true;
        }
    }
    return false;
}

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    // tracking_ stays set until reset(), so a finger landing later fails too.
    if (tracking_ || touches.size() > 1) {
        setState(GestureRecognizerState::failed);
        return;
    }
    tracking_ = true;
    start_ = touches.front()->locationInView(nullptr);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    if (movedTooFar(touches)) {
        setState(GestureRecognizerState::failed);
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
    setState(movedTooFar(touches) ? GestureRecognizerState::failed : GestureRecognizerState::ended);
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {
    setState(GestureRecognizerState::failed);
}

} // namespace ui
