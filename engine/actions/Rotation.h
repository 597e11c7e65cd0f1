#pragma once

#include "foundation/Vec3.h"

namespace ge {

class Node;

// What RotateBy and RotateTo share. The node's rotation as a start angle: its 3-D
// rotation, or else its two skew angles (x and y; z is left as it was).
void readRotation(const Node* node, bool is3D, Vec3& angle);
// Turns the node to start + delta * t: the 3-D rotation, one rotation when both skew
// angles move together, or else each skew angle on its own.
void applyRotation(Node* node, bool is3D, const Vec3& start, const Vec3& delta, float t);

}  // namespace ge
