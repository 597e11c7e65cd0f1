#pragma once

namespace ge {

// Bounce-out curve: reaches 1 at 1/2.75, then three ever smaller rebounds that touch
// 1 again at 2/2.75, 2.5/2.75 and 1. The break points are compared in double
// precision, the rest is single precision.
float bounceTime(float t);
float bounceEaseOut(float t);
// The bounce-out curve mirrored in time and value: the rebounds come first.
float bounceEaseIn(float t);

}  // namespace ge
