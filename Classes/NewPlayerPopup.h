#pragma once

#include <functional>
#include <string>

namespace ge {
class Node;
}
class ModalLayer;

// The question the title asks before its way forward from save data that cannot
// be read: start again as a new player? The popup says what is lost and, when
// there is a file to keep, where the unreadable save data will be kept (its
// frame as tall as that place needs; a place longer than the window can hold is
// shortened in its middle), and answers only to its two buttons: Yes runs the
// given function, No closes it.
// Nothing changes until Yes.
class NewPlayerPopup {
  public:
    NewPlayerPopup() = delete;

    // On the parent, over everything on it; null when the popup cannot be made.
    // keptAs is the full path the unreadable file will have ("" when there is none).
    static ModalLayer* show(ge::Node* parent, const std::string& keptAs, const std::function<void()>& confirmed);
};
