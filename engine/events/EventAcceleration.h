#pragma once

#include "events/Acceleration.h"
#include "events/Event.h"

namespace ge {

// An accelerometer sample on its way to the acceleration listeners; holds its own copy.
class EventAcceleration : public Event {
  public:
    explicit EventAcceleration(const Acceleration& acc);
    ~EventAcceleration() override;

    Acceleration* getAcceleration() { return &_acc; }
    const Acceleration& getAccelerationData() const { return _acc; }

  private:
    Acceleration _acc;
};

}  // namespace ge
