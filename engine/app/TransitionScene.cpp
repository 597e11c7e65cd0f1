/*
 * Runs a temporary scene that draws an outgoing and an incoming scene and hands the director the
 * incoming one when done. `initWithDuration` retains both scenes, and `onEnter` disables input and
 * enters the incoming scene. A subclass animation then calls `hideOutShowIn` and later `finish`,
 * which schedules `setNewScene` for a following tick. That tick calls `replaceScene`, and the
 * director's `onExit` and `cleanup` on this transition then end the outgoing scene. If the
 * director leaves for another scene, they undo the incoming scene's enter too.
 */
#include "app/TransitionScene.h"

#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "foundation/Log.h"

namespace ge {
namespace {

// Undoes any position, scale, rotation or extra transform a subclass animation left on a scene.
void resetScene(Scene* scene, bool visible) {
    scene->setVisible(visible);
    scene->setPosition(0, 0);
    scene->setScale(1.0f);
    scene->setRotation(0);
    scene->setAdditionalTransform(nullptr);
}

}  // namespace

// Balances the retains taken in `initWithDuration`; either pointer is null if init failed early.
TransitionScene::~TransitionScene() {
    if (inScene) inScene->release();
    if (outScene) outScene->release();
}

bool TransitionScene::initWithDuration(float seconds, Scene* incoming) {
    Director* director = Director::getInstance();
    if (!incoming) {
        log("TransitionScene: no incoming scene");
        return false;
    }
    if (incoming == director->getRunningScene()) {
        log("TransitionScene: the incoming scene is the running scene");
        return false;
    }
    // Validation runs first, so a refused scene is never retained.
    if (!Scene::init()) return false;
    duration = seconds;
    incoming->retain();
    inScene = incoming;
    outScene = director->getRunningScene();
    // Without a running scene, an empty scene stands in, so `draw`, `onEnter` and `onExit` always
    // have an outgoing scene.
    if (!outScene) outScene = Scene::create();
    outScene->retain();
    orderScenes();
    return true;
}

void TransitionScene::orderScenes() {
    inSceneOnTop = true;
}

// The scene drawn second ends up on top; `orderScenes` chooses which.
void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Scene::draw(renderer, transform, flags);
    if (inSceneOnTop) {
        outScene->visit(renderer, transform, flags);
        inScene->visit(renderer, transform, flags);
    } else {
        inScene->visit(renderer, transform, flags);
        outScene->visit(renderer, transform, flags);
    }
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    getEventDispatcher()->setEnabled(false);
    outScene->onExitTransitionDidStart();
    inScene->onEnter();
}

bool TransitionScene::isInterrupted() const {
    return Director::getInstance()->getNextScene() != inScene;
}

void TransitionScene::onExit() {
    Scene::onExit();
    getEventDispatcher()->setEnabled(true);
    outScene->onExit();
    // `sendCleanupToScene` is only set here or in `setNewScene`, so `cleanup` does nothing to
    // either scene unless the director asked for cleanup.
    if (isInterrupted()) {
        // The incoming scene will not run: undo its enter like the outgoing scene's.
        sendCleanupToScene = Director::getInstance()->isSendCleanupToScene();
        inScene->onExitTransitionDidStart();
        inScene->onExit();
    } else {
        inScene->onEnterTransitionDidFinish();
    }
}

void TransitionScene::cleanup() {
    // Read before `Scene::cleanup`, at the same point the director's next scene is still set.
    bool interrupted = isInterrupted();
    Scene::cleanup();
    if (sendCleanupToScene) {
        outScene->cleanup();
        if (interrupted) inScene->cleanup();
    }
}

void TransitionScene::hideOutShowIn() {
    inScene->setVisible(true);
    outScene->setVisible(false);
}

void TransitionScene::finish() {
    resetScene(inScene, true);
    resetScene(outScene, false);
    // Interval 0 makes the switch happen at the next scheduler tick rather than inside the running
    // action.
    schedule(GE_SCHEDULE_SELECTOR(TransitionScene::setNewScene), 0);
}

void TransitionScene::setNewScene(float dt) {
    unschedule(GE_SCHEDULE_SELECTOR(TransitionScene::setNewScene));
    // A transition that another one has taken over (it is that one's outgoing scene)
    // must not switch scenes behind the director's back.
    if (Director::getInstance()->getRunningScene() != this) return;
    sendCleanupToScene = Director::getInstance()->isSendCleanupToScene();
    Director::getInstance()->replaceScene(inScene);
    // Undoes the hiding done by `finish`.
    outScene->setVisible(true);
}

}  // namespace ge
