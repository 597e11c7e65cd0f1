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
// given function, No closes it. For a file that its path or the system keep the
// game from (Util::isUserDataShut), it says instead that nothing will change:
// nothing is lost or kept then (nor changed by Yes).
// Nothing changes until Yes.
class NewPlayerPopup {
  public:
    NewPlayerPopup() = delete;

    // On the parent, over everything on it; null when the popup cannot be made.
    // keptAs is the full path the unreadable file will have ("" when there is
    // none); `shut` says that the file cannot be opened where it is.
    static ModalLayer* show(ge::Node* parent, const std::string& keptAs, const std::function<void()>& confirmed,
                            bool shut = false);
};
