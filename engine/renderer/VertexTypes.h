#pragma once

#include "foundation/Color.h"
#include "foundation/Vec3.h"

namespace ge {

// Texture coordinates.
struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;
};

// The 24-byte vertex of all 2-D drawing, bound as attributes 0 (position),
// 1 (colour, normalised bytes) and 2 (texture coordinates).
struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Four corners, drawn as the triangles 0, 1, 2 and 3, 2, 1: top left, bottom
// left, top right, bottom right.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

static_assert(sizeof(V3F_C4B_T2F) == 24, "vertex layout is read by GL");
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96, "quad layout is read by GL");

}  // namespace ge
