// Geometry, coordinate conversion, the visit and the colour cascade of Node.
#include "foundation/DirectorServices.h"
#include "foundation/Vec4.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Node.h"

#include <cmath>

namespace ge {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

// Every push, load and pop in visit uses this one stack selector, so the calls stay paired on the
// same stack.
MatrixStackType modelViewStack() {
    return static_cast<MatrixStackType>(0);
}
}  // namespace

// transformUpdated survives until the next visit consumes it, even if the matrix is rebuilt
// earlier by a query.
void Node::markTransformDirty() {
    transformDirty = true;
    inverseDirty = true;
    transformUpdated = true;
}

// ---- Setters

void Node::setPosition(const Vec2& position) {
    setPosition(position.x, position.y);
}

void Node::setPosition(float x, float y) {
    // Setting the same position is a no-op and leaves every flag untouched.
    if (_position.x == x && _position.y == y) return;
    _position.x = x;
    _position.y = y;
    markTransformDirty();
    // An explicit position takes over from the normalized one; otherwise the next visit would
    // overwrite it.
    usingNormalizedPosition = false;
}

void Node::getPosition(float* x, float* y) const {
    *x = _position.x;
    *y = _position.y;
}

void Node::setPositionX(float x) {
    setPosition(x, _position.y);
}

void Node::setPositionY(float y) {
    setPosition(_position.x, y);
}

