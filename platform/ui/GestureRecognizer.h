#pragma once

// A gesture recognizer: watches the touches that begin on its view (or the view's subviews),
// decides whether they make its gesture and tells its targets through target-action. A
// continuous gesture (pan) goes possible, began, changed..., then ended or cancelled; a discrete
// one (tap) goes from possible straight to ended (recognized); one that does not see its gesture
// fails. Actions are sent for began, changed, ended and cancelled. When a recognizer recognizes,
// the others watching the same touches that have not yet recognized fail, and with
// cancelsTouchesInView (the default) the view gets touchesCancelled for those touches and nothing
// more of them. The window delivers touches to recognizers before the view; once all of its
// touches have ended the recognizer is reset to possible. The view holds its recognizers; a
// recognizer's view pointer is cleared when it is removed. Targets are held weakly. Main thread only.

#include "ui/Geometry.h"
#include "ui/TargetAction.h"
#include "ui/Touch.h"

#include <functional>
#include <memory>

namespace ui {

class View;

enum class GestureRecognizerState { possible, began, changed, ended, cancelled, failed, recognized = ended };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
  public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // target->action(recognizer) on every state change that sends actions, while target lives:
    // recognizer->addTarget(controller, &Controller::dragContentView).
    template <class T, class S> void addTarget(const std::shared_ptr<T>& target, void (T::*action)(S&)) {
        std::weak_ptr<T> weak = target;
        targets_.add(std::weak_ptr<const void>(target), [weak, action](GestureRecognizer& sender) {
            auto self = weak.lock();
            auto* typed = dynamic_cast<S*>(&sender);
            if (self && typed != nullptr) {
                ((*self).*action)(*typed);
            }
        });
    }
    // An action that takes no sender: recognizer->addTarget(controller, &Controller::hideSidebar).
    template <class T> void addTarget(const std::shared_ptr<T>& target, void (T::*action)()) {
        std::weak_ptr<T> weak = target;
        targets_.add(std::weak_ptr<const void>(target), [weak, action](GestureRecognizer&) {
            if (auto self = weak.lock()) {
                ((*self).*action)();
            }
        });
    }
    void addTarget(std::weak_ptr<const void> target, Action action) {
        targets_.add(std::move(target), std::move(action));
    }
    void removeTarget(const void* target) { targets_.remove(target); }
    // Whether the object is one of the targets (for inspection).
    bool hasTarget(const void* target) const { return targets_.contains(target); }

    GestureRecognizerState state() const { return state_; }
    View* view() const { return view_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

    // Where the touches it watches are, in the view's bounds (nullptr: the window).
    Point locationInView(const View* view) const;
    std::size_t numberOfTouches() const { return activeTouches_; }

  protected:
    // Moves to a new state; sends the actions for began, changed, ended and cancelled.
    void setState(GestureRecognizerState state);

    // The touches of the view's hierarchy, in window coordinates through Touch.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);
    // Back to possible between gestures; subclasses drop what they tracked.
    virtual void reset();

  private:
    friend class View;
    friend class Window;

    void attachToView(View* view);
    void detachFromView();
    void deliver(TouchPhase phase, const TouchSet& touches, const Event& event);
    void resetToPossible();
    bool isWatching() const;
    bool takeRecognition();
    void failWithoutActions() { state_ = GestureRecognizerState::failed; }

    TargetActionList<GestureRecognizer> targets_;
    GestureRecognizerState state_ = GestureRecognizerState::possible;
    View* view_ = nullptr;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool recognizedNow_ = false;
    std::size_t activeTouches_ = 0;
    Point location_;
};

} // namespace ui
