#pragma once

#include <cstddef>

#include "foundation/Rect.h"

namespace ge {

// The on-screen keyboard's frames before and after its animation, in GL view
// coordinates, and the animation's length in seconds.
struct IMEKeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0;
};

// A receiver of typed text and keyboard notices.
class IMEDelegate {
  public:
    virtual ~IMEDelegate() = default;

    virtual void insertText(const char* text, size_t len) {}
    virtual void deleteBackward() {}
    virtual void keyboardWillShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(IMEKeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(IMEKeyboardNotificationInfo& info) {}
};

}  // namespace ge
