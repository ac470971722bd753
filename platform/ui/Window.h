#pragma once

// A window: the root of a view hierarchy on the screen. Its root view controller's view fills
// it; it stays hidden, without the root view, until makeKeyAndVisible. It takes the touches of
// its events: a new touch goes to the deepest view under it (hit testing) and to the gesture
// recognizers of that view and its superviews (deepest first), which see every touch before the
// view does. Its next responder is the shared application. Made with std::make_shared. Main thread only.

#include "ui/Screen.h"
#include "ui/Touch.h"
#include "ui/View.h"

#include <memory>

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

  private:
    void installRootView();
    void recognized(GestureRecognizer& recognizer, const Event& event);

    std::shared_ptr<ViewController> rootViewController_;
};

} // namespace ui
