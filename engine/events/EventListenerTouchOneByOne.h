#pragma once

#include <functional>
#include <new>
#include <vector>

#include "events/EventListener.h"

namespace ge {

class Touch;

// Sees one touch at a time. A touch it claims on began (onTouchBegan returns true)
// comes back to it for moved, ended and cancelled; with swallowing on, a claimed
// touch is offered to no listener after it.
class EventListenerTouchOneByOne : public EventListener {
  public:
    static const std::string LISTENER_ID;

    static EventListenerTouchOneByOne* create();
    ~EventListenerTouchOneByOne() override;

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }

    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    // Touches claimed and not yet ended or cancelled (not retained).
    std::vector<Touch*>& getClaimedTouches() { return _claimedTouches; }

    EventListenerTouchOneByOne();
    bool init();

  private:
    std::vector<Touch*> _claimedTouches;
    bool _needSwallow = false;
};

}  // namespace ge
