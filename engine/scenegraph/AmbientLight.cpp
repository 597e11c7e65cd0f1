/*
 * Builds an autoreleased ambient light set to the given colour, or null if allocation fails.
 */
#include "scenegraph/AmbientLight.h"

#include <new>

namespace ge {

AmbientLight* AmbientLight::create(const Color3B& color) {
    auto* light = new (std::nothrow) AmbientLight();
    if (!light) return nullptr;
    light->setColor(color);
    light->autorelease();
    return light;
}

}  // namespace ge
