#pragma once

#include "foundation/Mat4.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"

namespace ge {

class ActionManager;
class Director;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

enum class MatrixStackType : int {
    MATRIX_STACK_MODELVIEW = 0,
    MATRIX_STACK_PROJECTION = 1,
    MATRIX_STACK_TEXTURE = 2,
};

// How the director projects the scene (Director::Projection).
enum class DirectorProjection : int {
    _2D = 0,
    _3D = 1,
    CUSTOM = 2,
    DEFAULT = _3D,
};

// The director as the modules below it see it. The director drives the frame and so
// sits at the top of the engine, above everything it drives; the scene graph, the
// renderer, content, platform and sound code still need what it owns (scheduler,
// event dispatcher, renderer, texture cache, the matrix stacks, the window size).
// They reach it through this interface, which the director implements and installs,
// and never include the director itself. Main thread only, like the director.
class DirectorServices {
  public:
    // The director, created on first use (as Director::getInstance does). Null only
    // in a program that links no director.
    static DirectorServices* get();
    // The director if one exists; never creates one.
    static DirectorServices* getIfExists();
    // How to reach the director: set once by the director's own module.
    using Accessor = DirectorServices* (*)();
    static void install(Accessor getOrCreate, Accessor getIfExists);

    // The director itself, for code above it that was handed this interface.
    virtual Director* getDirector() = 0;

    virtual Scheduler* getScheduler() const = 0;
    virtual ActionManager* getActionManager() const = 0;
    virtual EventDispatcher* getEventDispatcher() const = 0;
    virtual Renderer* getRenderer() const = 0;
    virtual TextureCache* getTextureCache() const = 0;
    virtual GLView* getOpenGLView() const = 0;
    virtual Scene* getRunningScene() const = 0;

    virtual const Size& getWinSize() const = 0;
    virtual float getContentScaleFactor() const = 0;
    virtual DirectorProjection getProjection() const = 0;
    virtual float getZEye() const = 0;
    // A point in window coordinates (origin top left) in GL coordinates.
    virtual Vec2 convertToGL(const Vec2& point) = 0;
    virtual unsigned int getTotalFrames() const = 0;
    virtual double getAnimationInterval() const = 0;

    // Matrix stacks; type values other than the three kinds are ignored.
    virtual void pushMatrix(MatrixStackType type) = 0;
    virtual void popMatrix(MatrixStackType type) = 0;
    virtual void loadIdentityMatrix(MatrixStackType type) = 0;
    virtual void loadMatrix(MatrixStackType type, const Mat4& mat) = 0;
    virtual void multiplyMatrix(MatrixStackType type, const Mat4& mat) = 0;
    virtual const Mat4& getMatrix(MatrixStackType type) const = 0;
    virtual void resetMatrixStack() = 0;

    // One display-link tick; after a purge the director is gone when this returns.
    virtual void mainLoop() = 0;
    // Draws one frame now.
    virtual void drawScene() = 0;
    // The GL view's design resolution changed: the window size follows it.
    virtual void designResolutionChanged(const Size& designSize) = 0;

  protected:
    DirectorServices() = default;
    ~DirectorServices() = default;
};

}  // namespace ge
