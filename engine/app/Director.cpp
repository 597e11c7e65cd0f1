/*
 * Runs the engine's single director: the first getInstance call builds it, init creates the
 * scheduler, action manager, event dispatcher, renderer, texture cache and console, and each
 * display-link tick enters mainLoop, which calls drawScene. Scene requests (run, push, replace,
 * pop) only set _nextScene; the actual switch happens at the start of the next frame's drawing in
 * setNextScene. End and restart are also deferred: they set flags that mainLoop acts on before
 * drawing. Frame timing keeps _lastUpdate shared between calculateDeltaTime and calculateMPF. The
 * statistics labels and their smoothing state live at file scope and survive director restarts.
 */
#include "app/Director.h"

#include "app/Console.h"
#include "app/StatsImage.h"
#include "app/TransitionScene.h"
#include "content/AnimationCache.h"
#include "content/DrawingPrimitives.h"
#include "content/FontFNT.h"
#include "content/FontFreeType.h"
#include "content/LabelAtlas.h"
#include "content/SpriteFrameCache.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "foundation/AsyncTaskPool.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/ScriptEngineManager.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scenegraph/ActionManager.h"
#include "scenegraph/Scene.h"

#include <cstdio>
#include <new>
#include <string>

namespace ge {

// Listeners subscribe by these names; each event object made in init carries the director as its
// user data.
const char* Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* Director::EVENT_AFTER_DRAW = "director_after_draw";

namespace {

// Set by getInstance and cleared by the destructor only when it points at the director being
// destroyed.
DisplayLinkDirector* sharedDirector = nullptr;

// The pointer is nulled before release, so code run by the release sees null rather than a pointer
// to a dying object. A null pointer is left as it is.
template <class T>
void releaseAndClear(T*& object) {
    T* old = object;
    object = nullptr;
    if (old) old->release();
}

}  // namespace

// If the nothrow allocation fails, the result is null and the next call tries again. _invalid is
// set before init so the new director counts as animating.
Director* Director::getInstance() {
    if (!sharedDirector) {
        sharedDirector = new (std::nothrow) DisplayLinkDirector();
        if (!sharedDirector) return nullptr;
        sharedDirector->_invalid = false;
        sharedDirector->init();
    }
    return sharedDirector;
}

Director* Director::getInstanceIfExists() {
    return sharedDirector;
}

namespace {
// The modules below the director reach it through DirectorServices.
[[maybe_unused]] const bool servicesInstalled = [] {
    // The first factory creates the director on demand; the second only reports an existing one
    // and never creates it.
    DirectorServices::install([]() -> DirectorServices* { return Director::getInstance(); },
                              []() -> DirectorServices* { return Director::getInstanceIfExists(); });
    return true;
}();
}  // namespace

}  // namespace ge

// Named in the link options of every program that links the app module
// (engine/CMakeLists.txt): the installation above then runs even in a program that
// never names the director itself.
extern const int ge_app_director_services;
// A definition the linker must keep, which keeps this object file and its static initializer in
// the program.
const int ge_app_director_services = 1;

namespace ge {

Director::Director() = default;

// Configuration values are read first, so the animation interval, projection and texture defaults
// are in place before any subsystem exists. The scheduler must exist before the action manager is
// registered with it. The renderer comes last and has no GL view until setOpenGLView.
bool Director::init() {
    setDefaultValues();

    _notificationNode = nullptr;
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.reserve(15);
    _accumDt = 0.0f;
    _frameRate = 0.0f;
    _totalFrames = 0;
    _FPSLabel = _drawnBatchesLabel = _drawnVerticesLabel = nullptr;
    // A zero time; startAnimation overwrites it with the real clock before the first frame is
    // timed.
    _lastUpdate = new host::Clock::TimeOfDay{0, 0};
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _restartDirectorInNextLoop = false;
    _winSizeInPoints = Size(0, 0);
    _openGLView = nullptr;
    _contentScaleFactor = 1.0f;

    _console = new Console();
    Console::install(_console);

    _scheduler = new Scheduler();
    _actionManager = new ActionManager();
    // The action manager is updated on every scheduler tick at system priority and starts
    // unpaused.
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);

