#pragma once

#include "foundation/Vec3.h"
#include "scenegraph/BaseLight.h"

namespace ge {

// Parallel light shining along the node's negative z axis.
class DirectionLight : public BaseLight {
  public:
    static DirectionLight* create(const Color3B& color);

    LightType getLightType() const override { return LightType::DIRECTIONAL; }
    Vec3 getDirectionInWorld() const;
};

}  // namespace ge
