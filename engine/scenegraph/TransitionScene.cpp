/*
 * Runs a scene change between two scenes it retains: the running scene going out and the incoming
 * scene. On enter it disables the event dispatcher, starts the outgoing scene's exit and enters
 * the incoming scene, and draw visits both in the order orderScenes chose. finish resets both
 * scenes and schedules setNewScene, which hands the incoming scene to the director. onExit and
 * cleanup then complete or undo both scenes' hooks, depending on whether another scene has
 * replaced the incoming one.
 */
#include "scenegraph/TransitionScene.h"

#include "foundation/Director.h"
#include "foundation/EventDispatcher.h"
#include "foundation/Log.h"

namespace ge {
namespace {

// Restores position, scale, rotation and the additional transform to their defaults and sets
// visibility.
void resetScene(Scene* scene, bool visible) {
    scene->setVisible(visible);
    scene->setPosition(0, 0);
    scene->setScale(1.0f);
    scene->setRotation(0);
    scene->setAdditionalTransform(nullptr);
}

}  // namespace

TransitionScene::~TransitionScene() {
    if (_inScene) _inScene->release();
    if (_outScene) _outScene->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* incoming) {
    Director* director = Director::getInstance();
    if (!incoming) {
        log("TransitionScene: no incoming scene");
        return false;
    }
    // A transition into the scene that is already running is refused.
    if (incoming == director->getRunningScene()) {
        log("TransitionScene: the incoming scene is the running scene");
        return false;
    }
    if (!Scene::init()) return false;
    _duration = duration;
    incoming->retain();
    _inScene = incoming;
    _outScene = director->getRunningScene();
    // With no running scene, a new empty scene serves as the outgoing one. It is retained like the
    // incoming scene, and the destructor releases both.
    if (!_outScene) _outScene = Scene::create();
    _outScene->retain();
    orderScenes();
    return true;
}

void TransitionScene::orderScenes() {
    _isInSceneOnTop = true;
}

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    Scene::draw(renderer, transform, flags);
    // The scene visited second is drawn on top.
    if (_isInSceneOnTop) {
        _outScene->visit(renderer, transform, flags);
        _inScene->visit(renderer, transform, flags);
    } else {
        _inScene->visit(renderer, transform, flags);
        _outScene->visit(renderer, transform, flags);
    }
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    // Events stay off for the whole transition; onExit turns them back on.
    getEventDispatcher()->setEnabled(false);
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
}

bool TransitionScene::isInterrupted() const {
    Scene* next = Director::getInstance()->getNextScene();
    // Interrupted means the director has a next scene queued that is not the incoming one.
    return next && next != _inScene;
}

void TransitionScene::onExit() {
    Scene::onExit();
    getEventDispatcher()->setEnabled(true);
    _outScene->onExit();
    if (isInterrupted()) {
        // The incoming scene will not run: undo its enter like the outgoing scene's.
        _isSendCleanupToScene = Director::getInstance()->isSendCleanupToScene();
        _inScene->onExitTransitionDidStart();
        _inScene->onExit();
    } else {
        _inScene->onEnterTransitionDidFinish();
    }
}

void TransitionScene::cleanup() {
    bool interrupted = isInterrupted();
    Scene::cleanup();
    // The outgoing scene is cleaned only when the director asked for cleanup. The incoming scene
    // is also cleaned only when it was interrupted.
    if (_isSendCleanupToScene) {
        _outScene->cleanup();
        if (interrupted) _inScene->cleanup();
    }
}

void TransitionScene::hideOutShowIn() {
    _inScene->setVisible(true);
    _outScene->setVisible(false);
}

void TransitionScene::finish() {
    resetScene(_inScene, true);
    resetScene(_outScene, false);
    // An interval of 0 runs setNewScene on a scheduler tick rather than inside the caller.
    schedule(GE_SCHEDULE_SELECTOR(TransitionScene::setNewScene), 0);
}

void TransitionScene::setNewScene(float dt) {
    // Unscheduled first so the switch happens only once.
    unschedule(GE_SCHEDULE_SELECTOR(TransitionScene::setNewScene));
    // A transition that another one has taken over (it is that one's outgoing scene)
    // must not switch scenes behind the director's back.
    if (Director::getInstance()->getRunningScene() != this) return;
    _isSendCleanupToScene = Director::getInstance()->isSendCleanupToScene();
    Director::getInstance()->replaceScene(_inScene);
    // The outgoing scene, hidden by finish, is shown again after the switch.
    _outScene->setVisible(true);
}

}  // namespace ge
