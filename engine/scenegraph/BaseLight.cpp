#include "scenegraph/BaseLight.h"

#include "scenegraph/Scene.h"

#include <algorithm>

namespace ge {

BaseLight::~BaseLight() {
    removeFromScene();
}

void BaseLight::onEnter() {
    Node::onEnter();
    removeFromScene();
    if (Scene* scene = getScene()) {
        scene->lights.push_back(this);
        _listedIn = scene;
    }
}

void BaseLight::onExit() {
    removeFromScene();
    Node::onExit();
}

void BaseLight::removeFromScene() {
    if (!_listedIn) return;
    auto& lights = _listedIn->lights;
    lights.erase(std::remove(lights.begin(), lights.end(), this), lights.end());
    _listedIn = nullptr;
}

}  // namespace ge
