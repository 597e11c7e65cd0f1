/*
 * Implements camera nodes: a default projection from the director's settings, orientation by
 * look-at, and cached view and view-projection matrices. The view matrix is recomputed lazily when
 * the camera's placement in its scene changes, which also marks the view-projection and frustum
 * stale. A camera joins its scene's camera list on enter and leaves it on exit or destruction, and
 * depth changes tell its scene to re-sort. The static visiting camera is mirrored into CameraView
 * so the renderer sees the same camera.
 */
#include "scenegraph/Camera.h"

#include "foundation/DirectorServices.h"
#include "foundation/Quaternion.h"
#include "scenegraph/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace ge {

// Set only through setVisitingCamera; the destructor clears it when it names the dying camera.
Camera* Camera::visitingCamera = nullptr;

bool compareCamerasByDepth(const Camera* a, const Camera* b) {
    return a->getDepth() < b->getDepth();
}

Camera::Camera() = default;

Camera::~Camera() {
    // A camera leaves its scene's list on exit; this only guards a camera destroyed while listed.
    if (_scene) setScene(nullptr);
    if (visitingCamera == this) setVisitingCamera(nullptr);
}

void Camera::setVisitingCamera(Camera* camera) {
    visitingCamera = camera;
    CameraView::setVisiting(camera);
}

bool Camera::isRunningSceneDefault() const {
    DirectorServices* director = DirectorServices::getIfExists();
    Scene* scene = director ? director->getRunningScene() : nullptr;
    return scene && scene->getDefaultCamera() == this;
}

// Construction leaves depth at -1, so setDepth(0) here takes effect; with no scene yet it marks
// nothing dirty.
Camera* Camera::create() {
    Camera* camera = new (std::nothrow) Camera();
    if (!camera) return nullptr;
    camera->initDefault();
    camera->autorelease();
    camera->setDepth(0);
    return camera;
}

