/*
 * Routes touches, typed text and keys to views, and keeps track of the first responder. sendEvent
 * works in a fixed order: it binds new touches to a view and its recognizers, runs the
 * recognizers, hands the views what is left, then resets recognizers without touches. recognized
 * cuts into the middle of that pass and marks touches as cancelled, which the view step then
 * skips. Text and keys take a separate path through the first responder, which is held weakly, so
 * a destroyed view reads as none.
 */
#include "ui/Window.h"

#include "ui/Application.h"
#include "ui/GestureRecognizer.h"
#include "ui/PangoText.h"
#include "ui/ViewController.h"

#include <algorithm>

namespace ui {

namespace {

// A stationary touch is reported as a move, so a view hears of each of its touches in every event
// until a recognizer takes them.
void deliverToView(View& view, TouchPhase phase, const TouchSet& touches, const Event& event) {
    switch (phase) {
    case TouchPhase::began:
        view.touchesBegan(touches, event);
        break;
    case TouchPhase::moved:
    case TouchPhase::stationary:
        view.touchesMoved(touches, event);
        break;
    case TouchPhase::ended:
        view.touchesEnded(touches, event);
        break;
    case TouchPhase::cancelled:
        view.touchesCancelled(touches, event);
        break;
    }
}

bool watches(const Touch& touch, const GestureRecognizer* recognizer) {
    const auto& list = touch.gestureRecognizers();
    return std::any_of(list.begin(), list.end(),
                       [recognizer](const auto& r) { return r.get() == recognizer; });
}

} // namespace

Window::Window(const Rect& frame) : View(frame) { setHidden(true); }

// The reference is cleared before the application is told, so firstResponder() already answers
// nullptr during that call. The view itself gets no didResignFirstResponder here.
Window::~Window() {
    // A text responder going with the window ends text input and the keyboard.
    if (auto responder = firstResponder_.lock()) {
        firstResponder_.reset();
        Application::sharedApplication().firstResponderChanged(responder.get(), nullptr);
    }
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == rootViewController_) {
        return;
    }
    // The superview test leaves the old view alone if it has since been moved to another parent.
    if (rootViewController_ && rootViewController_->isViewLoaded() &&
        rootViewController_->view()->superview() == this) {
        rootViewController_->view()->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    // While the window is hidden the controller is just stored; makeKeyAndVisible installs its
    // view later.
    if (rootViewController_ && !isHidden()) {
        installRootView();
    }
}

void Window::installRootView() {
    const auto& view = rootViewController_->view();
    if (view->superview() == this) {
        return;
    }
    view->setFrame(bounds());
    addSubview(view);
}

void Window::makeKeyAndVisible() {
    Application::sharedApplication().setKeyWindow(this);
    setHidden(false);
    if (rootViewController_) {
        installRootView();
    }
}

Responder* Window::nextResponder() const { return &Application::sharedApplication(); }

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow() == this; }

