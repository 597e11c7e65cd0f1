#pragma once

#include "scenegraph/BaseLight.h"

namespace ge {

// Light from the node's position, fading out at its range.
class PointLight : public BaseLight {
  public:
    static PointLight* create(const Color3B& color, float range);

    LightType getLightType() const override { return LightType::POINT; }
    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }

  protected:
    float _range = 0.0f;
};

}  // namespace ge
