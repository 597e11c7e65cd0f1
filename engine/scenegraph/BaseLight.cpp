/*
 * Keeps each light node in the light list of the scene it enters, and hands the running scene's
 * lights to the mesh commands as flat records. A callback installed at static initialization walks
 * the running scene's list and copies each light's type, flag, enabled state, displayed colour and
 * intensity. It adds position, direction, range and cone cosines for the kinds that have them.
 * onEnter, onExit and the destructor all go through removeFromScene, so a light is listed in at
 * most one scene at a time.
 */
#include "scenegraph/BaseLight.h"

#include "foundation/DirectorServices.h"
#include "renderer/MeshCommand.h"
#include "scenegraph/DirectionLight.h"
#include "scenegraph/PointLight.h"
#include "scenegraph/Scene.h"
#include "scenegraph/SpotLight.h"

#include <algorithm>

namespace ge {

namespace {

// The mesh commands read the running scene's lights through this. Installed when
// this file's code is linked, which any program that makes a light does.
void runningSceneLights(std::vector<SceneLight>& out) {
    // With no director or no running scene the output is left untouched, so the mesh commands get
    // no lights from this call.
    DirectorServices* director = DirectorServices::getIfExists();
    Scene* scene = director ? director->getRunningScene() : nullptr;
    if (!scene) return;
    for (const BaseLight* light : scene->getLights()) {
        SceneLight seen;
        seen.type = light->getLightType();
        seen.flag = light->getLightFlag();
        seen.enabled = light->isEnabled();
        seen.colour = light->getDisplayedColor();
        seen.intensity = light->getIntensity();
        if (seen.type == LightType::POINT || seen.type == LightType::SPOT) {
            // Position is the translation column of the world transform; directional and ambient
            // lights leave it at its default.
            const Mat4 mat = light->getNodeToWorldTransform();
            seen.position = Vec3(mat.m[12], mat.m[13], mat.m[14]);
        }
        if (seen.type == LightType::DIRECTIONAL) {
            seen.direction = static_cast<const DirectionLight*>(light)->getDirectionInWorld();
        } else if (seen.type == LightType::POINT) {
            seen.range = static_cast<const PointLight*>(light)->getRange();
        } else if (seen.type == LightType::SPOT) {
            const auto* spot = static_cast<const SpotLight*>(light);
            seen.direction = spot->getDirectionInWorld();
            seen.range = spot->getRange();
            seen.cosInnerAngle = spot->getCosInnerAngle();
            seen.cosOuterAngle = spot->getCosOuterAngle();
        }
        out.push_back(seen);
    }
}

// Runs during static initialization of this file, before main.
[[maybe_unused]] const bool lightSourceInstalled = [] {
    MeshCommand::setLightSource(&runningSceneLights);
    return true;
}();

}  // namespace

BaseLight::~BaseLight() {
    removeFromScene();
}

void BaseLight::onEnter() {
    Node::onEnter();
    // Clearing any earlier listing first keeps a light that re-enters, or moves to another scene,
    // from appearing twice.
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
