#pragma once

// What the application tells its delegate about its life. Every method is optional. A delegate
// that is also a ui::Responder stands at the end of the responder chain and so receives the
// remote-control events that nothing before it handled.

namespace ui {

class Application;

class ApplicationDelegate {
  public:
    virtual ~ApplicationDelegate() = default;

    virtual bool didFinishLaunchingWithOptions(Application& /*application*/) { return true; }
    virtual void applicationWillResignActive(Application& /*application*/) {}
    virtual void applicationDidEnterBackground(Application& /*application*/) {}
    virtual void applicationWillEnterForeground(Application& /*application*/) {}
    virtual void applicationDidBecomeActive(Application& /*application*/) {}
    virtual void applicationWillTerminate(Application& /*application*/) {}
};

} // namespace ui
