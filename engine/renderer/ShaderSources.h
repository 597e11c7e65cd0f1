#pragma once

namespace ge::shaders {

// GLSL sources of the built-in programs. Every source is compiled after the
// precision line and the header of built-in "GE_" uniforms (see GLProgram).
extern const char* const positionColorFrag;   // colour from the vertex
extern const char* const positionUColorVert;  // one colour for all vertices
extern const char* const positionColorVert;
extern const char* const positionColorPointSizeVert;  // point size from the texture x
extern const char* const positionTextureFrag;
extern const char* const positionTextureVert;
extern const char* const positionTextureA8ColorFrag;  // alpha-only textures
extern const char* const positionTextureColorVert;
extern const char* const positionTextureColorFrag;
extern const char* const positionTextureColorNoMVPVert;  // positions already in eye space
extern const char* const positionTextureColorAlphaTestFrag;
extern const char* const positionTextureUColorFrag;
extern const char* const positionLengthTextureColorFrag;
extern const char* const positionLengthTextureColorVert;
extern const char* const labelDistanceFieldNormalFrag;
extern const char* const labelDistanceFieldGlowFrag;
extern const char* const labelNormalFrag;
extern const char* const labelOutlineFrag;

extern const char* const position3DVert;
extern const char* const color3DFrag;
extern const char* const texture3DFrag;
extern const char* const skinPosition3DVert;
extern const char* const positionNormal3DVert;
extern const char* const skinPositionNormal3DVert;
extern const char* const colorNormal3DFrag;
extern const char* const colorNormalTexture3DFrag;
extern const char* const particle3DVert;
extern const char* const particleColor3DFrag;
extern const char* const particleTexture3DFrag;

}  // namespace ge::shaders
