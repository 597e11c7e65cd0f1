#pragma once

namespace ge {

// Kernels on raw column-major 4x4 float matrices (element row r, column c at
// [4c + r]). Each reads all of its inputs before writing, so dst may alias one.

// dst[i] = m[i] * s for all 16.
void multiplyMatrixByScalar(const float* m, float s, float* dst);
// dst = m1 * m2.
void multiplyMatrices(const float* m1, const float* m2, float* dst);
void transposeMatrix(const float* m, float* dst);
// The first three components of m * (x, y, z, w).
void transformVec4Components(const float* m, float x, float y, float z, float w, float* dst);
// All four components of m * v.
void transformVec4(const float* m, const float* v, float* dst);
// dst = a x b on three floats each.
void crossVec3(const float* a, const float* b, float* dst);

}  // namespace ge
