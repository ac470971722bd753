/*
 * Turns one touch at a time into highlighting and control events. touchesBegan adopts a touch if
 * beginTracking agrees, and the later handlers act only when that same touch is in their set.
 * Ending or cancelling clears the tracking state before the final event goes out. The touch is
 * held weakly, so one that has been destroyed does not block the next.
 */
#include "ui/Control.h"
#include "ui/Display.h"

#include "ui/Touch.h"

#include <algorithm>

namespace ui {

namespace {

// The touch that the control follows, when the set holds it.
std::shared_ptr<Touch> followed(const TouchSet& touches, const std::weak_ptr<Touch>& current) {
    const auto held = current.lock();
    if (held && std::find(touches.begin(), touches.end(), held) != touches.end()) {
        return held;
    }
    return nullptr;
}

} // namespace

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget(std::weak_ptr<const void> target, Action action, ControlEvents events) {
    actions_.add(std::move(target), std::move(action), static_cast<unsigned>(events));
}

void Control::addAction(Action action, ControlEvents events) {
    actions_.add(std::move(action), static_cast<unsigned>(events));
}

void Control::removeTarget(const void* target, ControlEvents events) {
    actions_.remove(target, static_cast<unsigned>(events));
}

void Control::sendActionsForControlEvents(ControlEvents events) { send(events); }

void Control::send(ControlEvents events) {
    // An action may drop the last outside reference to this control, so a strong one is held until
    // sending is done. This requires the control to be owned by a shared_ptr, which rules out
    // sending from a constructor.
    auto keep = shared_from_this();
    actions_.send(*this, static_cast<unsigned>(events));
}

void Control::setEnabled(bool enabled) {
    Display::setNeedsDisplay();
    enabled_ = enabled;
    if (!enabled) {
        highlighted_ = false;
    }
}

void Control::setHighlighted(bool highlighted) {
    Display::setNeedsDisplay();
    highlighted_ = highlighted;
}

void Control::setSelected(bool selected) {
    Display::setNeedsDisplay();
    selected_ = selected;
}

ControlState Control::state() const {
    // The bits combine: a control both highlighted and selected yields 1 | 4 = 5.
    unsigned state = 0;
    if (highlighted_) {
        state |= static_cast<unsigned>(ControlState::highlighted);
    }
    if (!enabled_) {
        state |= static_cast<unsigned>(ControlState::disabled);
    }
    if (selected_) {
        state |= static_cast<unsigned>(ControlState::selected);
    }
    return static_cast<ControlState>(state);
}

bool Control::beginTracking(const Touch&, const Event&) { return true; }
bool Control::continueTracking(const Touch&, const Event&) { return true; }
void Control::endTracking(const Touch&, const Event&) {}
void Control::cancelTracking(const Event&) {}

// For a control 100 points wide with its bounds at zero, x = 160 still counts as inside and x =
// 180 does not.
bool Control::isInsideForTracking(const Touch& touch) const {
    return bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(touch.locationInView(this));
}

void Control::touchesBegan(const TouchSet& touches, const Event& event) {
    // Further touches are ignored while the followed one is alive; only a disabled control hands
    // them to the base class.
    if (!enabled_ || touches.empty() || !touch_.expired()) {
        if (!enabled_) {
            View::touchesBegan(touches, event);
        }
        return;
    }
    const auto& touch = touches.front();
    if (!beginTracking(*touch, event)) {
        return;
    }
    // The state is set before touchDown is sent, so actions already see the control tracking.
    touch_ = touch;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    send(ControlEvents::touchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event& event) {
    const auto touch = followed(touches, touch_);
    if (!touch) {
        return;
    }
    const bool wasInside = touchInside_;
    touchInside_ = isInsideForTracking(*touch);
    setHighlighted(touchInside_);
    // A false answer ends only the tracking hooks. The touch stays followed, so highlighting, drag
    // events and the touch-up event continue.
    if (tracking_ && !continueTracking(*touch, event)) {
        tracking_ = false;
    }
    ControlEvents events = touchInside_ ? ControlEvents::touchDragInside : ControlEvents::touchDragOutside;
    if (wasInside != touchInside_) {
        events = events | (touchInside_ ? ControlEvents::touchDragEnter : ControlEvents::touchDragExit);
    }
    send(events);
}

void Control::touchesEnded(const TouchSet& touches, const Event& event) {
    const auto touch = followed(touches, touch_);
    if (!touch) {
        return;
    }
    touchInside_ = isInsideForTracking(*touch);
    setHighlighted(false);
    if (tracking_) {
        endTracking(*touch, event);
    }
    // finishTouch resets touchInside_, hence the copy. Resetting before sending lets an action
    // find the control free for a new touch.
    const bool inside = touchInside_;
    finishTouch();
    send(inside ? ControlEvents::touchUpInside : ControlEvents::touchUpOutside);
}

void Control::touchesCancelled(const TouchSet& touches, const Event& event) {
    if (!followed(touches, touch_)) {
        return;
    }
    setHighlighted(false);
    if (tracking_) {
        cancelTracking(event);
    }
    finishTouch();
    send(ControlEvents::touchCancel);
}

void Control::finishTouch() {
    touch_.reset();
    tracking_ = false;
    touchInside_ = false;
}

} // namespace ui
