#pragma once

// A window: the root of a view hierarchy on the screen. Its root view controller's view fills
// it; it stays hidden, without the root view, until makeKeyAndVisible. It takes the touches of
// its events: a new touch goes to the deepest view under it (hit testing) and to the gesture
// recognizers of that view and its superviews (deepest first), which see every touch before the
// view does. Its next responder is the shared application. It keeps one first responder, a view
// of its own hierarchy, which takes the committed text and editing keys an event source sends
// (sendText, sendKey) when it takes text (KeyInput.h). Made with std::make_shared. Main thread
// only.

#include "ui/KeyInput.h"
#include "ui/Screen.h"
#include "ui/Touch.h"
#include "ui/View.h"

#include <memory>
#include <string_view>

namespace ui {

class ViewController;

class Window : public View {
  public:
    explicit Window(const Rect& frame = Screen::mainScreen().bounds());
    ~Window() override;

    Window* window() const override { return const_cast<Window*>(this); }
    // The shared application.
    Responder* nextResponder() const override;

    // The window holds its root view controller.
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    void sendEvent(const Event& event);

    // The view that takes typed text and keys (nullptr: none).
    View* firstResponder() const { return firstResponder_.lock().get(); }
    // Committed text (UTF-8 as an input method gives it; invalid bytes become U+FFFD) and editing
    // keys, for the first responder when it takes text. Each answers whether one took it.
    bool sendText(std::string_view text);
    bool sendKey(Key key);

  private:
    friend class View;
    // Puts the view (nullptr: none) in the first responder's place, without asking: the old one
    // hears that it resigned, then the application, then the new one that it became first.
    void changeFirstResponder(View* view);

    void installRootView();
    void recognized(GestureRecognizer& recognizer, const Event& event);

    std::shared_ptr<ViewController> rootViewController_;
    std::weak_ptr<View> firstResponder_;
    unsigned firstResponderChanges_ = 0;
};

} // namespace ui
