/*
 * Turns the touches of one tracked finger into a drag's states, translation and velocity. Each
 * touch callback first finds the tracked touch, then records a sample, and only then sets the
 * state, so whoever hears of the state reads current values. reset drops the touch and the samples
 * for the next drag.
 */
#include "ui/PanGestureRecognizer.h"

#include <cmath>

namespace ui {

Point PanGestureRecognizer::translationInView(const View*) const { return current_ - start_; }

// Moves the starting point instead of storing an offset: with the finger at x = 50, setting zero
// makes start_ 50, and a move to 58 then reads as 8.
void PanGestureRecognizer::setTranslation(Point translation, const View*) { start_ = current_ - translation; }

Point PanGestureRecognizer::velocityInView(const View*) const {
    if (samples_.size() < 2) {
        return {};
    }
    const Sample& last = samples_.back();
    const Sample* first = &last;
    // Finds the oldest sample in the window. With samples at 0.00, 0.12 and 0.16 the limit is
    // 0.06, so 0.12 is taken; 8 points since then give 200 points per second.
    for (const auto& s : samples_) {
        if (s.time >= last.time - kVelocityWindow) {
            first = &s;
            break;
        }
    }
    const double dt = last.time - first->time;
    // Only the last sample lies in the window, so there is no time to divide by.
    if (dt <= 0) {
        return {};
    }
    return {(last.location.x - first->location.x) / dt, (last.location.y - first->location.y) / dt};
}

const Touch* PanGestureRecognizer::trackedIn(const TouchSet& touches) const {
    auto tracked = touch_.lock();
    for (const auto& t : touches) {
        if (t == tracked) {
            return t.get();
        }
    }
    return nullptr;
}

void PanGestureRecognizer::addSample(const Touch& touch) {
    const Point p = touch.locationInView(nullptr);
    // Samples with equal times are merged, which keeps the times distinct.
    if (!samples_.empty() && samples_.back().time == touch.timestamp()) {
        samples_.back().location = p;
    } else {
        samples_.push_back({touch.timestamp(), p});
    }
    // Two samples stay however old they are.
    while (samples_.size() > 2 && samples_.front().time < touch.timestamp() - 2 * kVelocityWindow) {
        samples_.pop_front();
    }
    current_ = p;
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event&) {
    if (!touch_.expired()) {
        return; // one finger drives the pan; later fingers are ignored
    }
    touch_ = touches.front();
    start_ = touches.front()->locationInView(nullptr);
    samples_.clear();
    addSample(*touches.front());
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&) {
    const Touch* touch = trackedIn(touches);
    if (touch == nullptr) {
        return;
    }
    addSample(*touch);
    using S = GestureRecognizerState;
    if (state() == S::possible) {
        const Point moved = current_ - start_;
        // A move of 6 across and 8 down is exactly 10 and begins the drag.
        if (std::hypot(moved.x, moved.y) >= kHysteresis) {
            setState(S::began);
        }
    } else {
        setState(S::changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event&) {
    const Touch* touch = trackedIn(touches);
    if (touch == nullptr) {
        return;
    }
    addSample(*touch);
    using S = GestureRecognizerState;
    setState(state() == S::possible ? S::failed : S::ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event&) {
    if (trackedIn(touches) == nullptr) {
        return;
    }
    using S = GestureRecognizerState;
    setState(state() == S::possible ? S::failed : S::cancelled);
}

void PanGestureRecognizer::reset() {
    touch_.reset();
    samples_.clear();
}

} // namespace ui
