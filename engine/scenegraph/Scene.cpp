#include "scenegraph/Scene.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "foundation/Director.h"
#include "foundation/EventCustom.h"
#include "foundation/EventDispatcher.h"
#include "foundation/EventListenerCustom.h"
#include "renderer/Renderer.h"
#include "scenegraph/Camera.h"

namespace ge {

namespace {
MatrixStackType projectionStack() {
    return static_cast<MatrixStackType>(1);
}
}  // namespace

Scene::Scene() {
    _ignoreAnchorPointForPosition = true;
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
    _cameraOrderDirty = true;
    _defaultCamera = Camera::create();
    if (_defaultCamera) addChild(_defaultCamera);
    if (_eventDispatcher) {
        _event = _eventDispatcher->addCustomEventListener("director_projection_changed",
                                                          [this](EventCustom* event) { onProjectionChanged(event); });
        if (_event) _event->retain();
    }
}

Scene::~Scene() {
    if (_event) {
        if (_eventDispatcher) _eventDispatcher->removeEventListener(_event);
        _event->release();
        _event = nullptr;
    }
    // The cameras outlive this list (they are children): they must not reach back into it.
    for (Camera* camera : _cameras) camera->_scene = nullptr;
    _cameras.clear();
}

Scene* Scene::create() {
    Scene* scene = new (std::nothrow) Scene();
    if (scene && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool Scene::init() {
    setContentSize(_director->getWinSize());
    return true;
}

std::string Scene::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<Scene | tag = %d>", _tag);
    return text;
}

void Scene::addChild(Node* child, int localZOrder, int tag) {
    Node::addChild(child, localZOrder, tag);
    addChildToPhysicsWorld(child);
}

void Scene::addChild(Node* child, int localZOrder, const std::string& name) {
    Node::addChild(child, localZOrder, name);
    addChildToPhysicsWorld(child);
}

void Scene::addChildToPhysicsWorld(Node* child) {
    // No physics world exists in this engine.
}

void Scene::removeAllChildren() {
    Camera* camera = _defaultCamera;
    if (camera) camera->retain();
    removeAllChildrenWithCleanup(true);
    if (camera) {
        addChild(camera);
        camera->release();
    }
}

const std::vector<Camera*>& Scene::getCameras() {
    if (_cameraOrderDirty) {
        std::stable_sort(_cameras.begin(), _cameras.end(), compareCamerasByDepth);
        _cameraOrderDirty = false;
    }
    return _cameras;
}

void Scene::onProjectionChanged(EventCustom* event) {
    if (_defaultCamera) _defaultCamera->initDefault();
}

void Scene::render(Renderer* renderer) {
    Director* director = _director;
    // The visit multiplies this scene's own transform in; passing it here as the parent
    // transform as well would apply it twice to a moved or scaled scene.
    const Mat4 parentTransform = Mat4::IDENTITY;
    // A copy: a camera may join or leave during the pass.
    std::vector<Camera*> cameras = getCameras();
    for (Camera* camera : cameras) {
        if (!camera->isVisible()) continue;
        Camera::s_visitingCamera = camera;
        director->pushMatrix(projectionStack());
        director->loadMatrix(projectionStack(), camera->getViewProjectionMatrix());
        visit(renderer, parentTransform, 0);
        if (renderer) renderer->render();
        director->popMatrix(projectionStack());
    }
    Camera::s_visitingCamera = nullptr;
}

}  // namespace ge
