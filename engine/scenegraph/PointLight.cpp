/*
 * Builds an autoreleased point light from a colour and a range, returning null only when
 * allocation fails.
 */
#include "scenegraph/PointLight.h"

#include <new>

namespace ge {

PointLight* PointLight::create(const Color3B& color, float range) {
    auto* light = new (std::nothrow) PointLight();
    if (!light) return nullptr;
    light->setColor(color);
    light->_range = range;
    light->autorelease();
    return light;
}

}  // namespace ge