void Window::sendEvent(const Event& event) {
    // Handlers called below may drop the last outside reference to the window, so this one keeps
    // it alive until the end. It requires a window owned by a shared_ptr.
    auto keep = shared_from_this();
    const TouchSet& touches = event.allTouches();

    // New touches find their view and the recognizers that watch them.
    for (const auto& touch : touches) {
        // Hit testing happens once per touch. Later events reuse the stored view and recognizers,
        // even when the finger has moved off that view.
        if (touch->dispatched_) {
            continue;
        }
        touch->dispatched_ = true;
        touch->window_ = keep;
        if (Application::sharedApplication().isIgnoringInteractionEvents()) {
            continue; // dropped: it reaches no view and no recognizer, now or later
        }
        View* hit = hitTest(touch->locationInView(this), &event);
        if (hit == nullptr) {
            continue;
        }
        touch->view_ = hit->weak_from_this();
        // Walking upwards puts the deepest view's recognizers first, which is also the order they
        // are served in. One that is disabled now stays out of this touch even if it is enabled
        // later.
        for (View* v = hit; v != nullptr; v = v->superview()) {
            for (const auto& recognizer : v->gestureRecognizers()) {
                if (recognizer->isEnabled()) {
                    touch->recognizers_.push_back(recognizer);
                }
            }
        }
    }

    // The recognizers, each with its own touches of this event, grouped by phase.
    std::vector<std::shared_ptr<GestureRecognizer>> involved;
    // Each recognizer is listed once, however many touches it watches. The shared pointers keep it
    // alive through the callbacks.
    for (const auto& touch : touches) {
        for (const auto& recognizer : touch->recognizers_) {
            if (std::find(involved.begin(), involved.end(), recognizer) == involved.end()) {
                involved.push_back(recognizer);
            }
        }
    }
    constexpr TouchPhase kPhases[] = {TouchPhase::began, TouchPhase::moved, TouchPhase::stationary,
                                      TouchPhase::ended, TouchPhase::cancelled};
    // If one finger lands while another lifts in the same event, a recognizer watching both gets
    // two calls: began with the first, then ended with the second.
    for (const auto& recognizer : involved) {
        for (TouchPhase phase : kPhases) {
            TouchSet mine;
            for (const auto& touch : touches) {
                if (touch->phase() == phase && watches(*touch, recognizer.get())) {
                    mine.push_back(touch);
                }
            }
            if (mine.empty()) {
                continue;
            }
            recognizer->deliver(phase, mine, event);
            // Asked after each delivery, so that rivals later in the list are failed before their
            // own turn comes.
            if (recognizer->takeRecognition()) {
                recognized(*recognizer, event);
            }
        }
    }

    // The views, for the touches no recognizer has taken from them.
    for (const auto& touch : touches) {
        // recognized may have set this flag moments ago, in this same event; the view has then had
        // its cancellation and must not get the touch as well.
        if (touch->cancelledForView_) {
            continue;
        }
        auto view = touch->view_.lock();
        if (!view) {
            continue;
        }
        // Set before the delivery; recognized reads it to decide whether the view is owed a
        // cancellation.
        if (touch->phase() == TouchPhase::began) {
            touch->viewHasSeenBegin_ = true;
        }
        deliverToView(*view, touch->phase(), {touch}, event);
    }

    // Recognizers whose touches have all ended start afresh.
    for (const auto& recognizer : involved) {
        if (recognizer->numberOfTouches() == 0) {
            recognizer->resetToPossible();
        }
    }
}

void Window::changeFirstResponder(View* view) {
    auto old = firstResponder_.lock();
    if (old.get() == view) {
        return;
    }
    auto keepWindow = shared_from_this();
    std::shared_ptr<View> next = view != nullptr ? view->shared_from_this() : nullptr;
    // The count exposes nested changes. If this call makes it 5 and the old view's resignation
    // handler picks another responder, the count becomes 6, and this call stops at the check
    // below.
    const unsigned change = ++firstResponderChanges_;
    // Stored before any callback runs, so a handler asking for the first responder sees the new
    // view.
    firstResponder_ = next;
    if (old) {
        old->didResignFirstResponder();
    }
    // A change made while the old one heard of its resignation has told everyone already.
    if (change != firstResponderChanges_) {
        return;
    }
    Application::sharedApplication().firstResponderChanged(old.get(), next.get());
    if (next) {
        next->didBecomeFirstResponder();
    }
}

bool Window::sendText(std::string_view text) {
    auto responder = firstResponder_.lock();
    // A dynamic_cast of a null pointer gives null, so this covers both no responder and one that
    // takes no text.
    auto* input = dynamic_cast<KeyInput*>(responder.get());
    if (input == nullptr) {
        return false;
    }
    const std::string valid = detail::validUTF8(text);
    if (!valid.empty()) {
        input->insertText(valid);
    }
    // True means that a text responder was there, even if the text was empty and nothing was
    // inserted.
    return true;
}

bool Window::sendKey(Key key) {
    auto responder = firstResponder_.lock();
    auto* input = dynamic_cast<KeyInput*>(responder.get());
    if (input == nullptr) {
        return false;
    }
    input->keyPressed(key);
    return true;
}

void Window::recognized(GestureRecognizer& recognizer, const Event& event) {
    for (const auto& touch : event.allTouches()) {
        if (!watches(*touch, &recognizer)) {
            continue;
        }
        for (const auto& other : touch->recognizers_) {
            // Recognizers that have already left the possible state are spared and can go on
            // alongside this one.
            if (other.get() != &recognizer && other->state() == GestureRecognizerState::possible) {
                other->failWithoutActions();
            }
        }
        // The flag limits the cancellation to one per touch. A touch taken in its first event has
        // not reached the view yet, so the view hears nothing of it at all.
        if (recognizer.cancelsTouchesInView() && !touch->cancelledForView_) {
            touch->cancelledForView_ = true;
            auto view = touch->view_.lock();
            if (view && touch->viewHasSeenBegin_) {
                view->touchesCancelled({touch}, event);
            }
        }
    }
}

} // namespace ui
