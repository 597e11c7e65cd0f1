#pragma once

#include "foundation/DirectorServices.h"
#include "foundation/Mat4.h"
#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"
#include "foundation/Vector.h"
#include "platform/host/Clock.h"

#include <cstdint>
#include <vector>

namespace ge {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// The engine's conductor: owns the scheduler, action manager, event dispatcher,
// renderer, texture cache and console; keeps the scene stack and the matrix stacks;
// and draws one frame per display-link tick. Main thread only. The modules below
// see it only through DirectorServices.
class Director : public Ref, public DirectorServices {
  public:
    static const char* EVENT_PROJECTION_CHANGED;
    static const char* EVENT_AFTER_UPDATE;
    static const char* EVENT_AFTER_VISIT;
    static const char* EVENT_AFTER_DRAW;

    using Projection = DirectorProjection;

    // The director, created on first use.
    static Director* getInstance();
    // The director if one exists; never creates one.
    static Director* getInstanceIfExists();

    ~Director() override;
    virtual bool init();

    // Animation and life.
    virtual void setAnimationInterval(double interval) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    // One display-link tick. After a purge the director is gone when this returns.
    void mainLoop() override = 0;

    double getAnimationInterval() const override { return _animationInterval; }
    bool isPaused() const { return _paused; }
    void pause();
    void resume();
    // Ends the director at the next tick.
    void end();
    void reset();
    void purgeDirector();
    void restartDirector();

    // Set-up.
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const override { return _openGLView; }
    void setGLDefaultValues();
    void setProjection(Projection projection);
    Projection getProjection() const override { return _projection; }
    void setDepthTest(bool on);
    float getZEye() const override;
    void setContentScaleFactor(float scaleFactor);
    float getContentScaleFactor() const override { return _contentScaleFactor; }
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    bool isDisplayStats() const { return _displayStats; }

    Scheduler* getScheduler() const override { return _scheduler; }
    ActionManager* getActionManager() const override { return _actionManager; }
    EventDispatcher* getEventDispatcher() const override { return _eventDispatcher; }
    Renderer* getRenderer() const override { return _renderer; }
    Console* getConsole() const { return _console; }
    TextureCache* getTextureCache() const override { return _textureCache; }
    Scene* getRunningScene() const override { return _runningScene; }
    // The scene that the next frame switches to, null when none is pending.
    Scene* getNextScene() const { return _nextScene; }
    Node* getNotificationNode() const { return _notificationNode; }
    void setNotificationNode(Node* node);
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }
    float getDeltaTime() const { return _deltaTime; }
    unsigned int getTotalFrames() const override { return _totalFrames; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }

    // Geometry.
    const Size& getWinSize() const override { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Vec2 convertToGL(const Vec2& point) override;

    // Matrix stacks; type values other than the three kinds are ignored.
    void pushMatrix(MatrixStackType type) override;
    void popMatrix(MatrixStackType type) override;
    void loadIdentityMatrix(MatrixStackType type) override;
    void loadMatrix(MatrixStackType type, const Mat4& mat) override;
    void multiplyMatrix(MatrixStackType type, const Mat4& mat) override;
    const Mat4& getMatrix(MatrixStackType type) const override;
    void initMatrixStack();
    void resetMatrixStack() override;

    // Scenes.
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    void replaceScene(Scene* scene);
    void popScene();
    size_t getSceneCount() const { return _scenesStack.size(); }

    // One frame: timing, scheduler, scene switch, rendering, statistics, buffer swap.
    void drawScene() override;

  protected:
    Director();

    Director* getDirector() override { return this; }
    // The window size follows the GL view's design resolution; statistics labels already made are rebuilt for it.
    void designResolutionChanged(const Size& designSize) override;

    void setDefaultValues();
    void setNextScene();
    void calculateDeltaTime();
    void initTextureCache();
    void destroyTextureCache();
    void showStats();
    void calculateMPF();
    void createStatsLabel();
    void releaseStatsLabels();
    void statsLayoutChanged();

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;

    std::vector<Mat4> _modelViewMatrixStack;
    std::vector<Mat4> _projectionMatrixStack;
    std::vector<Mat4> _textureMatrixStack;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;

    float _deltaTime = 0.0f;
    GLView* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;
    double _animationInterval = 1.0 / 60;
    double _oldAnimationInterval = 1.0 / 60;
    bool _displayStats = false;
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    LabelAtlas* _FPSLabel = nullptr;
    LabelAtlas* _drawnBatchesLabel = nullptr;
    LabelAtlas* _drawnVerticesLabel = nullptr;
    bool _statsLabelsTried = false;
    bool _paused = false;
    unsigned int _totalFrames = 0;
    float _secondsPerFrame = 1.0f;

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    Vector<Scene*> _scenesStack;

    host::Clock::TimeOfDay* _lastUpdate = nullptr;
    bool _nextDeltaTimeZero = false;
    Projection _projection = Projection::DEFAULT;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Node* _notificationNode = nullptr;
    Renderer* _renderer = nullptr;
    Console* _console = nullptr;
};

// The director driven by the display link.
class DisplayLinkDirector : public Director {
  public:
    DisplayLinkDirector() = default;

    void setAnimationInterval(double interval) override;
    void stopAnimation() override;
    void startAnimation() override;
    void mainLoop() override;

    bool isAnimationStopped() const { return _invalid; }

  protected:
    // True while the animation is stopped.
    bool _invalid = false;

    friend class Director;
};

}  // namespace ge
