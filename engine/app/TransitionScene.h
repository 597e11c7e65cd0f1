#pragma once

#include "scenegraph/Scene.h"

namespace ge {

// A temporary scene that shows the outgoing and the incoming scene for a while and
// then has the director run the incoming one. It takes over the lifecycle calls of
// both scenes: it enters the incoming scene when it starts and exits the outgoing one
// when it ends. Event dispatching is off from its enter to its exit, so no input
// reaches either scene meanwhile.
class TransitionScene : public Scene {
  public:
    ~TransitionScene() override;

    // False (logged) for a null incoming scene or the scene already running. Without
    // a running scene the outgoing scene is a new empty one.
    virtual bool initWithDuration(float seconds, Scene* incoming);

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    // Decides which scene is drawn on top.
    virtual void orderScenes();

    // Shows the incoming scene and hides the outgoing one.
    void hideOutShowIn();
    // Puts both scenes back to their plain state and has the director switch to the
    // incoming scene at a following scheduler tick.
    void finish();
    void setNewScene(float dt);

    Scene* getInScene() const { return inScene; }
    Scene* getOutScene() const { return outScene; }
    float getDuration() const { return duration; }

  protected:
    TransitionScene() = default;

    // True when the director leaves this transition for anything but its incoming
    // scene: the game replaced or popped the scene while it ran, or the director ends.
    bool isInterrupted() const;

    Scene* inScene = nullptr;
    Scene* outScene = nullptr;
    float duration = 0;
    bool inSceneOnTop = false;
    bool sendCleanupToScene = false;
};

}  // namespace ge
