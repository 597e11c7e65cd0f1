/*
 * Draws one indexed mesh with one texture, program state and blend function. It uses either
 * execute alone, or preBatchDraw, batchDraw and postBatchDraw, where the batch path records
 * buffers and attributes once in a VAO when the GPU supports shareable VAOs. Before each draw, the
 * cull and depth settings that differ from the command's own are switched and then put back
 * afterwards. Scene lights come from a process-wide callback set by setLightSource; they are read
 * again for every draw and packed into static uniform arrays sized by the Configuration limits.
 */
#include "renderer/MeshCommand.h"

#include "foundation/DirectorServices.h"
#include "foundation/Vec3.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <xxhash.h>

#include <vector>

namespace ge {

namespace {

// The light uniform arrays of the lit programs, shared by every mesh command.
struct LightUniformValues {
    // Each vector has one slot per light the shader supports for its type; resetLightUniformValues
    // sizes them and zeroes unused slots.
    std::vector<Vec3> dirColor, dirDirection;
    std::vector<Vec3> pointColor, pointPosition;
    std::vector<float> pointRangeInverse;
    std::vector<Vec3> spotColor, spotPosition, spotDirection;
    std::vector<float> spotInnerAngleCos, spotOuterAngleCos, spotRangeInverse;
};

LightUniformValues& lightValues() {
    // A single instance built on first use and reused by every command and draw.
    static LightUniformValues values;
    return values;
}

// Process-wide and installed by setLightSource; while it is null, no draw sees any light.
SceneLightSource lightSource = nullptr;

// The running scene's lights, read afresh for each draw.
std::vector<SceneLight>& sceneLights() {
    static std::vector<SceneLight> lights;
    return lights;
}

// Clears and refills the shared list on each call, so light changes between draws are picked up.
bool sceneHasLights() {
    std::vector<SceneLight>& lights = sceneLights();
    lights.clear();
    if (lightSource) lightSource(lights);
    return !lights.empty();
}

Vec3 colourOf(const SceneLight& light) {
    const Color3B& c = light.colour;
    const float intensity = light.intensity;
    // Scales the 0-255 colour to 0-1 and multiplies by intensity: red 255 at intensity 0.5 gives
    // 0.5.
    return Vec3(c.r / 255.0f * intensity, c.g / 255.0f * intensity, c.b / 255.0f * intensity);
}

Vec3 normalised(Vec3 v) {
    v.normalize();
    return v;
}

void setVec3Array(GLProgram* program, const char* name, const std::vector<Vec3>& values) {
    const GLint location = glGetUniformLocation(program->getProgram(), name);
    // Skipped when the program has no such uniform (location -1) or the type's limit is zero,
    // leaving the vector empty.
    if (location < 0 || values.empty()) return;
    // Passes values.size() three-float vectors starting at the first element's x.
    program->setUniform3fv(location, &values[0].x, static_cast<unsigned>(values.size()));
}

void setFloatArray(GLProgram* program, const char* name, const std::vector<float>& values) {
    const GLint location = glGetUniformLocation(program->getProgram(), name);
    if (location < 0 || values.empty()) return;
    program->setUniform1fv(location, values.data(), static_cast<unsigned>(values.size()));
}

// A program whose attribute flags lack this bit is treated as unlit by setLightUniforms.
constexpr uint32_t kNormalAttribBit = 1u << GLProgram::VERTEX_ATTRIB_NORMAL;

}  // namespace

MeshCommand::MeshCommand() {
    _type = Type::MESH_COMMAND;
}

MeshCommand::~MeshCommand() {
    releaseVAO();
}

void MeshCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
                       GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive, GLenum indexFormat,
                       ssize_t indexCount, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    _textureID = textureID;
    _glProgramState = glProgramState;
    _blendType = blendType;
    _vertexBuffer = vertexBuffer;
    _indexBuffer = indexBuffer;
    _primitive = primitive;
    _indexFormat = indexFormat;
    _indexCount = indexCount;
    _mv = modelView;
    // The material ID is recomputed on each init from the same inputs just stored.
    genMaterialID(textureID, glProgramState, vertexBuffer, indexBuffer, blendType);
}

