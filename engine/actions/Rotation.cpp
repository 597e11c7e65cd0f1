/*
 * Reads and writes a node's rotation for the rotate actions, as either its full 3-D rotation or
 * its pair of skew angles, each moved linearly as start plus delta times progress.
 */
#include "actions/Rotation.h"

#include "scenegraph/Node.h"

namespace ge {

void readRotation(const Node* node, bool is3D, Vec3& angle) {
    if (is3D) {
        angle = node->getRotation3D();
    } else {
        angle.x = node->getRotationSkewX();
        angle.y = node->getRotationSkewY();
    }
}

void applyRotation(Node* node, bool is3D, const Vec3& start, const Vec3& delta, float t) {
    if (is3D) {
        node->setRotation3D(start + delta * t);
    } else if (start.x == start.y && delta.x == delta.y) {
        node->setRotation(start.x + delta.x * t);
    } else {
        node->setRotationSkewX(start.x + delta.x * t);
        node->setRotationSkewY(start.y + delta.y * t);
    }
}

}  // namespace ge
