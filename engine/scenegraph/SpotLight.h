#pragma once

#include "foundation/Vec3.h"
#include "scenegraph/BaseLight.h"

namespace ge {

// A cone of light from the node's position along its negative z axis; angles in radians.
class SpotLight : public BaseLight {
  public:
    static SpotLight* create(const Color3B& color, float range, float innerAngle, float outerAngle);

    LightType getLightType() const override { return LightType::SPOT; }
    Vec3 getDirectionInWorld() const;
    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }
    void setInnerAngle(float angle);
    void setOuterAngle(float angle);
    float getCosInnerAngle() const { return _cosInnerAngle; }
    float getCosOuterAngle() const { return _cosOuterAngle; }

  protected:
    float _range = 0.0f;
    float _cosInnerAngle = 1.0f;
    float _cosOuterAngle = 1.0f;
};

}  // namespace ge
