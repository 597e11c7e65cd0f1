#pragma once

#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"

namespace ge {

// A 2-D affine transform: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty). As a
// matrix its columns are (a, b), (c, d), (tx, ty).
struct AffineTransform {
    float a, b, c, d;
    float tx, ty;

    // {1, 0, 0, 1, 0, 0}.
    static const AffineTransform IDENTITY;
};

// Evaluated in double precision, rounded to float at the end.
Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t);
// The bounding box of the rectangle's four transformed corners.
Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t);
// The translation is applied before t.
AffineTransform affineTransformTranslate(const AffineTransform& t, float x, float y);
// The rotation (radians) is applied before t.
AffineTransform affineTransformRotate(const AffineTransform& t, float angle);
// First t1, then t2.
AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
// Not checked for a zero determinant: a singular transform gives infinities or NaNs.
AffineTransform affineTransformInvert(const AffineTransform& t);
// Keeps the x and y rows and columns; the z row and column are dropped.
void mat4ToAffineTransform(const Mat4& m, AffineTransform* out);
// The matrix that does the same in the plane and leaves z alone.
void affineTransformToMat4(const AffineTransform& t, Mat4* out);

}  // namespace ge
