#pragma once

#include "foundation/Ref.h"

namespace ge {

class Node;

// Base of everything the event dispatcher delivers: a type tag, a stop flag and the
// node whose listener is being called.
class Event : public Ref {
  public:
    // The numbers are fixed: the dispatcher maps each to a listener id.
    enum class Type : int {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }
    // Ends the dispatch after the listener that is being called. Never cleared.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

  protected:
    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

}  // namespace ge