    _eventDispatcher = new EventDispatcher();
    _eventAfterDraw = new EventCustom(EVENT_AFTER_DRAW);
    _eventAfterDraw->setUserData(this);
    _eventAfterVisit = new EventCustom(EVENT_AFTER_VISIT);
    _eventAfterVisit->setUserData(this);
    _eventAfterUpdate = new EventCustom(EVENT_AFTER_UPDATE);
    _eventAfterUpdate->setUserData(this);
    _eventProjectionChanged = new EventCustom(EVENT_PROJECTION_CHANGED);
    _eventProjectionChanged->setUserData(this);

    initTextureCache();
    initMatrixStack();
    _renderer = new Renderer();
    return true;
}

// The renderer and the time record are owned outright and deleted; the other subsystems are
// reference counted and released. The console is uninstalled before its release.
Director::~Director() {
    releaseStatsLabels();
    releaseAndClear(_runningScene);
    releaseAndClear(_notificationNode);
    releaseAndClear(_scheduler);
    releaseAndClear(_actionManager);

    releaseAndClear(_eventAfterUpdate);
    releaseAndClear(_eventAfterDraw);
    releaseAndClear(_eventAfterVisit);
    releaseAndClear(_eventProjectionChanged);

    delete _renderer;
    _renderer = nullptr;
    if (_console) Console::uninstall(_console);
    releaseAndClear(_console);
    releaseAndClear(_eventDispatcher);

    delete _lastUpdate;
    _lastUpdate = nullptr;

    Configuration::destroyInstance();

    // After this, getInstanceIfExists returns null.
    if (sharedDirector == this) sharedDirector = nullptr;
    // Scenes still stacked go last; a destructor that asks for the director then
    // sees none rather than this half-ended one.
    _scenesStack.clear();
}

// Example: ge.fps of 30 gives an interval of 1/30 ≈ 0.0333 s, and the default 60 gives ≈ 0.0167 s.
// An unrecognized projection or pixel-format string leaves the earlier value in place.
void Director::setDefaultValues() {
    Configuration* conf = Configuration::getInstance();

    double fps = conf->getValue("ge.fps", Value(60)).asDouble();
    _oldAnimationInterval = _animationInterval = 1.0 / fps;

    _displayStats = conf->getValue("ge.display_fps", Value(false)).asBool();

    std::string projection = conf->getValue("ge.gl.projection", Value("3d")).asString();
    if (projection == "3d") {
        _projection = Projection::_3D;
    } else if (projection == "2d") {
        _projection = Projection::_2D;
    } else if (projection == "custom") {
        _projection = Projection::CUSTOM;
    }

    std::string pixelFormat = conf->getValue("ge.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888") {
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA8888);
    } else if (pixelFormat == "rgba4444") {
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
    } else if (pixelFormat == "rgba5551") {
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGB5A1);
    }

    bool pvrAlphaPremultiplied = conf->getValue("ge.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool();
    Image::setPVRImagesHavePremultipliedAlpha(pvrAlphaPremultiplied);
}

// Passing the current view does nothing. The new view is retained before the old one is released.
// The window size then follows the view's design resolution, statistics labels are rebuilt, GL
// defaults apply only when a view is present, and the event dispatcher is enabled.
void Director::setOpenGLView(GLView* view) {
    if (_openGLView == view) return;

    Configuration::getInstance()->gatherGPUInfo();

    if (view) view->retain();
    releaseAndClear(_openGLView);
    _openGLView = view;
    if (_openGLView) _winSizeInPoints = _openGLView->getDesignResolutionSize();

    statsLayoutChanged();
    if (_openGLView) setGLDefaultValues();
    _renderer->initGLView();
    if (_eventDispatcher) _eventDispatcher->setEnabled(true);
}

void Director::setGLDefaultValues() {
    // Premultiplied-alpha blending, no depth test, then the stored projection is reapplied for the
    // current window size.
    applyBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    setDepthTest(false);
    setProjection(_projection);
}

void Director::setDepthTest(bool on) {
    _renderer->setDepthTest(on);
}

// Example: a height of 768 points gives an eye distance of about 664.
float Director::getZEye() const {
    return _winSizeInPoints.height / 1.1566f;
}

