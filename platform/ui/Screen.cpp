#include "ui/Screen.h"

#include "core/Platform.h"

namespace ui {

Screen& Screen::mainScreen() {
    static Screen screen;
    return screen;
}

double Screen::scale() const { return core::Platform::screenScale(); }

} // namespace ui
