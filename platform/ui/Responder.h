#pragma once

// Something that takes events: views, view controllers, the window, the application and its
// delegate. An event a responder does not handle goes on to its next responder: a view's
// controller when it is a controller's view, otherwise its superview; a controller's next is its
// view's superview; the window's is the application, and the application's its delegate when
// that is a responder. One responder of each window is its first responder, the one that takes
// typed text and keys (Window.h); views implement the first-responder calls, the other
// responders never become first. Main thread only.

#include <memory>
#include <vector>

namespace ui {

class Event;
class Touch;
using TouchSet = std::vector<std::shared_ptr<Touch>>;

class Responder {
  public:
    virtual ~Responder() = default;

    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // A remote-control event (headset, lock screen, media keys), while the application receives
    // them.
    virtual void remoteControlReceivedWithEvent(const Event& event);

    // ---- First responder
    // Whether it may become its window's first responder; no responder may by default.
    virtual bool canBecomeFirstResponder() const { return false; }
    // Whether it lets another responder take its place (or none); asked of the first responder.
    virtual bool canResignFirstResponder() { return true; }
    // Answers whether it is the first responder afterwards.
    virtual bool becomeFirstResponder() { return false; }
    // Answers false when the responder keeps its place.
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

} // namespace ui
