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

// What the host window delivers input to: the platform view, once it is the
// window's content. Touches arrive one event at a time; text only while text input is on.
class Responder {
  public:
    virtual ~Responder() = default;
    virtual void touchesBegan(const std::vector<HostTouch>& touches) {}
    virtual void touchesMoved(const std::vector<HostTouch>& touches) {}
    virtual void touchesEnded(const std::vector<HostTouch>& touches) {}
    virtual void touchesCancelled(const std::vector<HostTouch>& touches) {}
    virtual void insertText(const std::string& utf8) {}
    virtual void deleteBackward() {}
    // Where a point of the drawn content (the engine's design coordinates, origin
    // bottom left) lies in this view's points; false when the view cannot tell yet.
    // Scripted taps are placed with it.
    virtual bool contentPointToView(float contentX, float contentY, float& viewX, float& viewY) const {
        return false;
    }
};

}  // namespace ge::host
