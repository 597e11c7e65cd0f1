#pragma once

#include "foundation/Mat4.h"
#include "foundation/Vec3.h"
#include "renderer/CameraView.h"
#include "scenegraph/Frustum.h"
#include "scenegraph/Node.h"

namespace ge {

class Scene;

// A node that supplies the view-projection matrix a scene is drawn with. A scene draws
// its tree once per visible camera registered with it, in ascending depth; during each
// pass that camera is the visiting camera.
class Camera : public Node, public CameraView {
  public:
    // Cameras draw the nodes whose mask shares a bit with their flag.
    enum class CameraFlag : unsigned short {
        DEFAULT = 1,
        USER1 = 1 << 1,
        USER2 = 1 << 2,
        USER3 = 1 << 3,
        USER4 = 1 << 4,
        USER5 = 1 << 5,
        USER6 = 1 << 6,
        USER7 = 1 << 7,
        USER8 = 1 << 8,
    };

    // Set up for the director's current projection, depth 0.
    static Camera* create();
    // The camera whose pass a scene is drawing; null outside a scene's render.
    static Camera* getVisitingCamera() { return visitingCamera; }

    ~Camera() override;

    // Set-up from the director's window size and projection kind.
    bool initDefault();
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    // How far in front of the camera the transform's translation lies.
    float getDepthInView(const Mat4& transform) const override;
    bool isRunningSceneDefault() const override;

    void setDepth(int depth);
    int getDepth() const { return _depth; }
    unsigned short getCameraFlag() const { return cameraFlag; }
    void setCameraFlag(unsigned short flag) { cameraFlag = flag; }

    // Joins the camera list of the scene (and leaves the previous one).
    void setScene(Scene* scene);
    Scene* getRegisteredScene() const { return _scene; }

    void onEnter() override;
    void onExit() override;

    float getFOV() const { return _fieldOfView; }
    float getNearPlane() const { return nearPlane; }
    float getFarPlane() const { return farPlane; }

  protected:
    Camera();

    friend class Scene;
    // Where the camera sits in its scene's space (in world space outside a scene).
    Mat4 getPlacement() const;
    static Camera* visitingCamera;
    // Sets the visiting camera, for the scene graph and the renderer alike.
    static void setVisitingCamera(Camera* camera);

    Scene* _scene = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 viewProjection;
    float _fieldOfView = 0;
    float orthoWidth = 0;
    float orthoHeight = 0;
    float _aspectRatio = 0;
    float nearPlane = 0;
    float farPlane = 0;
    mutable bool viewProjectionDirty = true;
    unsigned short cameraFlag = 1;
    mutable Frustum frustum;
    mutable bool frustumDirty = true;
    int _depth = -1;
};

// Sort order of a scene's cameras: lower depth first.
bool compareCamerasByDepth(const Camera* a, const Camera* b);

}  // namespace ge
