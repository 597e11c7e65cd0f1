/*
 * Builds a cone light that keeps its angles as cosines and derives its direction from the world
 * transform.
 */
#include "scenegraph/SpotLight.h"

#include <cmath>
#include <new>

namespace ge {

SpotLight* SpotLight::create(const Color3B& color, float range, float innerAngle, float outerAngle) {
    auto* light = new (std::nothrow) SpotLight();
    if (!light) return nullptr;
    light->setColor(color);
    light->_range = range;
    light->setInnerAngle(innerAngle);
    light->setOuterAngle(outerAngle);
    light->autorelease();
    return light;
}

Vec3 SpotLight::getDirectionInWorld() const {
    const Mat4 mat = getNodeToWorldTransform();
    // Negates elements 8 to 10 of the node-to-world matrix. The result is not normalized, so a
    // scaled node yields a longer vector.
    return Vec3(-mat.m[8], -mat.m[9], -mat.m[10]);
}

void SpotLight::setInnerAngle(float angle) {
    // Stored as a cosine: an angle of pi/3 radians is kept as 0.5.
    _cosInnerAngle = std::cos(angle);
}

void SpotLight::setOuterAngle(float angle) {
    _cosOuterAngle = std::cos(angle);
}

}  // namespace ge
