/*
 * Builds parallax child records: create allocates one, stores its ratio and offset with no child,
 * and returns it autoreleased.
 */
#include "content/PointObject.h"

#include <new>

namespace ge {

PointObject::~PointObject() = default;

PointObject* PointObject::create(const Vec2& ratio, const Vec2& offset) {
    auto* point = new (std::nothrow) PointObject();
    if (!point) return nullptr;
    // The initialiser cannot fail, so its result is not checked. The child stays null until it is
    // set.
    point->initWithPoint(ratio, offset);
    point->autorelease();
    return point;
}

bool PointObject::initWithPoint(const Vec2& ratio, const Vec2& offset) {
    _ratio = ratio;
    _offset = offset;
    _child = nullptr;
    return true;
}

}  // namespace ge
