#pragma once

#include "renderer/SceneLight.h"
#include "scenegraph/Node.h"

namespace ge {

// A light node: its colour is the node's displayed colour, scaled by the intensity.
// While it is in a running scene it is in that scene's light list, which the mesh
// commands read.
class BaseLight : public Node {
  public:
    virtual LightType getLightType() const = 0;

    float getIntensity() const { return _intensity; }
    void setIntensity(float intensity) { _intensity = intensity; }
    LightFlag getLightFlag() const { return _lightFlag; }
    void setLightFlag(LightFlag flag) { _lightFlag = flag; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    void onEnter() override;
    void onExit() override;

  protected:
    friend class Scene;

    BaseLight() = default;
    ~BaseLight() override;

    void removeFromScene();

    float _intensity = 1.0f;
    LightFlag _lightFlag = LightFlag::LIGHT0;
    bool _enabled = true;
    // The scene whose list holds this light, null while none does.
    Scene* _listedIn = nullptr;
};

}  // namespace ge
