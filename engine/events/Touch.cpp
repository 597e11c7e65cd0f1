/*
 * Keeps a touch's points in view space and converts each one to GL space through the director
 * services on every read.
 */
#include "events/Touch.h"

#include "foundation/DirectorServices.h"

namespace ge {

Touch::Touch() = default;

Touch::~Touch() = default;

void Touch::setTouchInfo(int id, float x, float y) {
    _id = id;
    _prevPoint = _point;
    _point = Vec2(x, y);
    // On the first update the start and previous points both take the new point, so the first
    // delta is zero.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
        _prevPoint = _point;
    }
}

Vec2 Touch::getLocation() const {
    return DirectorServices::get()->convertToGL(_point);
}

Vec2 Touch::getPreviousLocation() const {
    return DirectorServices::get()->convertToGL(_prevPoint);
}

Vec2 Touch::getStartLocation() const {
    return DirectorServices::get()->convertToGL(_startPoint);
}

Vec2 Touch::getDelta() const {
    // The delta is taken after conversion, so its y sign follows GL's upward axis.
    return getLocation() - getPreviousLocation();
}

}  // namespace ge
