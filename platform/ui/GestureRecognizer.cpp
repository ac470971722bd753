/*
 * Runs the state machine that gesture subclasses build on. Touches enter through deliver, which
 * updates the location and the touch count and then calls the touch hook for the phase while the
 * recognizer is watching. A hook reports progress through setState, which sends the actions and
 * notes a fresh recognition for takeRecognition to collect. Attaching, detaching and disabling all
 * return it to possible.
 */
#include "ui/GestureRecognizer.h"

#include "ui/View.h"

namespace ui {

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) {
        // Targets must hear of the cancellation before the reset, which sends no actions.
        if (state_ == GestureRecognizerState::began || state_ == GestureRecognizerState::changed) {
            setState(GestureRecognizerState::cancelled);
        }
        resetToPossible();
    }
}

Point GestureRecognizer::locationInView(const View* view) const {
    return view != nullptr ? view->convertPointFromView(location_, nullptr) : location_;
}

void GestureRecognizer::setState(GestureRecognizerState state) {
    using S = GestureRecognizerState;
    const S previous = state_;
    state_ = state;
    // Stays set through later state changes until takeRecognition reads it, so a recognition is
    // reported once.
    if (previous == S::possible && (state == S::began || state == S::ended)) {
        recognizedNow_ = true;
    }
    if (state == S::began || state == S::changed || state == S::ended || state == S::cancelled) {
        // An action may drop the last outside reference to this recognizer; this one keeps it
        // alive until the sending ends. It requires a recognizer owned by a shared_ptr.
        auto keep = shared_from_this();
        targets_.send(*this);
    }
}

void GestureRecognizer::touchesBegan(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesMoved(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesEnded(const TouchSet&, const Event&) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&) {}
void GestureRecognizer::reset() {}

void GestureRecognizer::attachToView(View* view) {
    view_ = view;
    resetToPossible();
}

void GestureRecognizer::detachFromView() {
    view_ = nullptr;
    resetToPossible();
}

bool GestureRecognizer::isWatching() const {
    using S = GestureRecognizerState;
    return view_ != nullptr && enabled_ &&
           (state_ == S::possible || state_ == S::began || state_ == S::changed);
}

void GestureRecognizer::deliver(TouchPhase phase, const TouchSet& touches, const Event& event) {
    if (touches.empty()) {
        return;
    }
    Point sum;
    for (const auto& t : touches) {
        sum = sum + t->locationInView(nullptr);
    }
    // The mean of the touches in this delivery alone: (10, 20) and (30, 40) give (20, 30).
    location_ = {sum.x / static_cast<double>(touches.size()), sum.y / static_cast<double>(touches.size())};
    switch (phase) {
    case TouchPhase::began:
        activeTouches_ += touches.size();
        if (isWatching()) {
            touchesBegan(touches, event);
        }
        break;
    case TouchPhase::moved:
    case TouchPhase::stationary:
        if (isWatching()) {
            touchesMoved(touches, event);
        }
        break;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
        // A reset in mid-touch sets the count to 0, so a later end would wrap the unsigned value
        // without this cap.
        activeTouches_ -= std::min(activeTouches_, touches.size());
        if (isWatching()) {
            if (phase == TouchPhase::ended) {
                touchesEnded(touches, event);
            } else {
                touchesCancelled(touches, event);
            }
        }
        break;
    }
}

void GestureRecognizer::resetToPossible() {
    state_ = GestureRecognizerState::possible;
    activeTouches_ = 0;
    reset();
}

bool GestureRecognizer::takeRecognition() {
    const bool recognized = recognizedNow_;
    recognizedNow_ = false;
    return recognized;
}

} // namespace ui
