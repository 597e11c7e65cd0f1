// Geometry, coordinate conversion, the visit and the colour cascade of Node.
#include <cmath>

#include "foundation/Director.h"
#include "foundation/Vec4.h"
#include "scenegraph/Camera.h"
#include "scenegraph/Node.h"

namespace ge {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

MatrixStackType modelViewStack() {
    return static_cast<MatrixStackType>(0);
}
}  // namespace

void Node::markTransformDirty() {
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
}

// ---- Setters

void Node::setPosition(const Vec2& position) {
    setPosition(position.x, position.y);
}

void Node::setPosition(float x, float y) {
    if (_position.x == x && _position.y == y) return;
    _position.x = x;
    _position.y = y;
    markTransformDirty();
    _usingNormalizedPosition = false;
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
    setPositionZ(position.z);
    setPosition(position.x, position.y);
}

void Node::setPositionZ(float positionZ) {
    if (_positionZ == positionZ) return;
    _positionZ = positionZ;
    markTransformDirty();
}

void Node::setNormalizedPosition(const Vec2& position) {
    if (_normalizedPosition.x == position.x && _normalizedPosition.y == position.y) return;
    _normalizedPosition = position;
    _usingNormalizedPosition = true;
    _normalizedPositionDirty = true;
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
    _anchorPointInPoints = Vec2(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (size.width == _contentSize.width && size.height == _contentSize.height) return;
    _contentSize = size;
    _anchorPointInPoints = Vec2(_contentSize.width * _anchorPoint.x, _contentSize.height * _anchorPoint.y);
    markTransformDirty();
    _contentSizeDirty = true;
}

void Node::setVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    if (_visible) markTransformDirty();
}

