#include "ui/Application.h"

#include "core/RunLoop.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <algorithm>

namespace ui {

namespace {
double nowSeconds() { return core::RunLoop::main().now().time_since_epoch().count(); }
} // namespace

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

Window* Application::keyWindow() const {
    auto window = keyWindow_.lock();
    return window.get();
}

void Application::setKeyWindow(Window* window) {
    keyWindow_ = window != nullptr ? std::static_pointer_cast<Window>(window->shared_from_this()) : nullptr;
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation animation) {
    const double drawn = statusBarAlpha();
    lastAnimation_ = animation;
    statusBarHidden_ = hidden;
    fading_ = animation == StatusBarAnimation::fade;
    fadeFrom_ = drawn;
    fadeStart_ = nowSeconds();
}

double Application::statusBarAlpha() const {
    const double target = statusBarHidden_ ? 0 : 1;
    if (!fading_) {
        return target;
    }
    const double t = std::clamp((nowSeconds() - fadeStart_) / kStatusBarFadeDuration, 0.0, 1.0);
    return fadeFrom_ + (target - fadeFrom_) * t;
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) {
        return {};
    }
    return {0, 0, Screen::mainScreen().bounds().width(), kStatusBarHeight};
}

void Application::resetToDefaults() {
    delegate_.reset();
    keyWindow_.reset();
    statusBarHidden_ = false;
    lastAnimation_ = StatusBarAnimation::none;
    statusBarStyle_ = StatusBarStyle::defaultStyle;
    fading_ = false;
    fadeFrom_ = 1;
}

} // namespace ui
