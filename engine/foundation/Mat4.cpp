/*
 * Builds and manipulates 4x4 float matrices stored as 16 values, with the translation in elements
 * 12 to 14. Camera, projection, rotation and translation factories write into a destination
 * matrix. Instance methods invert, decompose, multiply and transform, either in place or into
 * outputs. Determinant and inverse share one set of 2x2 minors, computed once per call by the
 * local Minors helper. Products, transposes and vector transforms go to the MatrixKernels
 * routines, with the member array passed as both source and destination for the in-place forms.
 */
#include "foundation/Mat4.h"

#include "foundation/MatrixKernels.h"

#include <cmath>
#include <cstring>

namespace ge {

const Mat4 Mat4::IDENTITY;

namespace {

// Lengths, scales and determinants below this count as zero.
constexpr float kTolerance = 2e-37f;

// The 2x2 minors of the upper (a) and lower (b) half-rows, shared by the
// determinant and the inverse.
struct Minors {
    // The a values pair elements from the first eight entries and the b values pair elements from
    // the last eight, as the constructor shows.
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14]) {}

    // A Laplace expansion over complementary 2x2 minors. For the identity, a0 and b5 are both 1
    // and every other minor is 0, so the result is 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

}  // namespace

// Copies exactly 16 floats, so values must point to at least 16.
Mat4::Mat4(const float* values) {
    memcpy(m, values, sizeof(m));
}

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst) {
    Vec3 upVector(up);
    upVector.normalize();

    Vec3 zAxis;
    // The z axis points from the target back to the eye, so the view looks down negative z.
    Vec3::subtract(eye, target, &zAxis);
    zAxis.normalize();
    Vec3 xAxis;
    Vec3::cross(upVector, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    // Re-normalizing the third axis keeps the basis unit length despite rounding in the cross
    // products.
    yAxis.normalize();

    float* d = dst->m;
    d[0] = xAxis.x;
    d[1] = yAxis.x;
    d[2] = zAxis.x;
    d[3] = 0.0f;
    d[4] = xAxis.y;
    d[5] = yAxis.y;
    d[6] = zAxis.y;
    d[7] = 0.0f;
    d[8] = xAxis.z;
    d[9] = yAxis.z;
    d[10] = zAxis.z;
    d[11] = 0.0f;
    // The translation is the eye position expressed in the new axes and negated, so the eye maps
    // to the origin.
    d[12] = -xAxis.dot(eye);
    d[13] = -yAxis.dot(eye);
    d[14] = -zAxis.dot(eye);
    d[15] = 1.0f;
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                        float upY, float upZ, Mat4* dst) {
    createLookAt(Vec3(eyeX, eyeY, eyeZ), Vec3(targetX, targetY, targetZ), Vec3(upX, upY, upZ), dst);
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst) {
    // The constant turns degrees into radians. A field of view of 60 gives a half angle of about
    // 0.5236 radians.
    const float halfAngle = fieldOfView * 0.017453292f * 0.5f;
    // The pi/2 and the limit are the float constants, widened.
    const double halfPi = static_cast<double>(1.57079632679489661923f);
    const double limit = static_cast<double>(1e-6f);
    // A half angle within 1e-6 of a multiple of pi/2 (a field of view of 0 or 180, for example)
    // has a tangent of 0 or infinity. The call then returns and leaves dst untouched.
    if (std::fabs(std::fmod(static_cast<double>(halfAngle), halfPi)) < limit) return;

    const float k = 1.0f / (zFar - zNear);
    const float factor = 1.0f / static_cast<float>(std::tan(static_cast<double>(halfAngle)));
    float* d = dst->m;
    memset(d, 0, sizeof(dst->m));
    d[0] = factor * (1.0f / aspectRatio);
    d[5] = factor;
    // With near 1 and far 3, k is 0.5, element 10 is -2 and element 14 is -3. Eye depth -1 then
    // maps to -1 and depth -3 to 3/3, which is 1.
    d[10] = -(zNear + zFar) * k;
    // This entry copies negative eye z into w for the perspective divide.
    d[11] = -1.0f;
    d[14] = -2.0f * zFar * zNear * k;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                       Mat4* dst) {
    float* d = dst->m;
    memset(d, 0, sizeof(dst->m));
    // Maps left to right onto -1 to 1. With left 0 and right 480, element 0 is 2/480 and element
    // 12 is -1, so x 480 lands on 1.
    d[0] = 2.0f / (right - left);
    d[5] = 2.0f / (top - bottom);
    d[10] = 2.0f / (zNear - zFar);
    d[12] = (left + right) / (left - right);
    d[13] = (bottom + top) / (bottom - top);
    d[14] = (zNear + zFar) / (zNear - zFar);
    d[15] = 1.0f;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst) {
    // The doubled components save the factor of 2 in every product below. The result is a pure
    // rotation only for a unit quaternion.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    float* d = dst->m;
    d[0] = 1.0f - q.y * y2 - q.z * z2;
    d[1] = q.x * y2 + q.w * z2;
    d[2] = q.x * z2 - q.w * y2;
    d[3] = 0.0f;
    d[4] = q.x * y2 - q.w * z2;
    d[5] = 1.0f - q.x * x2 - q.z * z2;
    d[6] = q.y * z2 + q.w * x2;
    d[7] = 0.0f;
    d[8] = q.x * z2 + q.w * y2;
    d[9] = q.y * z2 - q.w * x2;
    d[10] = 1.0f - q.x * x2 - q.y * y2;
    d[11] = 0.0f;
    d[12] = 0.0f;
    d[13] = 0.0f;
    d[14] = 0.0f;
    d[15] = 1.0f;
}

// Starts from the identity, so only the translation column differs.
void Mat4::createTranslation(float x, float y, float z, Mat4* dst) {
    *dst = IDENTITY;
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const {
    if (translation) {
        translation->x = m[12];
        translation->y = m[13];
        translation->z = m[14];
    }
    // When only the translation is wanted, the lengths and the determinant are never computed.
    if (scale == nullptr && rotation == nullptr) return true;

    Vec3 xAxis(m[0], m[1], m[2]);
    Vec3 yAxis(m[4], m[5], m[6]);
    Vec3 zAxis(m[8], m[9], m[10]);
    const float scaleX = xAxis.length();
    const float scaleY = yAxis.length();
    float scaleZ = zAxis.length();
    // A negative determinant means a reflection, which is booked as a negative z scale so that the
    // remaining axes form a proper rotation.
    if (determinant() < 0.0f) scaleZ = -scaleZ;
    if (scale) {
        scale->x = scaleX;
        scale->y = scaleY;
        scale->z = scaleZ;
    }
    if (rotation == nullptr) return true;
    // The scale has already been written. On this failure the rotation is left untouched, because
    // a zero axis cannot be normalized.
    if (scaleX < kTolerance || scaleY < kTolerance || std::fabs(scaleZ) < kTolerance) return false;

    xAxis.scale(1.0f / scaleX);
    yAxis.scale(1.0f / scaleY);
    zAxis.scale(1.0f / scaleZ);

    // For the identity, the trace is 4, so s is 0.25, w is 1, and x, y and z are 0.
    const float trace = xAxis.x + yAxis.y + zAxis.z + 1.0f;
    Quaternion& q = *rotation;
    if (trace > 1e-6f) {
        const float s = 0.5f / std::sqrt(trace);
        q.w = 0.25f / s;
        q.x = (yAxis.z - zAxis.y) * s;
        q.y = (zAxis.x - xAxis.z) * s;
        q.z = (xAxis.y - yAxis.x) * s;
    } else if (xAxis.x > yAxis.y && xAxis.x > zAxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + xAxis.x - yAxis.y - zAxis.z);
        q.w = (yAxis.z - zAxis.y) * s;
        q.x = 0.25f / s;
        q.y = (yAxis.x + xAxis.y) * s;
        q.z = (zAxis.x + xAxis.z) * s;
    } else if (yAxis.y > zAxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yAxis.y - xAxis.x - zAxis.z);
        q.w = (zAxis.x - xAxis.z) * s;
        q.x = (yAxis.x + xAxis.y) * s;
        q.y = 0.25f / s;
        q.z = (zAxis.y + yAxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(1.0f + zAxis.z - xAxis.x - yAxis.y);
        q.w = (xAxis.y - yAxis.x) * s;
        q.x = (zAxis.x + xAxis.z) * s;
        q.y = (zAxis.y + yAxis.z) * s;
        q.z = 0.25f / s;
    }
    return true;
}

// Passes only the rotation output, so decompose skips writing scale and translation but still
// checks that no axis length is near zero.
bool Mat4::getRotation(Quaternion* rotation) const {
    return decompose(nullptr, rotation, nullptr);
}

float Mat4::determinant() const {
    return Minors(m).determinant();
}

bool Mat4::inverse() {
    const Minors n(m);
    const float det = n.determinant();
    // A near-zero determinant returns false and leaves the matrix unchanged.
    if (std::fabs(det) <= kTolerance) return false;

    float adjugate[16];
    adjugate[0] = m[5] * n.b5 - m[6] * n.b4 + m[7] * n.b3;
    adjugate[1] = -m[1] * n.b5 + m[2] * n.b4 - m[3] * n.b3;
    adjugate[2] = m[13] * n.a5 - m[14] * n.a4 + m[15] * n.a3;
    adjugate[3] = -m[9] * n.a5 + m[10] * n.a4 - m[11] * n.a3;
    adjugate[4] = -m[4] * n.b5 + m[6] * n.b2 - m[7] * n.b1;
    adjugate[5] = m[0] * n.b5 - m[2] * n.b2 + m[3] * n.b1;
    adjugate[6] = -m[12] * n.a5 + m[14] * n.a2 - m[15] * n.a1;
    adjugate[7] = m[8] * n.a5 - m[10] * n.a2 + m[11] * n.a1;
    adjugate[8] = m[4] * n.b4 - m[5] * n.b2 + m[7] * n.b0;
    adjugate[9] = -m[0] * n.b4 + m[1] * n.b2 - m[3] * n.b0;
    adjugate[10] = m[12] * n.a4 - m[13] * n.a2 + m[15] * n.a0;
    adjugate[11] = -m[8] * n.a4 + m[9] * n.a2 - m[11] * n.a0;
    adjugate[12] = -m[4] * n.b3 + m[5] * n.b1 - m[6] * n.b0;
    adjugate[13] = m[0] * n.b3 - m[1] * n.b1 + m[2] * n.b0;
    adjugate[14] = -m[12] * n.a3 + m[13] * n.a1 - m[14] * n.a0;
    adjugate[15] = m[8] * n.a3 - m[9] * n.a1 + m[10] * n.a0;

    // Each adjugate entry is scaled by 1/det, which gives the inverse.
    multiplyMatrixByScalar(adjugate, 1.0f / det, m);
    return true;
}

// The result of inverse is ignored, so a singular matrix comes back as an unchanged copy.
Mat4 Mat4::getInversed() const {
    Mat4 copy(*this);
    copy.inverse();
    return copy;
}

void Mat4::multiply(const Mat4& mat) {
    multiplyMatrices(m, mat.m, m);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst) {
    multiplyMatrices(m1.m, m2.m, dst->m);
}

// The translation is the second operand of multiply, the same order that operator* uses.
void Mat4::translate(float x, float y, float z) {
    Mat4 translation;
    createTranslation(x, y, z, &translation);
    multiply(translation);
}

void Mat4::transpose() {
    transposeMatrix(m, m);
}

// A w of 1 treats the input as a point, so translation applies; a w of 0 treats it as a direction.
// Three components are written starting at dst->x.
void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const {
    transformVec4Components(m, x, y, z, w, &dst->x);
}

// The same vector is both source and destination.
void Mat4::transformVector(Vec4* vector) const {
    transformVec4(m, &vector->x, &vector->x);
}

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const {
    transformVec4(m, &vector.x, &dst->x);
}

Mat4 Mat4::operator*(const Mat4& mat) const {
    Mat4 result;
    multiply(*this, mat, &result);
    return result;
}

Mat4& Mat4::operator*=(const Mat4& mat) {
    multiply(mat);
    return *this;
}

Vec4 Mat4::operator*(const Vec4& vector) const {
    Vec4 result;
    transformVector(vector, &result);
    return result;
}

}  // namespace ge
