/*
 * Hands out one shared screen and works out the area below the status bar afresh on each call.
 */
#include "ui/Screen.h"

#include "core/Platform.h"
#include "ui/Application.h"

namespace ui {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

Rect Screen::applicationFrame() const {
    const double top = Application::sharedApplication().statusBarFrame().height();
    return {0, top, kWidth, kHeight - top};
}

double Screen::scale() const { return core::Platform::screenScale(); }

} // namespace ui