// The viewport always covers the whole window in points. For 3D, a window of 1024×768 gives aspect
// 1.333, near plane 10 and far plane ≈664 + 384 = 1048, with the eye above the window's center
// looking toward z = 0. For 2D, the orthographic box spans the window with depth −1024 to 1024.
// Both cases reset the modelview top to identity. CUSTOM leaves every matrix untouched but is
// still recorded.
void Director::setProjection(Projection projection) {
    const Size size = _winSizeInPoints;
    if (_openGLView) _openGLView->setViewPortInPoints(0, 0, size.width, size.height);

    switch (projection) {
        case Projection::_3D: {
            const float zeye = getZEye();
            Mat4 perspective, lookAt;
            loadIdentityMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
            Mat4::createPerspective(60, size.width / size.height, 10, zeye + size.height / 2, &perspective);
            multiplyMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, perspective);
            Vec3 eye(size.width / 2, size.height / 2, zeye), center(size.width / 2, size.height / 2, 0.0f),
                up(0.0f, 1.0f, 0.0f);
            Mat4::createLookAt(eye, center, up, &lookAt);
            multiplyMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, lookAt);
            loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
            break;
        }
        case Projection::_2D: {
            Mat4 orthographic;
            loadIdentityMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
            Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
            multiplyMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, orthographic);
            loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
            break;
        }
        default:
            break;
    }

    _projection = projection;
    setProjectionMatrixDirty();
    // Sent for every projection, including CUSTOM.
    _eventDispatcher->dispatchEvent(_eventProjectionChanged);
}

void Director::setContentScaleFactor(float scaleFactor) {
    // The comparison is exact. Labels are rebuilt only when the factor actually changes.
    if (scaleFactor != _contentScaleFactor) {
        _contentScaleFactor = scaleFactor;
        statsLayoutChanged();
    }
}

// Retaining before releasing keeps a node alive when the same node is set again.
void Director::setNotificationNode(Node* node) {
    if (node) node->retain();
    releaseAndClear(_notificationNode);
    _notificationNode = node;
}

void Director::designResolutionChanged(const Size& designSize) {
    _winSizeInPoints = designSize;
    statsLayoutChanged();
    setGLDefaultValues();
}