void MeshCommand::genMaterialID(GLuint textureID, GLProgramState* glProgramState, GLuint vertexBuffer,
                                GLuint indexBuffer, const BlendFunc& blend) {
    GLProgram* program = glProgramState ? glProgramState->getGLProgram() : nullptr;
    // A null program state contributes 0 as the program name; equal inputs always hash to the same
    // ID.
    const uint32_t key[6] = {program ? static_cast<uint32_t>(program->getProgram()) : 0u,
                             static_cast<uint32_t>(textureID),
                             static_cast<uint32_t>(vertexBuffer),
                             static_cast<uint32_t>(indexBuffer),
                             static_cast<uint32_t>(blend.src),
                             static_cast<uint32_t>(blend.dst)};
    _materialID = XXH32(key, sizeof(key), 0);
}

void MeshCommand::releaseVAO() {
    if (!_vao) return;
    host::GLExtensions::deleteVertexArrays(1, &_vao);
    // The name is cleared and the cache rebound to 0 so the deleted VAO is not left bound.
    _vao = 0;
    bindVAO(0);
}

void MeshCommand::buildVAO() {
    releaseVAO();
    host::GLExtensions::genVertexArrays(1, &_vao);
    bindVAO(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    // Pointers first: applying them also brings the state's attribute flags up to date.
    // The VAO keeps the enabled arrays; the state cache's own set stays as it was.
    if (_glProgramState) _glProgramState->applyAttributes(false);
    const uint32_t flags = _glProgramState ? _glProgramState->getVertexAttribsFlags() : 0;
    // Stops once no higher bits are set: flags 0b1011 enables arrays 0, 1 and 3, then ends at i =
    // 4.
    for (GLuint i = 0; flags >> i; ++i) {
        if (flags & (1u << i)) glEnableVertexAttribArray(i);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    // The VAO is unbound before the buffers: the element-buffer binding is VAO state, so unbinding
    // it first would remove it from the VAO.
    bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void MeshCommand::applyRenderState() {
    // The current GL state is read here so restoreRenderState can put it back after the draw.
    _savedCullFaceEnabled = glIsEnabled(GL_CULL_FACE) != GL_FALSE;
    _savedDepthTestEnabled = glIsEnabled(GL_DEPTH_TEST) != GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_savedDepthWriteMask);
    GLint cullFace = GL_BACK;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    _savedCullFace = static_cast<GLenum>(cullFace);

    // Only settings that differ from the current state are changed, which avoids redundant GL
    // calls.
    if (_cullFaceEnabled != _savedCullFaceEnabled) {
        _cullFaceEnabled ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }
    if (_cullFace != _savedCullFace) glCullFace(_cullFace);
    if (_depthTestEnabled != _savedDepthTestEnabled) {
        _depthTestEnabled ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    // The saved GLboolean is compared as a bool with the command's wish before glDepthMask is
    // called.
    if (_depthWriteEnabled != (_savedDepthWriteMask != GL_FALSE)) glDepthMask(_depthWriteEnabled);
}

void MeshCommand::restoreRenderState() {
    // Uses the same comparisons as applyRenderState, so it undoes exactly what that call changed;
    // the command's own settings must not change between the two calls.
    if (_cullFaceEnabled != _savedCullFaceEnabled) {
        _savedCullFaceEnabled ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    }
    if (_cullFace != _savedCullFace) glCullFace(_savedCullFace);
    if (_depthTestEnabled != _savedDepthTestEnabled) {
        _savedDepthTestEnabled ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    }
    if (_depthWriteEnabled != (_savedDepthWriteMask != GL_FALSE)) glDepthMask(_savedDepthWriteMask);
}

void MeshCommand::setMatrixPaletteUniform(GLProgram* program, Uniform* uniform) {
    if (!program || !uniform) return;
    // Uploads _matrixPaletteSize four-float vectors starting at the palette's first element.
    program->setUniform4fv(uniform->location, &_matrixPalette[0].x, static_cast<unsigned>(_matrixPaletteSize));
}

void MeshCommand::setUniformsForDraw() {
    // The display colour is set on every draw; the unlit lighting path may overwrite it later with
    // an ambient-tinted value.
    _glProgramState->setUniformVec4("u_color", _displayColor);
    if (_matrixPalette && _matrixPaletteSize) {
        // The callback reads the palette when the uniforms are applied, so the palette must still
        // be live at that point.
        _glProgramState->setUniformCallback("u_matrixPalette", [this](GLProgram* program, Uniform* uniform) {
            setMatrixPaletteUniform(program, uniform);
        });
    }
}

void MeshCommand::preBatchDraw() {
    bindTexture2D(_textureID);
    applyBlendFunc(_blendType.src, _blendType.dst);
    // With shareable VAOs the VAO is built on first use and reused; otherwise the buffers and
    // attributes are bound again for every batch.
    if (Configuration::getInstance()->supportsShareableVAO()) {
        if (!_vao) buildVAO();
        bindVAO(_vao);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        if (_glProgramState) _glProgramState->applyAttributes();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
    }
}

// Relies on preBatchDraw having bound the texture, blend function and buffers; only the per-draw
// state and uniforms are set here.
void MeshCommand::batchDraw() {
    if (!_glProgramState) return;
    applyRenderState();
    setUniformsForDraw();
    _glProgramState->applyGLProgram(_mv);
    _glProgramState->applyUniforms();
    // Lights are uploaded after applyUniforms so they overwrite any stale values of the same
    // uniforms.
    if (sceneHasLights()) setLightUniforms();

    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    // Draw statistics are counted only while a director exists; the vertex counter is given the
    // index count.
    if (DirectorServices* director = DirectorServices::getIfExists()) {
        director->getRenderer()->addDrawnBatches(1);
        director->getRenderer()->addDrawnVertices(_indexCount);
    }
}

void MeshCommand::postBatchDraw() {
    restoreRenderState();
    // _vao is nonzero only when preBatchDraw took the VAO path, so this chooses the matching
    // unbinding.
    if (_vao) {
        bindVAO(0);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void MeshCommand::execute() {
    if (!_glProgramState) return;
    applyRenderState();
    bindTexture2D(_textureID);
    applyBlendFunc(_blendType.src, _blendType.dst);
    // The array buffer must be bound before apply so the attribute pointers refer to this mesh's
    // vertices.
    glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
    setUniformsForDraw();
    _glProgramState->apply(_mv);
    if (sceneHasLights()) setLightUniforms();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);

    glDrawElements(_primitive, static_cast<GLsizei>(_indexCount), _indexFormat, nullptr);
    if (DirectorServices* director = DirectorServices::getIfExists()) {
        director->getRenderer()->addDrawnBatches(1);
        director->getRenderer()->addDrawnVertices(_indexCount);
    }

    restoreRenderState();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Static: the callback affects every mesh command.
void MeshCommand::setLightSource(SceneLightSource source) {
    lightSource = source;
}

void MeshCommand::resetLightUniformValues() {
    Configuration* conf = Configuration::getInstance();
    // Negative configured limits are clamped to zero, which leaves that type's vectors empty.
    const auto dirs = static_cast<size_t>(std::max(0, conf->getMaxSupportDirLightInShader()));
    const auto points = static_cast<size_t>(std::max(0, conf->getMaxSupportPointLightInShader()));
    const auto spots = static_cast<size_t>(std::max(0, conf->getMaxSupportSpotLightInShader()));
    LightUniformValues& v = lightValues();
    // assign both resizes and zeroes the vectors, so lights from an earlier draw do not linger in
    // unused slots.
    v.dirColor.assign(dirs, Vec3());
    v.dirDirection.assign(dirs, Vec3());
    v.pointColor.assign(points, Vec3());
    v.pointPosition.assign(points, Vec3());
    v.pointRangeInverse.assign(points, 0.0f);
    v.spotColor.assign(spots, Vec3());
    v.spotPosition.assign(spots, Vec3());
    v.spotDirection.assign(spots, Vec3());
    v.spotInnerAngleCos.assign(spots, 0.0f);
    v.spotOuterAngleCos.assign(spots, 0.0f);
    v.spotRangeInverse.assign(spots, 0.0f);
}

void MeshCommand::setLightUniforms() {
    GLProgram* program = _glProgramState->getGLProgram();
    if (!program) return;
    const std::vector<SceneLight>& lights = sceneLights();
    // A light counts when it is enabled and its flag shares at least one bit with this command's
    // _lightMask.
    auto shines = [this](const SceneLight& light) {
        return light.enabled && (static_cast<unsigned int>(light.flag) & _lightMask) != 0;
    };

    if (!(_glProgramState->getVertexAttribsFlags() & kNormalAttribBit)) {
        // Unlit program: only the ambient light tints the display colour.
        Vec3 ambient = Vec3();
        bool any = false;
        for (const SceneLight& light : lights) {
            if (light.type != LightType::AMBIENT || !shines(light)) continue;
            const Color3B& c = light.colour;
            const float intensity = light.intensity;
            // Sums ambient light on the 0-255 scale and divides by 255 afterwards: two white
            // ambient lights at intensity 0.5 give 1.0. With no ambient light the tint stays zero,
            // so RGB becomes 0 and alpha is kept.
            ambient = ambient + Vec3(c.r * intensity, c.g * intensity, c.b * intensity);
            any = true;
        }
        if (any) ambient = ambient * (1.0f / 255.0f);
        const GLint location = glGetUniformLocation(program->getProgram(), "u_color");
        if (location >= 0) {
            program->setUniform4f(location, _displayColor.x * ambient.x, _displayColor.y * ambient.y,
                                  _displayColor.z * ambient.z, _displayColor.w);
        }
        return;
    }

    Configuration* conf = Configuration::getInstance();
    const int maxDir = conf->getMaxSupportDirLightInShader();
    const int maxPoint = conf->getMaxSupportPointLightInShader();
    const int maxSpot = conf->getMaxSupportSpotLightInShader();
    resetLightUniformValues();
    LightUniformValues& v = lightValues();
    Vec3 ambient = Vec3();
    int dirs = 0;
    int points = 0;
    int spots = 0;
    // Lights beyond a type's limit are dropped in list order: with maxPoint 2, a third point light
    // is ignored. Ambient lights are summed without any limit.
    for (const SceneLight& light : lights) {
        if (!shines(light)) continue;
        const Vec3 colour = colourOf(light);
        switch (light.type) {
            case LightType::DIRECTIONAL:
                if (dirs < maxDir) {
                    v.dirColor[dirs] = colour;
                    v.dirDirection[dirs] = normalised(light.direction);
                    ++dirs;
                }
                break;
            case LightType::POINT:
                if (points < maxPoint) {
                    v.pointColor[points] = colour;
                    v.pointPosition[points] = light.position;
                    v.pointRangeInverse[points] = 1.0f / light.range;
                    ++points;
                }
                break;
            case LightType::SPOT:
                if (spots < maxSpot) {
                    v.spotColor[spots] = colour;
                    v.spotPosition[spots] = light.position;
                    v.spotDirection[spots] = normalised(light.direction);
                    v.spotInnerAngleCos[spots] = light.cosInnerAngle;
                    v.spotOuterAngleCos[spots] = light.cosOuterAngle;
                    v.spotRangeInverse[spots] = 1.0f / light.range;
                    ++spots;
                }
                break;
            case LightType::AMBIENT:
                ambient = ambient + colour;
                break;
        }
    }

    // Whole arrays are uploaded, zero slots included, so the shader sees zero colour for unused
    // lights.
    if (maxDir > 0) {
        setVec3Array(program, "u_DirLightSourceColor", v.dirColor);
        setVec3Array(program, "u_DirLightSourceDirection", v.dirDirection);
    }
    if (maxPoint > 0) {
        setVec3Array(program, "u_PointLightSourceColor", v.pointColor);
        setVec3Array(program, "u_PointLightSourcePosition", v.pointPosition);
        setFloatArray(program, "u_PointLightSourceRangeInverse", v.pointRangeInverse);
    }
    if (maxSpot > 0) {
        setVec3Array(program, "u_SpotLightSourceColor", v.spotColor);
        setVec3Array(program, "u_SpotLightSourcePosition", v.spotPosition);
        setVec3Array(program, "u_SpotLightSourceDirection", v.spotDirection);
        setFloatArray(program, "u_SpotLightSourceInnerAngleCos", v.spotInnerAngleCos);
        setFloatArray(program, "u_SpotLightSourceOuterAngleCos", v.spotOuterAngleCos);
        setFloatArray(program, "u_SpotLightSourceRangeInverse", v.spotRangeInverse);
    }
    // Sent even when no ambient light shines, so the uniform then becomes zero.
    const GLint ambientLocation = glGetUniformLocation(program->getProgram(), "u_AmbientLightSourceColor");
    if (ambientLocation >= 0) program->setUniform3f(ambientLocation, ambient.x, ambient.y, ambient.z);
}

}  // namespace ge