void Node::setRotation(float rotation) {
    if (_rotationZX == rotation) return;
    _rotationZX = _rotationZY = rotation;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewX(float rotationX) {
    if (_rotationZX == rotationX) return;
    _rotationZX = rotationX;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotationSkewY(float rotationY) {
    if (_rotationZY == rotationY) return;
    _rotationZY = rotationY;
    markTransformDirty();
    updateRotationQuat();
}

void Node::setRotation3D(const Vec3& rotation) {
    if (_rotationAboutX == rotation.x && _rotationAboutY == rotation.y && _rotationZX == rotation.z) return;
    markTransformDirty();
    _rotationAboutX = rotation.x;
    _rotationAboutY = rotation.y;
    _rotationZX = _rotationZY = rotation.z;
    updateRotationQuat();
}

void Node::setRotationQuat(const Quaternion& quat) {
    _rotationQuat = quat;
    updateRotation3D();
    markTransformDirty();
}

void Node::updateRotationQuat() {
    float halfRadx = _rotationAboutX * 0.5f * kDegToRad;
    float halfRady = _rotationAboutY * 0.5f * kDegToRad;
    // A skew rotation (the two Z angles differ) is applied by the matrix build instead.
    float halfRadz = _rotationZX == _rotationZY ? -_rotationZX * 0.5f * kDegToRad : 0.0f;
    float sx = std::sin(halfRadx), cx = std::cos(halfRadx);
    float sy = std::sin(halfRady), cy = std::cos(halfRady);
    float sz = std::sin(halfRadz), cz = std::cos(halfRadz);
    _rotationQuat.x = sx * cy * cz - cx * sy * sz;
    _rotationQuat.y = cx * sy * cz + sx * cy * sz;
    _rotationQuat.z = cx * cy * sz - sx * sy * cz;
    _rotationQuat.w = cx * cy * cz + sx * sy * sz;
}

void Node::updateRotation3D() {
    float x = _rotationQuat.x, y = _rotationQuat.y, z = _rotationQuat.z, w = _rotationQuat.w;
    _rotationAboutX = std::atan2(2.0f * (y * z + x * w), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
    _rotationAboutY = std::asin(2.0f * (y * w - x * z)) * kRadToDeg;
    _rotationZX = _rotationZY = -(std::atan(2.0f * (x * y + z * w) / (1.0f - 2.0f * (y * y + z * z))) * kRadToDeg);
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == _ignoreAnchorPointForPosition) return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setAdditionalTransform(const Mat4* additionalTransform) {
    if (additionalTransform) {
        _additionalTransform = *additionalTransform;
        _useAdditionalTransform = true;
    } else {
        _useAdditionalTransform = false;
    }
    markTransformDirty();
}

void Node::setNodeToParentTransform(const Mat4& transform) {
    _transform = transform;
    _transformDirty = false;
    _transformUpdated = true;
    _inverseDirty = true;
}

// ---- Matrices

const Mat4& Node::getNodeToParentTransform() const {
    if (!_transformDirty) return _transform;

    float x = _position.x;
    float y = _position.y;
    float z = _positionZ;
    if (_ignoreAnchorPointForPosition) {
        x += _anchorPointInPoints.x;
        y += _anchorPointInPoints.y;
    }
    bool needsSkew = _skewX != 0.0f || _skewY != 0.0f;
    Vec2 anchor(_anchorPointInPoints.x * _scaleX, _anchorPointInPoints.y * _scaleY);
    bool hasAnchor = _anchorPointInPoints.x != 0.0f || _anchorPointInPoints.y != 0.0f;
    if (!needsSkew && hasAnchor) {
        x -= anchor.x;
        y -= anchor.y;
    }

    // With skew the anchor is taken off after the shear (below). Rotating about a
    // pre-shear anchor as well would pull a rotated, skewed node off its position.
    if (needsSkew) anchor = Vec2();
    Mat4 translation;
    Mat4::createTranslation(x + anchor.x, y + anchor.y, z, &translation);
    Mat4 rotation;
    Mat4::createRotation(_rotationQuat, &rotation);

    if (_rotationZX != _rotationZY) {
        float radiansX = -_rotationZX * kDegToRad;
        float radiansY = -_rotationZY * kDegToRad;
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
    if (anchor.x != 0.0f || anchor.y != 0.0f) result.translate(-anchor.x, -anchor.y, 0.0f);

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
        skew.m[1] = std::tan(_skewY * kDegToRad);
        skew.m[4] = std::tan(_skewX * kDegToRad);
        result = result * skew;
        if (hasAnchor) {
            float ax = _anchorPointInPoints.x, ay = _anchorPointInPoints.y;
            result.m[12] += -(result.m[4] * ay) - result.m[0] * ax;
            result.m[13] += -(result.m[5] * ay) - result.m[1] * ax;
        }
    }

    if (_useAdditionalTransform) result = result * _additionalTransform;

    _transform = result;
    _transformDirty = false;
    return _transform;
}

AffineTransform Node::getNodeToParentAffineTransform() const {
    AffineTransform result;
    mat4ToAffineTransform(getNodeToParentTransform(), &result);
    return result;
}

const Mat4& Node::getParentToNodeTransform() const {
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().getInversed();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getParentToNodeAffineTransform() const {
    AffineTransform result;
    mat4ToAffineTransform(getParentToNodeTransform(), &result);
    return result;
}

Mat4 Node::getNodeToWorldTransform() const {
    Mat4 t = getNodeToParentTransform();
    for (const Node* p = _parent; p; p = p->getParent()) t = p->getNodeToParentTransform() * t;
    return t;
}

AffineTransform Node::getNodeToWorldAffineTransform() const {
    AffineTransform t = getNodeToParentAffineTransform();
    for (const Node* p = _parent; p; p = p->getParent()) t = affineTransformConcat(t, p->getNodeToParentAffineTransform());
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
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

Rect Node::getBoundingBox() const {
    Rect rect(0, 0, _contentSize.width, _contentSize.height);
    return rectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

void Node::updateTransform() {
    for (Node* child : _children) child->updateTransform();
}

// ---- Visit

uint32_t Node::processParentFlags(const Mat4& parentTransform, uint32_t parentFlags) {
    if (_usingNormalizedPosition && _parent &&
        ((parentFlags & FLAGS_CONTENT_SIZE_DIRTY) || _normalizedPositionDirty)) {
        const Size& size = _parent->getContentSize();
        _position.x = _normalizedPosition.x * size.width;
        _position.y = _normalizedPosition.y * size.height;
        markTransformDirty();
        _normalizedPositionDirty = false;
    }
    uint32_t flags = parentFlags;
    if (_transformUpdated) flags |= FLAGS_TRANSFORM_DIRTY;
    if (_contentSizeDirty) flags |= FLAGS_CONTENT_SIZE_DIRTY;
    if (flags & FLAGS_DIRTY_MASK) _modelViewTransform = parentTransform * getNodeToParentTransform();
    _transformUpdated = false;
    _contentSizeDirty = false;
    return flags;
}

bool Node::isVisitableByVisitingCamera() const {
    Camera* camera = Camera::getVisitingCamera();
    return !camera || (camera->getCameraFlag() & _cameraMask) != 0;
}

void Node::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);

    _director->pushMatrix(modelViewStack());
    _director->loadMatrix(modelViewStack(), _modelViewTransform);

    bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty()) {
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i) {
            Node* child = _children.at(i);
            if (child->_localZOrder >= 0) break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        if (visibleByCamera) draw(renderer, _modelViewTransform, flags);
        for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, _modelViewTransform, flags);
    } else if (visibleByCamera) {
        draw(renderer, _modelViewTransform, flags);
    }

    _director->popMatrix(modelViewStack());
}

void Node::visit() {
    visit(_director->getRenderer(), _director->getMatrix(modelViewStack()), FLAGS_TRANSFORM_DIRTY);
}

void Node::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {}

void Node::draw() {
    draw(_director->getRenderer(), _modelViewTransform, FLAGS_TRANSFORM_DIRTY);
}

void Node::setCameraMask(unsigned short mask, bool applyChildren) {
    _cameraMask = mask;
    if (applyChildren) {
        for (Node* child : _children) child->setCameraMask(mask, applyChildren);
    }
}

// ---- Colour and opacity

void Node::setOpacity(uint8_t opacity) {
    _displayedOpacity = _realOpacity = opacity;
    updateCascadeOpacity();
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
    }
}

void Node::updateCascadeOpacity() {
    uint8_t parentOpacity = 255;
    if (_parent && _parent->isCascadeOpacityEnabled()) parentOpacity = _parent->getDisplayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void Node::disableCascadeOpacity() {
    _displayedOpacity = _realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    if (enabled) {
        updateCascadeOpacity();
    } else {
        disableCascadeOpacity();
    }
}

void Node::setColor(const Color3B& color) {
    _displayedColor = _realColor = color;
    updateCascadeColor();
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor.r = static_cast<unsigned char>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<unsigned char>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<unsigned char>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
    }
}

void Node::updateCascadeColor() {
    Color3B parentColor(255, 255, 255);
    if (_parent && _parent->isCascadeColorEnabled()) parentColor = _parent->getDisplayedColor();
    updateDisplayedColor(parentColor);
}

void Node::disableCascadeColor() {
    for (Node* child : _children) child->updateDisplayedColor(Color3B(255, 255, 255));
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled) {
        updateCascadeColor();
    } else {
        disableCascadeColor();
    }
}

}  // namespace ge