Size Director::getWinSizeInPixels() const {
    // Example: 480×320 points at factor 2 gives 960×640 pixels.
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const {
    return _openGLView ? _openGLView->getVisibleSize() : Size(0, 0);
}

Vec2 Director::getVisibleOrigin() const {
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

// The screen point is mapped to normalized device coordinates with y flipped. With a 480×320
// design size, (0,0) becomes (−1, 1) and (480,320) becomes (1, −1). It is given the clip depth of
// the origin, m[14]/m[15] of projection × modelview, and then taken back through the inverse
// transform with a perspective divide.
Vec2 Director::convertToGL(const Vec2& point) {
    Mat4 transform;
    Mat4::multiply(_projectionMatrixStack.back(), _modelViewMatrixStack.back(), &transform);
    const float zClip = transform.m[14] / transform.m[15];
    const Size glSize = _openGLView ? _openGLView->getDesignResolutionSize() : Size(0, 0);
    Vec4 clip(2.0f * point.x / glSize.width - 1.0f, 1.0f - 2.0f * point.y / glSize.height, zClip, 1);
    Vec4 glCoord;
    transform.getInversed().transformVector(clip, &glCoord);
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

// ---- Matrix stacks

namespace {
// A type that is not one of the three kinds yields null, and every caller then does nothing.
std::vector<Mat4>* stackFor(MatrixStackType type, std::vector<Mat4>& modelView, std::vector<Mat4>& projection,
                            std::vector<Mat4>& texture) {
    switch (type) {
        case MatrixStackType::MATRIX_STACK_MODELVIEW:
            return &modelView;
        case MatrixStackType::MATRIX_STACK_PROJECTION:
            return &projection;
        case MatrixStackType::MATRIX_STACK_TEXTURE:
            return &texture;
    }
    return nullptr;
}
}  // namespace

void Director::pushMatrix(MatrixStackType type) {
    std::vector<Mat4>* stack = stackFor(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    // Pushing copies the current top, so later changes start from the current transform and are
    // dropped by the matching pop.
    if (stack) stack->push_back(stack->back());
}

void Director::popMatrix(MatrixStackType type) {
    std::vector<Mat4>* stack = stackFor(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    // The bottom matrix stays: every stack always has a top to read.
    if (stack && stack->size() > 1) stack->pop_back();
}

void Director::loadIdentityMatrix(MatrixStackType type) {
    std::vector<Mat4>* stack = stackFor(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    if (stack) stack->back() = Mat4::IDENTITY;
}

void Director::loadMatrix(MatrixStackType type, const Mat4& mat) {
    std::vector<Mat4>* stack = stackFor(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    if (stack) stack->back() = mat;
}

void Director::multiplyMatrix(MatrixStackType type, const Mat4& mat) {
    std::vector<Mat4>* stack = stackFor(type, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    if (stack) stack->back().multiply(mat);
}

const Mat4& Director::getMatrix(MatrixStackType type) const {
    // Any type other than projection or texture reads the modelview stack.
    if (type == MatrixStackType::MATRIX_STACK_PROJECTION) return _projectionMatrixStack.back();
    if (type == MatrixStackType::MATRIX_STACK_TEXTURE) return _textureMatrixStack.back();
    return _modelViewMatrixStack.back();
}

void Director::initMatrixStack() {
    // Each stack ends with exactly one identity matrix, which popMatrix never removes.
    _modelViewMatrixStack.clear();
    _projectionMatrixStack.clear();
    _textureMatrixStack.clear();
    _modelViewMatrixStack.push_back(Mat4::IDENTITY);
    _projectionMatrixStack.push_back(Mat4::IDENTITY);
    _textureMatrixStack.push_back(Mat4::IDENTITY);
}

void Director::resetMatrixStack() {
    initMatrixStack();
}

// ---- Frames

void Director::calculateDeltaTime() {
    // If the clock cannot be read, the delta is zero and _lastUpdate keeps its old time. Example:
    // last update 10 s + 900000 µs and now 11 s + 16000 µs give 1 + (−884000 / 1e6) = 0.116 s. A
    // negative difference is clamped to zero.
    host::Clock::TimeOfDay now;
    if (!host::Clock::read(&now)) {
        _deltaTime = 0;
        return;
    }
    if (_nextDeltaTimeZero) {
        _deltaTime = 0;
        _nextDeltaTimeZero = false;
    } else {
        _deltaTime = static_cast<float>(now.seconds - _lastUpdate->seconds) +
                     static_cast<float>(now.microseconds - _lastUpdate->microseconds) / 1000000.0f;
        if (_deltaTime < 0) _deltaTime = 0;
    }
    *_lastUpdate = now;
}

// The scheduler runs before the scene switch, so a replaceScene issued during the update is drawn
// in this same frame. The modelview push and pop bracket everything the scene and overlays change.
// The frame time is measured after the buffer swap.
void Director::drawScene() {
    calculateDeltaTime();

    if (_openGLView) _openGLView->pollEvents();

    // While paused, nothing is updated but the frame is still drawn.
    if (!_paused) {
        _scheduler->update(_deltaTime);
        _eventDispatcher->dispatchEvent(_eventAfterUpdate);
    }

    _renderer->clear();

    if (_nextScene) setNextScene();

    pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);

    if (_runningScene) {
        // The counters are zeroed only when a scene renders, so the statistics describe this
        // frame's scene.
        _renderer->setDrawnBatches(0);
        _renderer->setDrawnVertices(0);
        _runningScene->render(_renderer);
        _eventDispatcher->dispatchEvent(_eventAfterVisit);
    }

    if (_notificationNode) _notificationNode->visit(_renderer, Mat4::IDENTITY, 0);

    if (_displayStats) showStats();

    _renderer->render();

    _eventDispatcher->dispatchEvent(_eventAfterDraw);

    popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);

    _totalFrames++;

    if (_openGLView) _openGLView->swapBuffers();

    if (_displayStats) calculateMPF();
}

// ---- Scenes

void Director::setNextScene() {
    // When the incoming scene is a transition, the outgoing scene gets no exit calls here. When
    // the incoming scene is the running transition's own in-scene, it gets no enter calls.
    auto* runningTransition = dynamic_cast<TransitionScene*>(_runningScene);
    const bool newIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;
    // A transition has already entered its incoming scene; any other scene that
    // replaces a running transition (the game changed its mind midway) still has to
    // be entered, or its actions, timers and listeners would never run.
    const bool enteredByTransition = runningTransition && runningTransition->getInScene() == _nextScene;

    if (!newIsTransition && _runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        // Only replace and pop ask for cleanup; a scene covered by pushScene is exited but not
        // cleaned up.
        if (_sendCleanupToScene) _runningScene->cleanup();
    }

    // The old scene is released only after its exit calls, and _nextScene is cleared so the switch
    // happens once.
    releaseAndClear(_runningScene);
    _runningScene = _nextScene;
    if (_runningScene) _runningScene->retain();
    _nextScene = nullptr;

    if (!enteredByTransition && _runningScene) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

// The scene becomes the running scene at the next drawScene, not here.
void Director::runWithScene(Scene* scene) {
    if (!scene) {
        log("Director: runWithScene: no scene given");
        return;
    }
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene) {
    if (!scene) {
        log("Director: pushScene: no scene given");
        return;
    }
    // The stack receives the scene at once, while the switch waits for the next frame.
    _sendCleanupToScene = false;
    _scenesStack.pushBack(scene);
    _nextScene = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        log("Director: replaceScene: no scene given");
        return;
    }
    // With nothing running yet, a replace behaves like the first run and also starts the
    // animation.
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    // Replacing with the scene already pending does nothing.
    if (scene == _nextScene) return;

    // A different pending scene is exited if it had started, cleaned up and dropped, so only the
    // newest request takes effect.
    if (_nextScene) {
        if (_nextScene->isRunning()) _nextScene->onExit();
        _nextScene->cleanup();
        _nextScene = nullptr;
    }

    _sendCleanupToScene = true;
    // The top of the stack is overwritten; with an empty stack the scene is pushed, so the count
    // becomes one.
    if (_scenesStack.empty()) {
        _scenesStack.pushBack(scene);
    } else {
        _scenesStack.replace(_scenesStack.size() - 1, scene);
    }
    _nextScene = scene;
}

void Director::popScene() {
    if (_scenesStack.empty()) {
        log("Director: popScene: no scene to pop");
        return;
    }
    // Popping the last scene ends the director at the next tick; otherwise the new top becomes the
    // next scene.
    _scenesStack.popBack();
    if (_scenesStack.empty()) {
        end();
    } else {
        _sendCleanupToScene = true;
        _nextScene = _scenesStack.back();
    }
}

// ---- Life

void Director::pause() {
    // Pausing slows the display link to 4 ticks per second and saves the old interval for resume.
    if (_paused) return;
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(0.25);
    _paused = true;
}

void Director::resume() {
    if (!_paused) return;
    setAnimationInterval(_oldAnimationInterval);
    _paused = false;
    // Forcing the next delta to zero keeps the time spent paused out of the scheduler.
    _deltaTime = 0;
    _nextDeltaTimeZero = true;
}

void Director::end() {
    // mainLoop sees the flag at the next tick and purges the director there.
    _purgeDirectorInNextLoop = true;
}

// The scheduler and action manager objects survive, but every timer is removed, including the
// action manager's own update, which restartDirector registers again. Scenes are exited and
// cleaned up, the animation stops, statistics may be built again, and the shared caches and
// singletons are destroyed, with the texture cache last.
void Director::reset() {
    _scheduler->unscheduleAll();
    if (_eventDispatcher) _eventDispatcher->removeAllEventListeners();

    if (_runningScene) {
        _runningScene->onExit();
        _runningScene->cleanup();
        releaseAndClear(_runningScene);
    }
    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.clear();

    stopAnimation();

    releaseStatsLabels();
    _statsLabelsTried = false;

    FontFNT::purgeCachedData();
    FontFreeType::shutdownFreeType();
    releasePrimitiveShader();

    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();

    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();

    FileUtils::destroyInstance();
    AsyncTaskPool::destroyInstance();
    UserDefault::destroyInstance();

    invalidateStateCache();

    destroyTextureCache();
}

void Director::purgeDirector() {
    reset();
    if (_openGLView) {
        // The view pointer is cleared before end is called on the view.
        GLView* view = _openGLView;
        _openGLView = nullptr;
        // The view releases itself.
        view->end();
    }
    // The last reference: the director is deleted here, and nothing may use it afterwards.
    release();
}

void Director::restartDirector() {
    reset();
    // reset destroyed the texture cache and removed all timers, so both are set up again before
    // the script engine hears of the restart.
    initTextureCache();
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
    PoolManager::getInstance()->getCurrentPool()->clear();
    ScriptEngineManager::sendRestartEvent();
}

void Director::initTextureCache() {
    _textureCache = new TextureCache();
}

void Director::destroyTextureCache() {
    if (_textureCache) {
        // waitForQuit is called before the cache is released.
        _textureCache->waitForQuit();
        releaseAndClear(_textureCache);
    }
}

// ---- Statistics

namespace {
// Kept across frames and across directors, like the frame timing itself.
float previousSmoothedDelta = 0.016f;
// Starting at zero, the first smoothed value is a tenth of the first raw frame time.
float previousSecondsPerFrame = 0.0f;
// The last counts written to the labels; a label text changes only when its count differs from
// these.
unsigned long lastShownBatches = 0;
unsigned long lastShownVertices = 0;

// The cache key for the digit texture, removed whenever the labels are rebuilt.
const char* const kStatsTextureKey = "/ge_fps_images";
}  // namespace

// The labels are made the first time statistics are shown (most runs never show
// them, and they cost a texture and two programs); once made, they are made again
// for a new content scale, design size or view, keeping their texts.
void Director::statsLayoutChanged() {
    // Clearing the flag lets showStats try again after a failure; labels are rebuilt here only if
    // some already exist.
    _statsLabelsTried = false;
    if (_FPSLabel || _drawnBatchesLabel || _drawnVerticesLabel) createStatsLabel();
}

// Existing texts are carried over only when all three labels exist. With none, the starting texts
// are used and the change counters reset. With only some, the starting texts are used and the
// counters are kept.
void Director::createStatsLabel() {
    std::string fpsText = "00.0";
    std::string batchesText = "000";
    std::string verticesText = "00000";

    if (_FPSLabel && _drawnBatchesLabel && _drawnVerticesLabel) {
        fpsText = _FPSLabel->getString();
        batchesText = _drawnBatchesLabel->getString();
        verticesText = _drawnVerticesLabel->getString();
    } else if (!_FPSLabel && !_drawnBatchesLabel && !_drawnVerticesLabel) {
        // Fresh labels show the starting texts, so the counters they compare against
        // start again too; otherwise an unchanged count would never reach a new label.
        lastShownBatches = 0;
        lastShownVertices = 0;
    }
    if (_FPSLabel || _drawnBatchesLabel || _drawnVerticesLabel) {
        releaseStatsLabels();
        if (_textureCache) _textureCache->removeTextureForKey(kStatsTextureKey);
        FileUtils::getInstance()->purgeCachedEntries();
    }
    if (!_textureCache) return;

    // The digit texture is made as RGBA4444, and the previous default format is restored on every
    // path out of here.
    const Texture2D::PixelFormat savedFormat = Texture2D::getDefaultAlphaPixelFormat();
    Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);

    auto* image = new Image();
    if (!image->initWithImageData(statsImagePng(), statsImagePngSize())) {
        log("Director: statistics: the built-in digit image does not decode; no statistics are shown");
        image->release();
        Texture2D::setDefaultAlphaPixelFormat(savedFormat);
        return;
    }
    Texture2D* texture = _textureCache->addImageForKey(image, kStatsTextureKey);
    image->release();
    if (!texture) {
        log("Director: statistics: the built-in digit image gives no texture; no statistics are shown");
        Texture2D::setDefaultAlphaPixelFormat(savedFormat);
        return;
    }

    // The labels ignore the content scale and are scaled by its inverse, so at factor 2 they are
    // drawn at scale 0.5. Each glyph cell is 12×32, and the characters start at '.'.
    const float scale = 1.0f / _contentScaleFactor;
    auto makeLabel = [&](const std::string& text) {
        LabelAtlas* label = LabelAtlas::create();
        label->retain();
        label->setIgnoreContentScaleFactor(true);
        label->initWithString(text, texture, 12, 32, '.');
        label->setScale(scale);
        return label;
    };
    _FPSLabel = makeLabel(fpsText);
    _drawnBatchesLabel = makeLabel(batchesText);
    _drawnVerticesLabel = makeLabel(verticesText);

    Texture2D::setDefaultAlphaPixelFormat(savedFormat);

    // The row step is truncated to whole points: factor 1 gives 22, factor 2 gives 11, and factor
    // 3 gives 7. The FPS label sits at the visible origin, with batches and vertices one and two
    // steps above it.
    const float step = static_cast<float>(static_cast<int>(22 / _contentScaleFactor));
    const Vec2 origin = getVisibleOrigin();
    _drawnVerticesLabel->setPosition(Vec2(0, step * 2) + origin);
    _drawnBatchesLabel->setPosition(Vec2(0, step) + origin);
    _FPSLabel->setPosition(origin);
}

void Director::releaseStatsLabels() {
    releaseAndClear(_FPSLabel);
    releaseAndClear(_drawnBatchesLabel);
    releaseAndClear(_drawnVerticesLabel);
}

void Director::showStats() {
    // A failed build is not retried every frame; statsLayoutChanged clears the flag again.
    _accumDt += _deltaTime;
    if (!_FPSLabel && !_statsLabelsTried) {
        // Tried once until the layout changes, so a failure is logged once, not every frame.
        _statsLabelsTried = true;
        createStatsLabel();
    }
    if (!_FPSLabel || !_drawnBatchesLabel || !_drawnVerticesLabel) return;

    // Exponential smoothing: with a previous 0.016 and a delta of 0.033, the result is 0.0033 +
    // 0.0144 = 0.0177, shown as about 56.5 frames per second.
    const float smoothedDelta = 0.1f * _deltaTime + 0.9f * previousSmoothedDelta;
    previousSmoothedDelta = smoothedDelta;
    _frameRate = 1.0f / smoothedDelta;

    char buffer[64];
    // The FPS text is rewritten only once more than 0.1 s of frame time has accumulated.
    if (_accumDt > 0.1f) {
        snprintf(buffer, sizeof buffer, "%.1f / %.3f", _frameRate, _secondsPerFrame);
        _FPSLabel->setString(buffer);
        _accumDt = 0;
    }

    const auto batches = static_cast<unsigned long>(_renderer->getDrawnBatches());
    if (batches != lastShownBatches) {
        snprintf(buffer, sizeof buffer, "GL calls:%6lu", batches);
        _drawnBatchesLabel->setString(buffer);
        lastShownBatches = batches;
    }
    const auto vertices = static_cast<unsigned long>(_renderer->getDrawnVertices());
    if (vertices != lastShownVertices) {
        snprintf(buffer, sizeof buffer, "GL verts:%6lu", vertices);
        _drawnVerticesLabel->setString(buffer);
        lastShownVertices = vertices;
    }

    // The labels are queued after the scene and notification node, so they draw over them.
    _drawnVerticesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _drawnBatchesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _FPSLabel->visit(_renderer, Mat4::IDENTITY, 0);
}

void Director::calculateMPF() {
    // The time runs from the start of this frame, when calculateDeltaTime set _lastUpdate, to
    // after the buffer swap, smoothed like the FPS value. A failed clock read keeps the previous
    // value.
    host::Clock::TimeOfDay now;
    if (!host::Clock::read(&now)) return;
    const float raw = static_cast<float>(now.seconds - _lastUpdate->seconds) +
                      static_cast<float>(now.microseconds - _lastUpdate->microseconds) / 1000000.0f;
    _secondsPerFrame = 0.1f * raw + 0.9f * previousSecondsPerFrame;
    previousSecondsPerFrame = _secondsPerFrame;
}

// ---- Display-link director

void DisplayLinkDirector::startAnimation() {
    // Restarts the frame clock, marks the animation as running, passes the interval to the
    // application if one exists, and makes the first delta zero.
    host::Clock::read(_lastUpdate);
    _invalid = false;
    if (Application* application = Application::getInstance()) application->setAnimationInterval(_animationInterval);
    _nextDeltaTimeZero = true;
}

void DisplayLinkDirector::stopAnimation() {
    _invalid = true;
}

// While stopped, the interval is only stored and is passed on at the next startAnimation. While
// running, a stop and start hands it on now.
void DisplayLinkDirector::setAnimationInterval(double interval) {
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation();
    }
}

// Purge and restart are handled before any drawing and skip the frame. Autoreleased objects are
// freed only after a frame is drawn.
void DisplayLinkDirector::mainLoop() {
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
        // The director no longer exists.
        return;
    }
    if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
        return;
    }
    if (_invalid) return;
    drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace ge
