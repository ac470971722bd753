#pragma once

// What a first responder that takes text implements: the window hands it committed text and the
// editing keys (Window::sendText, Window::sendKey). The shared application tells the platform
// when such a responder becomes or stops being first (Application.h), so that the platform can
// switch text input and show the keyboard. Main thread only.

#include <string_view>

namespace ui {

// The editing keys a window passes on; typed characters come as text.
enum class Key { backspace, deleteForward, left, right, home, end, returnKey };

class KeyInput {
  public:
    virtual ~KeyInput() = default;

    virtual bool hasText() const = 0;
    // Text to put in at the caret: valid UTF-8; "\n" for the return key.
    virtual void insertText(std::string_view text) = 0;
    virtual void deleteBackward() = 0;
    // An editing key: backspace deletes backward and return inserts "\n"; the other keys do
    // nothing unless the responder moves a caret or deletes forward.
    virtual void keyPressed(Key key);
};

} // namespace ui
