/*
 * Keeps one process-wide map from key to GL program and builds the built-in programs from the
 * kPrograms table only when they are needed. getGLProgram looks in the map first. On a miss for a
 * built-in key it calls buildDefault, which compiles the program through loadDefaultGLProgram and
 * stores it with addGLProgram if it works. _built records every kind already tried, so a failed
 * kind is never retried. The map holds one reference per program; that reference is dropped when
 * the program is replaced and in the destructor.
 */
#include "renderer/GLProgramCache.h"

#include "foundation/Log.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/ShaderSources.h"

#include <cstdio>
#include <new>

namespace ge {

namespace {

// Holds the reference created by getInstance. destroyInstance releases it and resets the pointer,
// so a later getInstance makes a fresh cache.
GLProgramCache* gInstance = nullptr;

// One row of the built-in table; a row's index in kPrograms is its kind. The sources are read
// through the pointers only at build time.
struct ProgramSource {
    const char* key;
    const char* const* vertex;
    const char* const* fragment;
    bool lit;  // the light macros go before both sources
};

// In load order.
const ProgramSource kPrograms[GLProgramCache::kDefaultProgramCount] = {
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, &shaders::positionTextureColorVert,
     &shaders::positionTextureColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, &shaders::positionTextureColorNoMVPVert,
     &shaders::positionTextureColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, &shaders::positionTextureColorVert,
     &shaders::positionTextureColorAlphaTestFrag, false},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV, &shaders::positionTextureColorNoMVPVert,
     &shaders::positionTextureColorAlphaTestFrag, false},
    {GLProgram::SHADER_NAME_POSITION_COLOR, &shaders::positionColorVert, &shaders::positionColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, &shaders::positionColorPointSizeVert,
     &shaders::positionColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, &shaders::positionTextureColorNoMVPVert, &shaders::positionColorFrag,
     false},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE, &shaders::positionTextureVert, &shaders::positionTextureFrag, false},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR, &shaders::positionTextureVert,
     &shaders::positionTextureUColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, &shaders::positionTextureColorVert,
     &shaders::positionTextureA8ColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_U_COLOR, &shaders::positionUColorVert, &shaders::positionColorFrag, false},
    {GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, &shaders::positionLengthTextureColorVert,
     &shaders::positionLengthTextureColorFrag, false},
    {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, &shaders::positionTextureColorVert,
     &shaders::labelDistanceFieldNormalFrag, false},
    {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, &shaders::positionTextureColorVert,
     &shaders::labelDistanceFieldGlowFrag, false},
    {GLProgram::SHADER_NAME_LABEL_NORMAL, &shaders::positionTextureColorVert, &shaders::labelNormalFrag, false},
    {GLProgram::SHADER_NAME_LABEL_OUTLINE, &shaders::positionTextureColorVert, &shaders::labelOutlineFrag, false},
    {GLProgram::SHADER_3D_POSITION, &shaders::position3DVert, &shaders::color3DFrag, false},
    {GLProgram::SHADER_3D_POSITION_TEXTURE, &shaders::position3DVert, &shaders::texture3DFrag, false},
    {GLProgram::SHADER_3D_SKINPOSITION_TEXTURE, &shaders::skinPosition3DVert, &shaders::texture3DFrag, false},
    {GLProgram::SHADER_3D_POSITION_NORMAL, &shaders::positionNormal3DVert, &shaders::colorNormal3DFrag, true},
    {GLProgram::SHADER_3D_POSITION_NORMAL_TEXTURE, &shaders::positionNormal3DVert, &shaders::colorNormalTexture3DFrag,
     true},
    {GLProgram::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE, &shaders::skinPositionNormal3DVert,
     &shaders::colorNormalTexture3DFrag, true},
    {GLProgram::SHADER_3D_PARTICLE_COLOR, &shaders::particle3DVert, &shaders::particleColor3DFrag, false},
    {GLProgram::SHADER_3D_PARTICLE_TEXTURE, &shaders::particle3DVert, &shaders::particleTexture3DFrag, false},
};

}  // namespace

GLProgramCache* GLProgramCache::getInstance() {
    if (!gInstance) {
        // The built-in programs are built when first asked for (getGLProgram):
        // a program compiles in milliseconds, and most are never used.
        gInstance = new (std::nothrow) GLProgramCache();
    }
    return gInstance;
}

