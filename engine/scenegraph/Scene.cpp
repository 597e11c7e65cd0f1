/*
 * Roots a node tree that is drawn once per visible camera, in camera depth order. The constructor
 * adds a default camera as a child and listens for projection changes to reset that camera.
 * Cameras and lights register themselves in lists the scene shares with them as friends, and the
 * destructor cuts their links back to the scene. render copies the sorted camera list, then for
 * each camera loads its view-projection matrix, visits the tree and renders.
 */
#include "scenegraph/Scene.h"

#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerCustom.h"
#include "foundation/DirectorServices.h"
#include "renderer/Renderer.h"
#include "scenegraph/BaseLight.h"
#include "scenegraph/Camera.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace ge {

namespace {
// This is the matrix stack that render loads with each camera's view-projection matrix.
MatrixStackType projectionStack() {
    return static_cast<MatrixStackType>(1);
}
}  // namespace

Scene::Scene() {
    ignoreAnchorPointForPosition = true;
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
    cameraOrderDirty = true;
    defaultCamera = Camera::create();
    // The default camera is an ordinary child, held by the tree; removeAllChildren puts it back.
    if (defaultCamera) addChild(defaultCamera);
    if (eventDispatcher) {
        projectionListener = eventDispatcher->addCustomEventListener(
            "director_projection_changed", [this](EventCustom* event) { onProjectionChanged(event); });
        // Retained so the listener lives until the destructor removes it. The handler captures
        // this, so the listener must be gone before the scene is.
        if (projectionListener) projectionListener->retain();
    }
}

Scene::~Scene() {
    if (projectionListener) {
        if (eventDispatcher) eventDispatcher->removeEventListener(projectionListener);
        projectionListener->release();
        projectionListener = nullptr;
    }
    // The cameras outlive this list (they are children): they must not reach back into it.
    for (Camera* camera : cameras) camera->_scene = nullptr;
    cameras.clear();
    // Lights lose their link to this scene the same way through _listedIn.
    for (BaseLight* light : lights) light->_listedIn = nullptr;
    lights.clear();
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
    // A scene starts out the size of the window.
    setContentSize(_services->getWinSize());
    return true;
}

std::string Scene::getDescription() const {
    char text[64];
    // Text longer than 63 characters would be cut off; a tag is well within that.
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

// Called after every add through either addChild override; its body is empty.
void Scene::addChildToPhysicsWorld(Node* child) {
    // No physics world exists in this engine.
}

void Scene::removeAllChildren() {
    Camera* camera = defaultCamera;
    // The retain keeps the default camera alive while the tree lets go of it. The camera is then
    // re-added and the extra reference is dropped.
    if (camera) camera->retain();
    removeAllChildrenWithCleanup(true);
    if (camera) {
        addChild(camera);
        camera->release();
    }
}

const std::vector<Camera*>& Scene::getCameras() {
    if (cameraOrderDirty) {
        // Sorting waits until the cameras are read. stable_sort keeps cameras of equal depth in
        // registration order.
        std::stable_sort(cameras.begin(), cameras.end(), compareCamerasByDepth);
        cameraOrderDirty = false;
    }
    return cameras;
}

void Scene::onProjectionChanged(EventCustom* event) {
    if (defaultCamera) defaultCamera->initDefault();
}

void Scene::render(Renderer* renderer) {
    DirectorServices* director = _services;
    // The visit multiplies this scene's own transform in; passing it here as the parent
    // transform as well would apply it twice to a moved or scaled scene.
    const Mat4 parentTransform = Mat4::IDENTITY;
    // A copy: a camera may join or leave during the pass.
    std::vector<Camera*> passCameras = getCameras();
    // Example: cameras of depth 0 and 1 give two full passes over the tree, and the depth-1 pass
    // runs second.
    for (Camera* camera : passCameras) {
        if (!camera->isVisible()) continue;
        Camera::setVisitingCamera(camera);
        director->pushMatrix(projectionStack());
        director->loadMatrix(projectionStack(), camera->getViewProjectionMatrix());
        visit(renderer, parentTransform, 0);
        // Each camera's queued commands are rendered before the next camera's pass begins.
        if (renderer) renderer->render();
        director->popMatrix(projectionStack());
    }
    // Once the frame's passes end, no camera is left set as the visiting camera.
    Camera::setVisitingCamera(nullptr);
}

}  // namespace ge
