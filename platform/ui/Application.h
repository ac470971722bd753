#pragma once

// The shared application: its delegate (held weakly; whoever starts the application owns it),
// the key window and the status bar. The status bar is 20 points high across the top of the
// screen; hiding it with the fade animation fades it out over kStatusBarFadeDuration (the drawn
// alpha follows on the main run loop's clock). Main thread only.

#include "ui/Geometry.h"

#include <memory>

namespace ui {

class ApplicationDelegate;
class Window;

enum class StatusBarAnimation { none = 0, fade = 1, slide = 2 };
enum class StatusBarStyle { defaultStyle = 0, lightContent = 1 };

class Application {
  public:
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kStatusBarFadeDuration = 0.25;

    static Application& sharedApplication();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    Window* keyWindow() const;

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::none);
    // The animation of the last change of the status bar's visibility.
    StatusBarAnimation lastStatusBarAnimation() const { return lastAnimation_; }
    // 1 while shown, 0 while hidden, in between during a fade.
    double statusBarAlpha() const;
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    // (0, 0, 320, 20) while shown; a zero rectangle while hidden.
    Rect statusBarFrame() const;

    // Back to the state at start (no delegate, no key window, status bar shown); tests call this
    // in their tear-down.
    void resetToDefaults();

  private:
    friend class Window;
    Application() = default;
    void setKeyWindow(Window* window);

    std::weak_ptr<ApplicationDelegate> delegate_;
    std::weak_ptr<Window> keyWindow_;
    bool statusBarHidden_ = false;
    StatusBarAnimation lastAnimation_ = StatusBarAnimation::none;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::defaultStyle;
    double fadeFrom_ = 1;
    double fadeStart_ = 0; // seconds on the run loop's clock; no fade before it
    bool fading_ = false;
};

} // namespace ui
