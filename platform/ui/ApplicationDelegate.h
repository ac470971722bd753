#pragma once

// What the application tells its delegate about its life. Every method is optional.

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
