/*
 * Computes the bounce curves as four parabolas of scale 7.5625. The bounce-in curve is derived
 * from bounceTime by mirroring.
 */
#include "actions/EaseCurves.h"

namespace ge {

float bounceTime(float t) {
    // Example: t 0.2 is below 1/2.75 (about 0.364), giving 7.5625 * 0.04 = 0.3025.
    if (t < 1 / 2.75) {
        return 7.5625f * t * t;
    }
    if (t < 2 / 2.75) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float bounceEaseOut(float t) {
    return bounceTime(t);
}

float bounceEaseIn(float t) {
    return 1 - bounceTime(1 - t);
}

}  // namespace ge
