/*
 * Implements the affine helpers: applying a transform to points and rectangles, composing it with
 * translations, rotations and other transforms, inverting it, and copying it to and from a 4×4
 * matrix.
 */
#include "foundation/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace ge {

const AffineTransform AffineTransform::IDENTITY = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

Vec2 pointApplyAffineTransform(const Vec2& point, const AffineTransform& t) {
    // For example, with a=2, c=1, tx=3 and the point (1, 4), x = 2·1 + 1·4 + 3 = 9.
    double x = static_cast<double>(t.a) * point.x + static_cast<double>(t.c) * point.y + t.tx;
    double y = static_cast<double>(t.b) * point.x + static_cast<double>(t.d) * point.y + t.ty;
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

Rect rectApplyAffineTransform(const Rect& rect, const AffineTransform& t) {
    const float minX = rect.getMinX(), maxX = rect.getMaxX();
    const float minY = rect.getMinY(), maxY = rect.getMaxY();
    // All four corners are needed because under rotation any of them can become an extreme.
    const Vec2 corners[4] = {
        pointApplyAffineTransform(Vec2(minX, minY), t),
        pointApplyAffineTransform(Vec2(maxX, minY), t),
        pointApplyAffineTransform(Vec2(minX, maxY), t),
        pointApplyAffineTransform(Vec2(maxX, maxY), t),
    };
    float left = corners[0].x, right = corners[0].x, bottom = corners[0].y, top = corners[0].y;
    for (const Vec2& p : corners) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        bottom = std::min(bottom, p.y);
        top = std::max(top, p.y);
    }
    // Example: a 90° rotation (a=0, b=1, c=-1, d=0) maps the corners of Rect(0, 0, 1, 1) to (0,0),
    // (0,1), (-1,0) and (-1,1), which gives Rect(-1, 0, 1, 1).
    return Rect(left, bottom, right - left, top - bottom);
}

AffineTransform affineTransformTranslate(const AffineTransform& t, float x, float y) {
    // The offset passes through t's linear part. For example, if t scales by 2, translating by (1,
    // 0) adds 2 to tx.
    return {t.a, t.b, t.c, t.d, t.tx + t.a * x + t.c * y, t.ty + t.b * x + t.d * y};
}

AffineTransform affineTransformRotate(const AffineTransform& t, float angle) {
    const float s = std::sin(angle);
    const float k = std::cos(angle);
    // This multiplies t's linear part on the right by the rotation [[k, -s], [s, k]]. The
    // translation is unchanged because the rotation happens first, about the origin.
    return {t.a * k + t.c * s, t.b * k + t.d * s, t.c * k - t.a * s, t.d * k - t.b * s, t.tx, t.ty};
}

AffineTransform affineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
    // A point goes through t1 and then t2. For example, if t1 translates by (1, 0) and t2 scales
    // by 2, the result has tx = 1·2 = 2.
    return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
            t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

AffineTransform affineTransformInvert(const AffineTransform& t) {
    // g is the reciprocal of the determinant, and the new translation is the inverse linear part
    // applied to (-tx, -ty).
    const float g = 1.0f / (t.a * t.d - t.b * t.c);
    return {g * t.d, -g * t.b, -g * t.c, g * t.a, g * (t.c * t.ty - t.d * t.tx), g * (t.b * t.tx - t.a * t.ty)};
}

// m is read column-major: indices 0, 1, 4 and 5 form the upper-left 2×2 block, and 12 and 13 hold
// the x and y translation.
void mat4ToAffineTransform(const Mat4& m, AffineTransform* out) {
    out->a = m.m[0];
    out->b = m.m[1];
    out->c = m.m[4];
    out->d = m.m[5];
    out->tx = m.m[12];
    out->ty = m.m[13];
}

void affineTransformToMat4(const AffineTransform& t, Mat4* out) {
    *out = Mat4::IDENTITY;
    out->m[0] = t.a;
    out->m[1] = t.b;
    out->m[4] = t.c;
    out->m[5] = t.d;
    out->m[12] = t.tx;
    out->m[13] = t.ty;
}

}  // namespace ge
