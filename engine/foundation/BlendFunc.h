#pragma once

namespace ge {

// A pair of GL blend factors (OpenGL ES numbers). {GL_ONE, GL_ZERO} means no blending.
struct BlendFunc {
    unsigned int src;
    unsigned int dst;

    bool operator==(const BlendFunc& o) const { return src == o.src && dst == o.dst; }
    bool operator!=(const BlendFunc& o) const { return !(*this == o); }

    // {GL_ONE, GL_ZERO}: no blending.
    static const BlendFunc DISABLE;
    // {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}: colour premultiplied by alpha.
    static const BlendFunc ALPHA_PREMULTIPLIED;
    // {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}: straight alpha.
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    // {GL_SRC_ALPHA, GL_ONE}: additive.
    static const BlendFunc ADDITIVE;
};

}  // namespace ge