void Node::setPosition3D(const Vec3& position) {
    // Z is set first; the two calls each dirty the transform only if their part really changed.
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

void Node::setPositionZ(float positionZ) {
    if (_positionZ == positionZ) return;
    _positionZ = positionZ;
    markTransformDirty();
}

void Node::setNormalizedPosition(const Vec2& position) {
    if (normalizedPosition.x == position.x && normalizedPosition.y == position.y) return;
    // Only the fraction is stored here; _position is computed later, in processParentFlags, from
    // the parent's content size.
    normalizedPosition = position;
    usingNormalizedPosition = true;
    normalizedPositionDirty = true;
    markTransformDirty();
}

void Node::setScaleX(float scaleX) {
    if (_scaleX == scaleX) return;
    _scaleX = scaleX;
    markTransformDirty();
}

void Node::setScaleY(float scaleY) {
    if (_scaleY == scaleY) return;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setScaleZ(float scaleZ) {
    if (_scaleZ == scaleZ) return;
    _scaleZ = scaleZ;
    markTransformDirty();
}

void Node::setScale(float scale) {
    if (_scaleX == scale && _scaleY == scale && _scaleZ == scale) return;
    // The one-argument form sets Z too, while setScale(x, y) leaves Z unchanged.
    _scaleX = _scaleY = _scaleZ = scale;
    markTransformDirty();
}

void Node::setScale(float scaleX, float scaleY) {
    if (_scaleX == scaleX && _scaleY == scaleY) return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setSkewX(float skewX) {
    if (_skewX == skewX) return;
    _skewX = skewX;
    markTransformDirty();
}

void Node::setSkewY(float skewY) {
    if (_skewY == skewY) return;
    _skewY = skewY;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& point) {
    if (point.x == _anchorPoint.x && point.y == _anchorPoint.y) return;
    _anchorPoint = point;
    // For a 100x40 content size and anchor (0.5, 0.5), this gives (50, 20).
    anchorPointInPoints = Vec2(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (size.width == _contentSize.width && size.height == _contentSize.height) return;
    _contentSize = size;
    anchorPointInPoints = Vec2(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
    // Tells the children, through FLAGS_CONTENT_SIZE_DIRTY, to resolve their normalized positions
    // again.
    contentSizeDirty = true;
}

void Node::setVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    if (_visible) markTransformDirty();
}

void Node::setRotation(float rotation) {
    if (rotationZX == rotation) return;
    // A plain rotation sets both Z angles, so updateRotationQuat folds them into the quaternion.
    rotationZX = rotationZY = rotation;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewX(float rotationX) {
    if (rotationZX == rotationX) return;
    rotationZX = rotationX;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewY(float rotationY) {
    if (rotationZY == rotationY) return;
    rotationZY = rotationY;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation) {
    // Only rotationZX is compared with the new Z, so a pending skew in rotationZY alone does not
    // stop the update.
    if (rotationAboutX == rotation.x && rotationAboutY == rotation.y && rotationZX == rotation.z) return;
    markTransformDirty();
    rotationAboutX = rotation.x;
    rotationAboutY = rotation.y;
    rotationZX = rotationZY = rotation.z;
    updateRotationQuat();
}

void Node::setRotationQuat(const Quaternion& quat) {
    rotationQuat = quat;
    // The Euler angles are derived back from the quaternion, which sets both Z angles equal and
    // drops any skewing rotation.
    updateRotation3D();
    markTransformDirty();
}

// Converts the X, Y and Z degrees to a quaternion from half angles, with Z negated. For X = Y = 0
// and Z = 90, halfRadz is -45 degrees, which gives (0, 0, -0.7071, 0.7071).
void Node::updateRotationQuat() {
    float halfRadx = rotationAboutX * 0.5f * kDegToRad;
    float halfRady = rotationAboutY * 0.5f * kDegToRad;
    // A skew rotation (the two Z angles differ) is applied by the matrix build instead.
    float halfRadz = rotationZX == rotationZY ? -rotationZX * 0.5f * kDegToRad : 0.0f;
    float sx = std::sin(halfRadx), cx = std::cos(halfRadx);
    float sy = std::sin(halfRady), cy = std::cos(halfRady);
    float sz = std::sin(halfRadz), cz = std::cos(halfRadz);
    rotationQuat.x = sx * cy * cz - cx * sy * sz;
    rotationQuat.y = cx * sy * cz + sx * cy * sz;
    rotationQuat.z = cx * cy * sz - sx * sy * cz;
    rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

void Node::updateRotation3D() {
    float x = rotationQuat.x, y = rotationQuat.y, z = rotationQuat.z, w = rotationQuat.w;
    // Inverse of updateRotationQuat: X and Y come from the standard quaternion-to-Euler formulas,
    // and Z is negated back.
    rotationAboutX = std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
    rotationAboutY = std::asin(2.0f * (y * w - x * z)) * kRadToDeg;
    rotationZX = rotationZY = -(std::atan(2.0f * (x * y + z * w) / (1.0f - 2.0f * (y * y + z * z))) * kRadToDeg);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == ignoreAnchorPointForPosition) return;
    ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setAdditionalTransform(const Mat4* additionalTransform) {
    if (additionalTransform) {
        // The matrix is copied, so the caller's matrix need not outlive the call. A later nullptr
        // keeps the old copy but stops using it.
        _additionalTransform = *additionalTransform;
        useAdditionalTransform = true;
    } else {
        useAdditionalTransform = false;
    }
    markTransformDirty();
}

void Node::setNodeToParentTransform(const Mat4& transform) {
    nodeToParentMatrix = transform;
    // Clearing transformDirty makes getNodeToParentTransform return this matrix as it is.
    // inverseDirty forces a new inverse.
    transformDirty = false;
    transformUpdated = true;
    inverseDirty = true;
}

// ---- Matrices

const Mat4& Node::getNodeToParentTransform() const {
    // The build order is: translate to position, rotate, undo the scaled anchor, scale, apply skew
    // with its anchor correction, then the additional transform.
    if (!transformDirty) return nodeToParentMatrix;

    float x = _position.x;
    float y = _position.y;
    float z = _positionZ;
    if (ignoreAnchorPointForPosition) {
        // Adding the unscaled anchor cancels the anchor subtraction below. At scale 1, with
        // position (10, 10) and anchor (50, 20), x = 10 + 50 - 50 = 10, so the origin lands at the
        // position.
        x += anchorPointInPoints.x;
        y += anchorPointInPoints.y;
    }
    bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    Vec2 anchor(anchorPointInPoints.x * _scaleX, anchorPointInPoints.y * _scaleY);
    bool hasAnchor = anchorPointInPoints.x != 0.0f || anchorPointInPoints.y != 0.0f;
    if (!needsSkew && hasAnchor) {
        // Without skew, the translation below adds anchor back, so the net translation is the
        // position, and the later translate(-anchor) makes the anchor the pivot. With position
        // (100, 100), anchorPointInPoints (50, 20) and scale 2, node point (50, 20) maps to (100,
        // 100).
        x -= anchor.x;
        y -= anchor.y;
    }

    // With skew the anchor is taken off after the shear (below). Rotating about a
    // pre-shear anchor as well would pull a rotated, skewed node off its position.
    if (needsSkew) anchor = Vec2();
    Mat4 translation;
    Mat4::createTranslation(x + anchor.x, y + anchor.y, z, &translation);
    Mat4 rotation;
    Mat4::createRotation(rotationQuat, &rotation);

    if (rotationZX != rotationZY) {
        // The quaternion holds no Z rotation in this case. Here the x axis column turns by
        // rotationZY and the y axis column by rotationZX, each angle negated as in
        // updateRotationQuat.
        float radiansX = -rotationZX * kDegToRad;
        float radiansY = -rotationZY * kDegToRad;
        float cx = std::cos(radiansX), sx = std::sin(radiansX);
        float cy = std::cos(radiansY), sy = std::sin(radiansY);
        float m0 = rotation.m[0], m1 = rotation.m[1], m4 = rotation.m[4], m5 = rotation.m[5];
        float m8 = rotation.m[8], m9 = rotation.m[9];
        rotation.m[0] = cy * m0 - sx * m1;
        rotation.m[4] = cy * m4 - sx * m5;
        rotation.m[8] = cy * m8 - sx * m9;
        rotation.m[1] = sy * m0 + cx * m1;
        rotation.m[5] = sy * m4 + cx * m5;
        rotation.m[9] = sy * m8 + cx * m9;
    }

    Mat4 result = translation * rotation;
    // Post-multiplying moves the anchor to the origin before rotation, which makes it the pivot
    // point.
    if (anchor.x != 0.0f || anchor.y != 0.0f) result.translate(-anchor.x, -anchor.y, 0.0f);

    // Scaling the first three columns right-multiplies by a diagonal scale, so it acts in node
    // space. The scaled anchor above therefore moves node point anchorPointInPoints onto the
    // translation.
    if (_scaleX != 1.0f) {
        result.m[0] *= _scaleX;
        result.m[1] *= _scaleX;
        result.m[2] *= _scaleX;
    }
    if (_scaleY != 1.0f) {
        result.m[4] *= _scaleY;
        result.m[5] *= _scaleY;
        result.m[6] *= _scaleY;
    }
    if (_scaleZ != 1.0f) {
        result.m[8] *= _scaleZ;
        result.m[9] *= _scaleZ;
        result.m[10] *= _scaleZ;
    }

    if (needsSkew) {
        Mat4 skew;
        // Shear in node space: tan(skewX) feeds y into x, and tan(skewY) feeds x into y. A skewX
        // of 45 degrees gives x' = x + y.
        skew.m[1] = std::tan(_skewY * kDegToRad);
        skew.m[4] = std::tan(_skewX * kDegToRad);
        result = result * skew;
        if (hasAnchor) {
            float ax = anchorPointInPoints.x, ay = anchorPointInPoints.y;
            // Subtracts the fully transformed anchor from the translation, so the anchor still
            // lands on the position after shearing.
            result.m[12] += -(result.m[4] * ay) - result.m[0] * ax;
            result.m[13] += -(result.m[5] * ay) - result.m[1] * ax;
        }
    }

    // Applied last, the additional matrix acts in node space before any of the node's own
    // transform.
    if (useAdditionalTransform) result = result * _additionalTransform;

    nodeToParentMatrix = result;
    transformDirty = false;
    return nodeToParentMatrix;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    AffineTransform result;
    mat4ToAffineTransform(getNodeToParentTransform(), &result);
    return result;
}

const Mat4& Node::getParentToNodeTransform() const {
    if (inverseDirty) {
        // The inverse is rebuilt from the current local matrix; that call may itself rebuild the
        // local matrix first.
        parentToNodeMatrix = getNodeToParentTransform().getInversed();
        inverseDirty = false;
    }
    return parentToNodeMatrix;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    AffineTransform result;
    mat4ToAffineTransform(getParentToNodeTransform(), &result);
    return result;
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 t = getNodeToParentTransform();
    // Each parent matrix is multiplied on the left, walking up until a node with no parent is
    // reached.
    for (const Node* p = _parent; p; p = p->getParent()) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    AffineTransform t = getNodeToParentAffineTransform();
    // The affine version concatenates in the same order, child first and then parent.
    for (const Node* p = _parent; p; p = p->getParent())
        t = affineTransformConcat(t, p->getNodeToParentAffineTransform());
    return t;
}

Mat4 Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().getInversed();
}

AffineTransform Node::getWorldToNodeAffineTransform() const {
    return affineTransformInvert(getNodeToWorldAffineTransform());
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    Mat4 t = getWorldToNodeTransform();
    // With w = 1 the translation applies; z = 0 places the point on the node's plane.
    Vec4 v(worldPoint.x, worldPoint.y, 0.0f, 1.0f);
    Vec4 r;
    t.transformVector(v, &r);
    return Vec2(r.x, r.y);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    Mat4 t = getNodeToWorldTransform();
    Vec4 v(nodePoint.x, nodePoint.y, 0.0f, 1.0f);
    Vec4 r;
    t.transformVector(v, &r);
    return Vec2(r.x, r.y);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // The result is measured from the anchor point. With anchorPointInPoints (50, 20), a point
    // that maps to (60, 20) in node space gives (10, 0).
    return convertToNodeSpace(worldPoint) - anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + anchorPointInPoints);
}

Rect Node::getBoundingBox() const {
    Rect rect(0, 0, _contentSize.width, _contentSize.height);
    // The axis-aligned box, in parent space, around the transformed content rectangle, so rotation
    // enlarges it.
    return rectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

void Node::updateTransform() {
    for (Node* child : _children) child->updateTransform();
}

// ---- Visit

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    // The position is recomputed from the fraction when the parent's content size changed this
    // frame or a new fraction was set. It is skipped without a parent.
    if (usingNormalizedPosition && _parent && ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || normalizedPositionDirty)) {
        const Size& size = _parent->getContentSize();
        _position.x = normalizedPosition.x * size.width;
        _position.y = normalizedPosition.y * size.height;
        markTransformDirty();
        normalizedPositionDirty = false;
    }
    uint32_t flags = parentFlags;
    if (transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    // Rebuilt only when the parent or this node is dirty; otherwise last frame's model-view matrix
    // is reused.
    if (flags & FLAGS_DIRTY_MASK) modelViewTransform = parentTransform * getNodeToParentTransform();
    // Consumed here, so a node's own change is reported to its children for one traversal only.
    transformUpdated = false;
    contentSizeDirty = false;
    return flags;
}

bool Node::isVisitableByVisitingCamera() const {
    Camera* camera = Camera::getVisitingCamera();
    return !camera || (camera->getCameraFlag() & cameraMask) != 0;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // A hidden node skips its whole subtree, and its dirty flags wait for a later visible visit.
    if (!_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // The stack also holds this node's model-view matrix while it and its children are visited;
    // the pop below restores the parent's.
    _services->pushMatrix(modelViewStack());
    _services->loadMatrix(modelViewStack(), modelViewTransform);

    bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty()) {
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            // Children with negative local z are visited before the node draws itself, the rest
            // after. For z -1, 0 and 2, the order is the -1 child, the node, then 0 and 2.
            if (child->_localZOrder >= 0) break;
            child->visit(renderer, modelViewTransform, flags);
        }
        // The camera test only gates this node's own draw; each child is still visited and checks
        // its own mask.
        if (visibleByCamera) draw(renderer, modelViewTransform, flags);
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform, flags);
    } else if (visibleByCamera) {
        draw(renderer, modelViewTransform, flags);
    }

    _services->popMatrix(modelViewStack());
}

void Node::visit() {
    visit(_services->getRenderer(), _services->getMatrix(modelViewStack()), FLAGS_TRANSFORM_DIRTY);
}

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}

void Node::draw() {
    // Reuses the model-view matrix from the last visit and does not recompute it.
    draw(_services->getRenderer(), modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    cameraMask = mask;
    if (applyChildren) {
        for (Node* child : _children) child->setCameraMask(mask, applyChildren);
    }
}

// ---- Colour and opacity

void Node::setOpacity(uint8_t opacity) {
    // Displayed starts equal to real, then updateCascadeOpacity scales it by the parent's value if
    // the parent cascades.
    displayedOpacity = realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The result is the product divided by 255 and truncated: real 128 under parent 128 gives 64.
    displayedOpacity = static_cast<uint8_t>(realOpacity * parentOpacity / 255.0);
    updateColor();
    if (cascadeOpacityEnabled) {
        // Children are updated only while this node cascades; otherwise they keep their own
        // values.
        for (Node* child : _children) child->updateDisplayedOpacity(displayedOpacity);
    }
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
    // This node shows its real opacity, and the children, given 255, each show their own real
    // opacity.
    displayedOpacity = realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (cascadeOpacityEnabled == enabled) return;
    cascadeOpacityEnabled = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::setColor(const Color3B& color) {
    displayedColor = realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    // Each channel is multiplied separately: real 200 under parent 128 gives 100.
    displayedColor.r = static_cast<unsigned char>(realColor.r * parentColor.r / 255.0);
    displayedColor.g = static_cast<unsigned char>(realColor.g * parentColor.g / 255.0);
    displayedColor.b = static_cast<unsigned char>(realColor.b * parentColor.b / 255.0);
    updateColor();
    if (cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(displayedColor);
    }
}

void Node::updateCascadeColor() {
    Color3B parentColor(255, 255, 255);
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor() {
    // Children receive white, so each one falls back to its own real colour.
    for (Node* child : _children) child->updateDisplayedColor(Color3B(255, 255, 255));
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (cascadeColorEnabled == enabled) return;
    cascadeColorEnabled = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

}  // namespace ge
