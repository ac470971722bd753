/*
 * Default key handling: backspace and return become edits, other keys do nothing.
 */
#include "ui/KeyInput.h"

namespace ui {

void KeyInput::keyPressed(Key key) {
    switch (key) {
    case Key::backspace:
        deleteBackward();
        break;
    case Key::returnKey:
        insertText("\n");
        break;
    default:
        break;
    }
}

} // namespace ui
