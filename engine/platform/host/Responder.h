#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge::host {

// One touch as the host hands it to a view: an identity that stays the same from
// began to ended or cancelled, and the position in the view's points (origin top left).
struct HostTouch {
    std::intptr_t id;
    float x;
    float y;
};

// One key as the host hands it over: its X11 keysym (the numbering of
// <X11/keysymdef.h>: Latin-1 keys by their character, others such as BackSpace
// 0xff08 or Left 0xff51 by their own values), the character it types (0 when
// none) and the modifier keys held.
struct HostKey {
    enum Modifier : unsigned { Shift = 1, Control = 2, Alt = 4, Meta = 8 };
    uint32_t keysym = 0;
    uint32_t unicode = 0;
    unsigned modifiers = 0;
};

// What the host window delivers input to: the platform view, once it is the
// window's content, or a view over it that has the keyboard. Touches arrive one
// event at a time; text only while text input is on.
class Responder {
  public:
    virtual ~Responder() = default;
    virtual void touchesBegan(const std::vector<HostTouch>& touches) {}
    virtual void touchesMoved(const std::vector<HostTouch>& touches) {}
    virtual void touchesEnded(const std::vector<HostTouch>& touches) {}
    virtual void touchesCancelled(const std::vector<HostTouch>& touches) {}
    virtual void insertText(const std::string& utf8) {}
    virtual void deleteBackward() {}
    // Provisional text of an input method while it composes; empty when the
    // composition ends. What is committed arrives through insertText.
    virtual void setMarkedText(const std::string& utf8) {}
    // Every key press and release, while text input is on or not.
    virtual void keyPressed(const HostKey& key, bool down) {}
    // Where a point of the drawn content (the engine's design coordinates, origin
    // bottom left) lies in this view's points; false when the view cannot tell yet.
    // Scripted taps are placed with it.
    virtual bool contentPointToView(float contentX, float contentY, float& viewX, float& viewY) const {
        return false;
    }
};

}  // namespace ge::host
