#pragma once

#include "foundation/Ref.h"

namespace ge {

// One accelerometer sample along the screen axes, with its time in seconds.
class Acceleration : public Ref {
  public:
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;

    Acceleration() = default;
    Acceleration(const Acceleration& other) = default;
    Acceleration& operator=(const Acceleration& other) = default;
};

}  // namespace ge