bool Camera::initDefault() {
    DirectorServices* director = DirectorServices::get();
    const Size& size = director->getWinSize();
    int projection = static_cast<int>(director->getProjection());
    // Kind 1 builds a perspective camera with a 60-degree field of view, at the director's eye
    // distance, looking at the window centre. Kind 0 builds an orthographic one covering the
    // window from the origin. Any other kind leaves the projection as constructed yet still
    // returns true.
    if (projection == 1) {
        float zEye = director->getZEye();
        _fieldOfView = 60.0f;
        _aspectRatio = size.width / size.height;
        nearPlane = 10.0f;
        // The far plane reaches half a window height beyond the z = 0 plane. Example: zEye 600 and
        // height 480 give far 840.
        farPlane = zEye + size.height * 0.5f;
        Mat4::createPerspective(_fieldOfView, _aspectRatio, nearPlane, farPlane, &_projection);
        viewProjectionDirty = true;
        frustumDirty = true;
        setPosition3D(Vec3(size.width * 0.5f, size.height * 0.5f, zEye));
        lookAt(Vec3(size.width * 0.5f, size.height * 0.5f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    } else if (projection == 0) {
        orthoWidth = size.width;
        orthoHeight = size.height;
        nearPlane = -1024.0f;
        farPlane = 1024.0f;
        Mat4::createOrthographicOffCenter(0.0f, orthoWidth, 0.0f, orthoHeight, nearPlane, farPlane, &_projection);
        viewProjectionDirty = true;
        frustumDirty = true;
        setPosition3D(Vec3(0.0f, 0.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
    }
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up) {
    Vec3 upv = up;
    upv.normalize();
    // The z axis points from the target back to the camera, so the camera looks along its negative
    // z.
    Vec3 zaxis = getPosition3D() - target;
    zaxis.normalize();
    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();
    Vec3 yaxis;
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    Mat4 rotation;
    rotation.m[0] = xaxis.x;
    rotation.m[1] = xaxis.y;
    rotation.m[2] = xaxis.z;
    rotation.m[3] = 0;
    rotation.m[4] = yaxis.x;
    rotation.m[5] = yaxis.y;
    rotation.m[6] = yaxis.z;
    rotation.m[7] = 0;
    rotation.m[8] = zaxis.x;
    rotation.m[9] = zaxis.y;
    rotation.m[10] = zaxis.z;
    rotation.m[11] = 0;

    Quaternion q;
    Quaternion::createFromRotationMatrix(rotation, &q);
    // Quaternion to Euler angles in radians; the asin argument is clamped so rounding just beyond
    // ±1 cannot give NaN.
    float rotx = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    double sinY = 2.0 * (static_cast<double>(q.w) * q.y - static_cast<double>(q.x) * q.z);
    float roty = static_cast<float>(std::asin(std::clamp(sinY, -1.0, 1.0)));
    float rotz =
        static_cast<float>(std::atan2(2.0 * (static_cast<double>(q.w) * q.z + static_cast<double>(q.x) * q.y),
                                      1.0 - 2.0 * (static_cast<double>(q.z) * q.z + static_cast<double>(q.y) * q.y)));
    // 57.29578 converts radians to degrees; the z angle takes the opposite sign.
    setRotation3D(Vec3(rotx * 57.29578f, roty * 57.29578f, rotz * -57.29578f));
}

Mat4 Camera::getPlacement() const {
    Mat4 placement = getNodeToWorldTransform();
    // The scene's own transform reaches the drawing once, through the visit; a camera
    // that carried it too would cancel it, and a moved scene would not look moved.
    if (Scene* scene = getScene()) placement = scene->getNodeToParentTransform().getInversed() * placement;
    return placement;
}

const Mat4& Camera::getViewMatrix() const {
    Mat4 viewInv = getPlacement();
    // Exact bytewise comparison with the cached placement. Only a change in some element
    // recomputes the inverse and marks the view-projection and frustum stale.
    if (std::memcmp(viewInv.m, _viewInv.m, sizeof(viewInv.m)) != 0) {
        viewProjectionDirty = true;
        frustumDirty = true;
        _viewInv = viewInv;
        _view = viewInv.getInversed();
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const {
    // Called for its side effect: it refreshes _view and may set viewProjectionDirty before the
    // check below.
    getViewMatrix();
    if (viewProjectionDirty) {
        viewProjectionDirty = false;
        Mat4::multiply(_projection, _view, &viewProjection);
    }
    return viewProjection;
}

float Camera::getDepthInView(const Mat4& transform) const {
    // The third row of the view matrix, dotted with the transform's translation and negated,
    // because points in front of the camera have negative view z. Example: a camera at the origin
    // with identity rotation and a point at z = -5 gives -(1 × -5) = 5.
    Mat4 view = getPlacement().getInversed();
    const float* v = view.m;
    const float* t = transform.m;
    return -(v[2] * t[12] + v[6] * t[13] + v[10] * t[14] + v[14]);
}

void Camera::setDepth(int depth) {
    if (_depth == depth) return;
    _depth = depth;
    // Only a registered camera tells a scene to re-sort.
    if (_scene) _scene->setCameraOrderDirty();
}

void Camera::setScene(Scene* scene) {
    if (_scene == scene) return;
    if (_scene) {
        auto& cameras = _scene->cameras;
        auto found = std::find(cameras.begin(), cameras.end(), this);
        // Leaving does not mark the old scene's order dirty: erasing keeps the remaining cameras
        // in their sorted order.
        if (found != cameras.end()) cameras.erase(found);
        _scene = nullptr;
    }
    if (scene) {
        _scene = scene;
        auto& cameras = scene->cameras;
        // A camera already in the list is not added again and does not mark the order dirty.
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
            scene->setCameraOrderDirty();
        }
    }
}

void Camera::onEnter() {
    // Registers before the children enter, and keeps an explicitly set scene rather than replacing
    // it with the tree's scene.
    if (!_scene) {
        if (Scene* scene = getScene()) setScene(scene);
    }
    Node::onEnter();
}

void Camera::onExit() {
    // Leaves the camera list before the children exit.
    setScene(nullptr);
    Node::onExit();
}

}  // namespace ge
