#pragma once

#include "foundation/Quaternion.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"

namespace ge {

// A 4x4 float matrix in column-major order: element (row r, column c) is m[4c + r],
// the translation sits in m[12..14], and points are column vectors multiplied on the
// right (p' = M * p). A plain value.
class Mat4 {
  public:
    float m[16];

    // The identity.
    constexpr Mat4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Sixteen floats in memory (column-major) order.
    explicit Mat4(const float* values);
    Mat4(const Mat4& other) = default;
    Mat4& operator=(const Mat4& other) = default;

    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                             float upY, float upZ, Mat4* dst);
    // Field of view in degrees. A half angle of 0 or at a multiple of pi/2 has no
    // usable tangent: dst is then left exactly as it was.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar,
                                            Mat4* dst);
    static void createRotation(const Quaternion& q, Mat4* dst);
    static void createTranslation(float x, float y, float z, Mat4* dst);

    // Splits into scale, rotation and translation; any output may be null. False when
    // a rotation is asked for and a scale is too close to zero (rotation untouched).
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    bool getRotation(Quaternion* rotation) const;
    float determinant() const;
    // Inverts in place. A singular matrix (|determinant| <= 2e-37) is refused: false,
    // the matrix unchanged.
    bool inverse();
    // An inverted copy; an unchanged copy when the matrix is singular.
    Mat4 getInversed() const;

    // this = this * mat.
    void multiply(const Mat4& mat);
    // dst = m1 * m2; dst may be m1 or m2.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    // this = this * translation(x, y, z).
    void translate(float x, float y, float z);
    void transpose();

    // The first three components of M * (x, y, z, w): w = 1 for points, 0 for directions.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(Vec4* vector) const;
    void transformVector(const Vec4& vector, Vec4* dst) const;

    Mat4 operator*(const Mat4& mat) const;
    Mat4& operator*=(const Mat4& mat);
    Vec4 operator*(const Vec4& vector) const;

    static const Mat4 IDENTITY;
};

}  // namespace ge
