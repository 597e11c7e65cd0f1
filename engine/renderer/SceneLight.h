#pragma once

#include "foundation/Color.h"
#include "foundation/Vec3.h"

#include <vector>

namespace ge {

enum class LightType {
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3,
};

// Bits matched against a mesh's light mask.
enum class LightFlag : unsigned int {
    LIGHT0 = 1,
    LIGHT1 = 1 << 1,
    LIGHT2 = 1 << 2,
    LIGHT3 = 1 << 3,
};

// One light of the running scene as the lit programs see it. The lights themselves
// are scene-graph nodes, above the renderer; the scene graph hands them down in this
// form through the source the mesh commands read (MeshCommand::setLightSource).
struct SceneLight {
    LightType type = LightType::AMBIENT;
    LightFlag flag = LightFlag::LIGHT0;
    bool enabled = true;
    Color3B colour;
    float intensity = 1.0f;
    // World space; point and spot lights.
    Vec3 position;
    // World space; directional and spot lights.
    Vec3 direction;
    // Point and spot lights.
    float range = 0.0f;
    // Spot lights.
    float cosInnerAngle = 0.0f;
    float cosOuterAngle = 0.0f;
};

// Fills the (empty) list with the lights of the running scene.
using SceneLightSource = void (*)(std::vector<SceneLight>& lights);

}  // namespace ge
