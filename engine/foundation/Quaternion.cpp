/*
 * Extracts a rotation by handing the matrix to Mat4::getRotation.
 */
#include "foundation/Quaternion.h"

#include "foundation/Mat4.h"

namespace ge {

bool Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst) {
    return m.getRotation(dst);
}

}  // namespace ge
