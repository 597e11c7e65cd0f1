/*
 * Creates directional lights and reports the world direction they shine along.
 */
#include "scenegraph/DirectionLight.h"

#include <new>

namespace ge {

DirectionLight* DirectionLight::create(const Color3B& color) {
    auto* light = new (std::nothrow) DirectionLight();
    if (!light) return nullptr;
    light->setColor(color);
    light->autorelease();
    return light;
}

// Negates the third column of the world transform, the node's z axis in world space; its length
// follows any world scale on that axis.
Vec3 DirectionLight::getDirectionInWorld() const {
    const Mat4 mat = getNodeToWorldTransform();
    return Vec3(-mat.m[8], -mat.m[9], -mat.m[10]);
}

}  // namespace ge
