#pragma once

#include "scenegraph/Node.h"

#include <string>
#include <vector>

namespace ge {

class BaseLight;
class Camera;
class EventCustom;
class EventListenerCustom;
class Renderer;

// The root of a tree that the director runs. It owns a default camera (as a child)
// and draws its tree once per visible registered camera, in ascending depth.
class Scene : public Node {
  public:
    static Scene* create();

    ~Scene() override;

    std::string getDescription() const override;

    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    // Keeps the default camera.
    void removeAllChildren() override;

    // Draws the scene once per visible camera; called once a frame by the director.
    virtual void render(Renderer* renderer);

    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return defaultCamera; }
    void setCameraOrderDirty() { cameraOrderDirty = true; }

    void onProjectionChanged(EventCustom* event);

    // The lights of this scene's tree while it runs, in the order they entered.
    const std::vector<BaseLight*>& getLights() const { return lights; }

    bool init() override;

  protected:
    Scene();

    friend class Camera;
    friend class BaseLight;

    void addChildToPhysicsWorld(Node* child);

    std::vector<Camera*> cameras;
    std::vector<BaseLight*> lights;
    Camera* defaultCamera = nullptr;
    bool cameraOrderDirty = true;
    EventListenerCustom* projectionListener = nullptr;
};

}  // namespace ge
