#pragma once

#include "scenegraph/BaseLight.h"

namespace ge {

// Light from every side; lit programs add it to every surface.
class AmbientLight : public BaseLight {
  public:
    static AmbientLight* create(const Color3B& color);

    LightType getLightType() const override { return LightType::AMBIENT; }
};

}  // namespace ge
