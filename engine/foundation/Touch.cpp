/*
 * Records one touch's current, previous and start positions as updates arrive.
 */
#include "foundation/Touch.h"

namespace ge {

Touch::Touch() = default;

Touch::~Touch() = default;

void Touch::setTouchInfo(int id, float x, float y) {
    _id = id;
    _prevPoint = _point;
    _point = Vec2(x, y);
    // On the first update, the start and previous points both take the new point, so the first
    // delta is zero.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
        _prevPoint = _point;
    }
}

}  // namespace ge
