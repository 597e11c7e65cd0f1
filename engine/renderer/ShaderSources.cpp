/*
 * Holds the GLSL text of the built-in programs as constants: the 2-D ones are single string
 * literals, while the skinned and lit 3-D ones are built during static initialization by joining
 * shared pieces (the skinning palette, the lighting varyings, the lighting function) into
 * std::string objects whose c_str() pointers are exported. Those pointers are set during this
 * file's dynamic initialization, so a static initializer in another file may read them as null;
 * read them only once main has begun. Including ShaderSources.h first gives these namespace-scope
 * const definitions external linkage through its extern declarations.
 */
#include "renderer/ShaderSources.h"

#include <string>

namespace ge::shaders {

// 2-D programs.

const char* const positionColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; void main() { gl_FragColor = "
    "v_fragmentColor; }";

// The colour comes from the u_color uniform, not an attribute, so every vertex of a draw gets the
// same colour; u_pointSize sets the size when drawing points.
const char* const positionUColorVert =
    "attribute vec4 a_position; uniform vec4 u_color; uniform float u_pointSize; \n#ifdef GL_ES\n varying lowp vec4 "
    "v_fragmentColor; \n#else\n varying vec4 v_fragmentColor; \n#endif\n void main() { gl_Position = GE_MVPMatrix * "
    "a_position; gl_PointSize = u_pointSize; v_fragmentColor = u_color; }";

const char* const positionColorVert =
    "attribute vec4 a_position; attribute vec4 a_color; \n#ifdef GL_ES\n varying lowp vec4 v_fragmentColor; "
    "\n#else\n varying vec4 v_fragmentColor; \n#endif\n void main() { gl_Position = GE_MVPMatrix * a_position; "
    "v_fragmentColor = a_color; }";

// Point size travels in a_texCoord.x, so points reuse the textured vertex layout: a vertex with
// texture coordinate (8, 0) draws an 8-pixel point.
const char* const positionColorPointSizeVert =
    "attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord; \n#ifdef GL_ES\n varying lowp "
    "vec4 v_fragmentColor; \n#else\n varying vec4 v_fragmentColor; \n#endif\n void main() { gl_Position = "
    "GE_MVPMatrix * a_position; gl_PointSize = a_texCoord.x; v_fragmentColor = a_color; }";

const char* const positionTextureFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec2 v_texCoord; void main() { gl_FragColor = "
    "texture2D(GE_Texture0, v_texCoord); }";

const char* const positionTextureVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; \n#ifdef GL_ES\n varying mediump vec2 v_texCoord; "
    "\n#else\n varying vec2 v_texCoord; \n#endif\n void main() { gl_Position = GE_MVPMatrix * a_position; "
    "v_texCoord = a_texCoord; }";

// Only the texture's alpha is read: red, green and blue come from the vertex colour, and the
// texture alpha scales the vertex alpha.
const char* const positionTextureA8ColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; void "
    "main() { gl_FragColor = vec4( v_fragmentColor.rgb, v_fragmentColor.a * texture2D(GE_Texture0, v_texCoord).a ); "
    "}";

const char* const positionTextureColorVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec4 a_color; \n#ifdef GL_ES\n varying lowp "
    "vec4 v_fragmentColor; varying mediump vec2 v_texCoord; \n#else\n varying vec4 v_fragmentColor; varying vec2 "
    "v_texCoord; \n#endif\n void main() { gl_Position = GE_MVPMatrix * a_position; v_fragmentColor = a_color; "
    "v_texCoord = a_texCoord; }";

const char* const positionTextureColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; void "
    "main() { gl_FragColor = v_fragmentColor * texture2D(GE_Texture0, v_texCoord); }";

// Multiplies by GE_PMatrix only and skips the model-view transform, so vertices must already be in
// eye space.
const char* const positionTextureColorNoMVPVert =
    "attribute vec4 a_position; attribute vec2 a_texCoord; attribute vec4 a_color; \n#ifdef GL_ES\n varying lowp "
    "vec4 v_fragmentColor; varying mediump vec2 v_texCoord; \n#else\n varying vec4 v_fragmentColor; varying vec2 "
    "v_texCoord; \n#endif\n void main() { gl_Position = GE_PMatrix * a_position; v_fragmentColor = a_color; "
    "v_texCoord = a_texCoord; }";

// Texels whose alpha is at or below GE_alpha_value are discarded and write neither colour nor
// depth; with a threshold of 0.5, a texel of alpha 0.5 is dropped and one of 0.51 is kept.
const char* const positionTextureColorAlphaTestFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform float GE_alpha_value; void main() { vec4 texColor = texture2D(GE_Texture0, v_texCoord); \n \n if ( "
    "texColor.a <= GE_alpha_value ) discard; gl_FragColor = texColor * v_fragmentColor; }";

const char* const positionTextureUColorFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n uniform vec4 u_color; varying vec2 v_texCoord; void main() { "
    "gl_FragColor = texture2D(GE_Texture0, v_texCoord) * u_color; }";

// step(0.0, 1.0 - length(v_texcoord)) is 1 inside or on the unit circle of texture coordinates and
// 0 outside, giving a round shape: (0.6, 0.8) has length 1 and is kept, while (0.8, 0.8) has
// length about 1.13 and comes out transparent black.
const char* const positionLengthTextureColorFrag =
    "\n#ifdef GL_ES\n varying mediump vec4 v_color; varying mediump vec2 v_texcoord; \n#else\n varying vec4 v_color; "
    "varying vec2 v_texcoord; \n#endif\n void main() { gl_FragColor = v_color*step(0.0, 1.0 - length(v_texcoord)); }";

// Multiplies the colour by its alpha before passing it on, so the fragment stage outputs
// premultiplied colour.
const char* const positionLengthTextureColorVert =
    "\n#ifdef GL_ES\n attribute mediump vec4 a_position; attribute mediump vec2 a_texcoord; attribute mediump vec4 "
    "a_color; varying mediump vec4 v_color; varying mediump vec2 v_texcoord; \n#else\n attribute vec4 a_position; "
    "attribute vec2 a_texcoord; attribute vec4 a_color; varying vec4 v_color; varying vec2 v_texcoord; \n#endif\n "
    "void main() { v_color = vec4(a_color.rgb * a_color.a, a_color.a); v_texcoord = a_texcoord; gl_Position = "
    "GE_MVPMatrix * a_position; }";

// The distance sits in the alpha channel; smoothstep over 0.46 to 0.54 turns it into coverage with
// a short soft edge: distance 0.5 gives alpha 0.5 and anything under 0.46 gives 0, before scaling
// by the text alpha.
const char* const labelDistanceFieldNormalFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_textColor; void main() { vec4 color = texture2D(GE_Texture0, v_texCoord); float dist = color.a; "
    "float width = 0.04; float alpha = smoothstep(0.5-width, 0.5+width, dist) * u_textColor.a; gl_FragColor = "
    "v_fragmentColor * vec4(u_textColor.rgb,alpha); }";

// Blends from the effect colour outside the glyph edge to the text colour inside it; mu rises from
// 0 at distance 0.25 (square root 0.5) to 1 at distance 1, and the larger of alpha and mu sets the
// coverage.
const char* const labelDistanceFieldGlowFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_effectColor; uniform vec4 u_textColor; void main() { float dist = texture2D(GE_Texture0, "
    "v_texCoord).a; float width = 0.04; float alpha = smoothstep(0.5-width, 0.5+width, dist); float mu = "
    "smoothstep(0.5, 1.0, sqrt(dist)); vec4 color = u_effectColor*(1.0-alpha) + u_textColor*alpha; gl_FragColor = "
    "v_fragmentColor * vec4(color.rgb, max(alpha,mu)*color.a); }";

const char* const labelNormalFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_textColor; void main() { gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * "
    "texture2D(GE_Texture0, v_texCoord).a ); }";

// The glyph mask is in the texture's alpha and the outline mask in its red channel; where red is 0
// the fragment is discarded, and elsewhere the colour mixes text and effect colour by the glyph
// alpha.
const char* const labelOutlineFrag =
    "\n#ifdef GL_ES\n precision lowp float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 v_texCoord; "
    "uniform vec4 u_effectColor; uniform vec4 u_textColor; void main() { vec4 sample = texture2D(GE_Texture0, "
    "v_texCoord); float fontAlpha = sample.a; float outlineAlpha = sample.r; if (outlineAlpha > 0.0){ vec4 color = "
    "u_textColor * fontAlpha + u_effectColor * (1.0 - fontAlpha); gl_FragColor = v_fragmentColor * vec4( "
    "color.rgb,max(fontAlpha,outlineAlpha)*color.a); } else { discard; } }";

// 3-D programs. Texture coordinates are flipped vertically: 3-D assets keep their
// first row at the bottom.

const char* const position3DVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
varying vec2 TextureCoordOut;
void main(void)
{
    gl_Position = GE_MVPMatrix * a_position;
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Declares TextureCoordOut to match the vertex stage even though the output is the flat u_color.
const char* const color3DFrag = R"(
varying vec2 TextureCoordOut;
uniform vec4 u_color;
void main(void)
{
    gl_FragColor = u_color;
}
)";

const char* const texture3DFrag = R"(
varying vec2 TextureCoordOut;
uniform vec4 u_color;
void main(void)
{
    gl_FragColor = texture2D(GE_Texture0, TextureCoordOut) * u_color;
}
)";

// Three palette rows per joint; joints after the first count only while the
// weights before them are positive.
const char kSkinningPalette[] = R"(
attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;
const int SKINNING_JOINT_COUNT = 60;
uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];
vec4 paletteRow0;
vec4 paletteRow1;
vec4 paletteRow2;
void addJoint(float weight, float index)
{
    int row = int(index) * 3;
    paletteRow0 += u_matrixPalette[row] * weight;
    paletteRow1 += u_matrixPalette[row + 1] * weight;
    paletteRow2 += u_matrixPalette[row + 2] * weight;
}
void buildPalette()
{
    paletteRow0 = vec4(0.0);
    paletteRow1 = vec4(0.0);
    paletteRow2 = vec4(0.0);
    addJoint(a_blendWeight.x, a_blendIndex.x);
    if (a_blendWeight.y > 0.0) {
        addJoint(a_blendWeight.y, a_blendIndex.y);
        if (a_blendWeight.z > 0.0) {
            addJoint(a_blendWeight.z, a_blendIndex.z);
            if (a_blendWeight.w > 0.0) {
                addJoint(a_blendWeight.w, a_blendIndex.w);
            }
        }
    }
}
vec4 skin(vec4 v, float w)
{
    return vec4(dot(v, paletteRow0), dot(v, paletteRow1), dot(v, paletteRow2), w);
}
)";

// Each joint supplies three vec4 rows of an affine matrix at index*3 in u_matrixPalette, so joint
// 2 uses rows 6, 7 and 8 and the 60 joints take 180 vec4 uniforms. Rows are summed by weight
// without normalising, so the mesh keeps its scale only when the weights add up to 1; skin() with
// w 1 applies the translation column.
const std::string skinPosition3DVertText = std::string(kSkinningPalette) + R"(
attribute vec3 a_position;
attribute vec2 a_texCoord;
varying vec2 TextureCoordOut;
void main(void)
{
    buildPalette();
    gl_Position = GE_MVPMatrix * skin(vec4(a_position, 1.0), 1.0);
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";
// The pointer stays valid as long as the string, which lives until program exit, and it is taken
// only after the string is built because it is declared after it in this file.
const char* const skinPosition3DVert = skinPosition3DVertText.c_str();

// The MAX_DIRECTIONAL_LIGHT_NUM, MAX_POINT_LIGHT_NUM and MAX_SPOT_LIGHT_NUM macros must be defined
// before this text because the #if lines read them; with all three at 0, no normal or
// light-direction varyings exist and lightVaryings only writes the texture coordinate.
const char kLitVertexDeclarations[] = R"(
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#if ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))
varying vec3 v_normal;
#endif
attribute vec2 a_texCoord;
attribute vec3 a_normal;
varying vec2 TextureCoordOut;
void lightVaryings(vec4 eyePosition, vec3 normal)
{
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
        v_vertexToPointLightDirection[i] = u_PointLightSourcePosition[i] - eyePosition.xyz;
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
        v_vertexToSpotLightDirection[i] = u_SpotLightSourcePosition[i] - eyePosition.xyz;
#endif
#if ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))
    v_normal = GE_NormalMatrix * normal;
#endif
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Lighting is done in eye space: each light vector is the light position minus the eye-space
// vertex, so the position uniforms have to be in eye space as well.
const std::string positionNormal3DVertText = std::string(kLitVertexDeclarations) + R"(
attribute vec4 a_position;
void main(void)
{
    vec4 eyePosition = GE_MVMatrix * a_position;
    lightVaryings(eyePosition, a_normal);
    gl_Position = GE_PMatrix * eyePosition;
}
)";
const char* const positionNormal3DVert = positionNormal3DVertText.c_str();

// The normal is skinned with w 0, so the palette's translation column drops out and only rotation
// and scale reach it before GE_NormalMatrix takes it to eye space.
const std::string skinPositionNormal3DVertText =
    std::string(kSkinningPalette) + std::string(kLitVertexDeclarations) + R"(
attribute vec3 a_position;
void main(void)
{
    buildPalette();
    vec4 eyePosition = GE_MVMatrix * skin(vec4(a_position, 1.0), 1.0);
    lightVaryings(eyePosition, skin(vec4(a_normal, 0.0), 0.0).xyz);
    gl_Position = GE_PMatrix * eyePosition;
}
)";
const char* const skinPositionNormal3DVert = skinPositionNormal3DVertText.c_str();

// lighting() starts from the ambient colour and adds a diffuse term per light, clamped at 0 for
// surfaces facing away; with no light counts above 0, GE_LIT stays undefined and it returns white,
// leaving colour unchanged. Point and spot falloff is 1 minus the squared ratio of distance to
// range: range 10 at distance 5 gives 0.75, and at 10 or beyond gives 0. Spot cones fade by
// smoothstep from the outer to the inner cosine: outer 0.8, inner 0.9 and angle cosine 0.85 give
// half.
const char kLitFragmentBody[] = R"(
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];
uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#if ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))
#define GE_LIT 1
varying vec3 v_normal;
#endif
uniform vec3 u_AmbientLightSourceColor;
uniform vec4 u_color;
varying vec2 TextureCoordOut;
vec3 diffuse(vec3 normal, vec3 toLight, vec3 color, float attenuation)
{
    return color * max(dot(normal, toLight), 0.0) * attenuation;
}
vec4 lighting()
{
#ifdef GE_LIT
    vec3 n = normalize(v_normal);
    vec4 combined = vec4(u_AmbientLightSourceColor, 1.0);
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
        combined.rgb += diffuse(n, -normalize(u_DirLightSourceDirection[i] * 2.0), u_DirLightSourceColor[i], 1.0);
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i) {
        vec3 d = v_vertexToPointLightDirection[i] * u_PointLightSourceRangeInverse[i];
        float a = clamp(1.0 - dot(d, d), 0.0, 1.0);
        combined.rgb += diffuse(n, normalize(v_vertexToPointLightDirection[i]), u_PointLightSourceColor[i], a);
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i) {
        vec3 d = v_vertexToSpotLightDirection[i] * u_SpotLightSourceRangeInverse[i];
        float a = clamp(1.0 - dot(d, d), 0.0, 1.0);
        vec3 toLight = normalize(v_vertexToSpotLightDirection[i]);
        float cosAngle = dot(normalize(u_SpotLightSourceDirection[i] * 2.0), -toLight);
        a = clamp(a * smoothstep(u_SpotLightSourceOuterAngleCos[i], u_SpotLightSourceInnerAngleCos[i], cosAngle),
                  0.0, 1.0);
        combined.rgb += diffuse(n, toLight, u_SpotLightSourceColor[i], a);
    }
#endif
    return combined;
#else
    return vec4(1.0);
#endif
}
)";

// The alpha of lighting() is always 1, so the output alpha is u_color's alpha.
const std::string colorNormal3DFragText = std::string(kLitFragmentBody) + R"(
void main(void)
{
    gl_FragColor = u_color * lighting();
}
)";
const char* const colorNormal3DFrag = colorNormal3DFragText.c_str();

const std::string colorNormalTexture3DFragText = std::string(kLitFragmentBody) + R"(
void main(void)
{
    gl_FragColor = texture2D(GE_Texture0, TextureCoordOut) * u_color * lighting();
}
)";
const char* const colorNormalTexture3DFrag = colorNormalTexture3DFragText.c_str();

// Positions are multiplied by GE_PMatrix only, so particle vertices must arrive in eye space.
const char* const particle3DVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec2 TextureCoordOut;
varying vec4 ColorOut;
void main(void)
{
    ColorOut = a_color;
    TextureCoordOut = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = GE_PMatrix * a_position;
}
)";

const char* const particleColor3DFrag = R"(
varying vec2 TextureCoordOut;
varying vec4 ColorOut;
uniform vec4 u_color;
void main(void)
{
    gl_FragColor = ColorOut * u_color;
}
)";

// Output is the texture times the vertex colour times u_color; particleColor3DFrag is the same
// without the texture.
const char* const particleTexture3DFrag = R"(
varying vec2 TextureCoordOut;
varying vec4 ColorOut;
uniform vec4 u_color;
void main(void)
{
    gl_FragColor = texture2D(GE_Texture0, TextureCoordOut) * ColorOut * u_color;
}
)";

}  // namespace ge::shaders
