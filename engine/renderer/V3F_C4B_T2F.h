#pragma once

#include "foundation/Color.h"
#include "foundation/Vec3.h"

namespace ge {

// Texture coordinates.
struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;
};

// The vertex of all 2-D drawing: position, colour, texture coordinates (24 bytes),
// bound as attributes 0, 1 and 2.
struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Four vertices drawn as two triangles with the indices 0, 1, 2, 3, 2, 1.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

static_assert(sizeof(V3F_C4B_T2F) == 24, "vertex layout is shared with GL attribute pointers");
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96, "quad layout is shared with GL attribute pointers");

}  // namespace ge