void GLProgramCache::destroyInstance() {
    // The cache is released rather than deleted because it is a Ref. Once its count reaches zero,
    // its destructor releases every held program.
    if (gInstance) gInstance->release();
    gInstance = nullptr;
}

GLProgramCache::~GLProgramCache() {
    // Each entry owns the one reference taken in addGLProgram, so one release per entry balances
    // it.
    for (auto& entry : _programs) entry.second->release();
}

const char* GLProgramCache::defaultProgramKey(int kind) {
    // Kind 0 gives SHADER_NAME_POSITION_TEXTURE_COLOR. Out-of-range kinds such as -1 or 24 give
    // null instead of reading past the table.
    return kind >= 0 && kind < kDefaultProgramCount ? kPrograms[kind].key : nullptr;
}

void GLProgramCache::loadDefaultGLPrograms() {
    // Builds every kind, even ones already built; a rebuilt kind replaces the held program through
    // addGLProgram.
    for (int kind = 0; kind < kDefaultProgramCount; ++kind) buildDefault(kind);
}

GLProgram* GLProgramCache::buildDefault(int kind) {
    // The kind is marked as tried before building, so getGLProgram never retries it, even if it
    // fails or the allocation below returns null.
    _built[static_cast<size_t>(kind)] = true;
    auto* program = new (std::nothrow) GLProgram();
    if (!program) return nullptr;
    // A program that failed to build would draw nothing or garbage: it is not handed out.
    GLProgram* kept = nullptr;
    if (loadDefaultGLProgram(program, kind)) {
        // addGLProgram takes its own reference. The release below then drops only the creation
        // reference: a kept program stays alive through the map, and a failed one is left with no
        // holder.
        addGLProgram(program, kPrograms[kind].key);
        kept = program;
    } else {
        ge::log("GLProgramCache: built-in program \"%s\" is unusable and left out", kPrograms[kind].key);
    }
    program->release();
    return kept;
}

bool GLProgramCache::loadDefaultGLProgram(GLProgram* program, int kind) {
    if (!program || kind < 0 || kind >= kDefaultProgramCount) return false;
    const ProgramSource& source = kPrograms[kind];
    bool ok;
    // Lit rows get the same macro text in front of both the vertex and the fragment source, so
    // both stages see the same light counts. The joined strings live only until initWithByteArrays
    // returns.
    if (source.lit) {
        std::string macros = getShaderMacrosForLight();
        ok = program->initWithByteArrays((macros + *source.vertex).c_str(), (macros + *source.fragment).c_str());
    } else {
        ok = program->initWithByteArrays(*source.vertex, *source.fragment);
    }
    if (!ok) return false;
    // Kind 10 is the SHADER_NAME_POSITION_U_COLOR row. Its aVertex attribute is bound to the
    // position slot before link(), the step at which GL applies attribute bindings.
    if (kind == 10) program->bindAttribLocation("aVertex", GLProgram::VERTEX_ATTRIB_POSITION);
    if (!program->link()) return false;
    // Runs only on a successfully linked program; a failed link returns false before reaching it.
    program->updateUniforms();
    return true;
}

std::string GLProgramCache::getShaderMacrosForLight() const {
    Configuration* config = Configuration::getInstance();
    char text[256];
    // The three counts are read from Configuration on each call, so a later change there reaches
    // only programs built afterwards.
    std::snprintf(text, sizeof(text),
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n#define "
                  "MAX_SPOT_LIGHT_NUM %d \n",
                  config->getMaxSupportDirLightInShader(), config->getMaxSupportPointLightInShader(),
                  config->getMaxSupportSpotLightInShader());
    return text;
}

GLProgram* GLProgramCache::getGLProgram(const std::string& key) const {
    auto it = _programs.find(key);
    if (it != _programs.end()) return it->second;
    // A built-in program is built the first time it is asked for, and tried only once.
    for (int kind = 0; kind < kDefaultProgramCount; ++kind) {
        // A linear scan over the 24 table keys; a key that matches no row falls through to null.
        if (key != kPrograms[kind].key) continue;
        // The cache is one per process; a lookup that builds is not a change callers see.
        return _built[static_cast<size_t>(kind)] ? nullptr : const_cast<GLProgramCache*>(this)->buildDefault(kind);
    }
    return nullptr;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key) {
    if (!program) return;
    // The new program is retained before the old entry is released, so re-adding the program
    // already held under this key never drops it to zero.
    program->retain();
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        it->second->release();
        it->second = program;
    } else {
        _programs.emplace(key, program);
    }
}

}  // namespace ge
