#pragma once

// A control: a view that turns the touches it gets into control events (touch down, drags inside
// and outside, touch up inside or outside, touch cancel, value changed) and sends each event to
// the actions registered for it, in the order added (target-action: a target is held weakly and
// one that has died is skipped). It tracks one touch at a time: while the touch is down the
// control is highlighted as long as the touch is inside, which counts the bounds widened by
// kTrackingSlop points on every side. A disabled control takes no touches (they go on to its next
// responder). Subclasses follow the touch through the tracking hooks. Main thread only.

#include "ui/TargetAction.h"
#include "ui/View.h"

#include <functional>
#include <memory>

namespace ui {

class Touch;

// Control events (a bit set).
enum class ControlEvents : unsigned {
    none = 0,
    touchDown = 1u << 0,
    touchDownRepeat = 1u << 1,
    touchDragInside = 1u << 2,
    touchDragOutside = 1u << 3,
    touchDragEnter = 1u << 4,
    touchDragExit = 1u << 5,
    touchUpInside = 1u << 6,
    touchUpOutside = 1u << 7,
    touchCancel = 1u << 8,
    valueChanged = 1u << 12,
    // A text field's editing: it became first responder, the user changed its text, it stopped
    // being first responder, the return key was pressed.
    editingDidBegin = 1u << 16,
    editingChanged = 1u << 17,
    editingDidEnd = 1u << 18,
    editingDidEndOnExit = 1u << 19,
    allTouchEvents = 0x0fffu,
    allEditingEvents = 0x000f0000u,
    allEvents = 0xffffffffu,
};
inline ControlEvents operator|(ControlEvents a, ControlEvents b) {
    return static_cast<ControlEvents>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// A control's state (a bit set); normal is the absence of the others.
enum class ControlState : unsigned {
    normal = 0,
    highlighted = 1u << 0,
    disabled = 1u << 1,
    selected = 1u << 2,
};
inline ControlState operator|(ControlState a, ControlState b) {
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

class Control : public View {
  public:
    using Action = std::function<void(Control& sender)>;
    static constexpr double kTrackingSlop = 70;

    explicit Control(const Rect& frame = {});

    // The action runs for any of the events while the target lives (the target is not retained).
    void addTarget(std::weak_ptr<const void> target, Action action, ControlEvents events);
    // An action without a target, always run for the events.
    void addAction(Action action, ControlEvents events);
    // Removes the target's actions for the events (all of them by default).
    void removeTarget(const void* target, ControlEvents events = ControlEvents::allEvents);
    // Runs the actions registered for any of the events now.
    void sendActionsForControlEvents(ControlEvents events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    ControlState state() const;

    // A touch is being followed, and it is inside now.
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

  protected:
    // A touch came down: answers whether to follow it (a control that answers false sends no
    // events for it).
    virtual bool beginTracking(const Touch& touch, const Event& event);
    // The touch moved: answers whether to keep following it.
    virtual bool continueTracking(const Touch& touch, const Event& event);
    // The touch lifted, before the touch-up event is sent.
    virtual void endTracking(const Touch& touch, const Event& event);
    // The touch was taken away, before the touch-cancel event is sent.
    virtual void cancelTracking(const Event& event);

  private:
    bool isInsideForTracking(const Touch& touch) const;
    void send(ControlEvents events);
    void finishTouch();

    TargetActionList<Control> actions_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool selected_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    std::weak_ptr<Touch> touch_; // the touch being followed
};

} // namespace ui
