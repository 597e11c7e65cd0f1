/*
 * Plain loops over column-major float[16] matrices and three- or four-float vectors. Each kernel
 * builds its result in a local array or in locals and copies it out at the end, which is what lets
 * dst alias an input.
 */
#include "foundation/MatrixKernels.h"

#include <cstring>

namespace ge {

void multiplyMatrixByScalar(const float* m, float s, float* dst) {
    for (int i = 0; i < 16; ++i) dst[i] = m[i] * s;
}

void multiplyMatrices(const float* m1, const float* m2, float* dst) {
    // Built in a temporary: writing straight into dst while it aliases m1 or m2 would feed
    // half-finished values into later sums.
    float product[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Row r of m1 (m1[r], m1[4+r], m1[8+r], m1[12+r]) dotted with column c of m2
            // (m2[4c..4c+3]); c = 3 applies m1 to m2's translation column.
            product[4 * c + r] =
                m1[r] * m2[4 * c] + m1[4 + r] * m2[4 * c + 1] + m1[8 + r] * m2[4 * c + 2] + m1[12 + r] * m2[4 * c + 3];
        }
    }
    memcpy(dst, product, sizeof(product));
}

void transposeMatrix(const float* m, float* dst) {
    float t[16];
    for (int c = 0; c < 4; ++c) {
        // Element (r, c) of the result is element (c, r) of m: t[4c+r] = m[4r+c].
        for (int r = 0; r < 4; ++r) t[4 * c + r] = m[4 * r + c];
    }
    memcpy(dst, t, sizeof(t));
}

void transformVec4Components(const float* m, float x, float y, float z, float w, float* dst) {
    float out[3];
    // Only rows 0 to 2 are computed; w scales the translation column m[12..14], so w = 0 leaves
    // translation out.
    for (int r = 0; r < 3; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    memcpy(dst, out, sizeof(out));
}

void transformVec4(const float* m, const float* v, float* dst) {
    float x = v[0], y = v[1], z = v[2], w = v[3];
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    memcpy(dst, out, sizeof(out));
}

void crossVec3(const float* a, const float* b, float* dst) {
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

}  // namespace ge
