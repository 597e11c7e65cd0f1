/*
 * Holds the values that are sent to GL for a program before a draw. A UniformValue stores a typed
 * value, a texture or a callback for one uniform. A VertexAttribValue stores a pointer description
 * or a callback for one attribute, and a GLProgramState keeps one of each for every uniform and
 * attribute of its program. init fills the maps from the program. While the dirty flag is set,
 * each apply and lookup first runs updateUniformsAndAttributes, which re-resolves entries by name
 * and recomputes the enabled-attribute mask. GLProgramStateCache creates one state per program on
 * first request and holds a reference to each.
 */
#include "renderer/GLProgramState.h"

#include "foundation/Mat4.h"
#include "foundation/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"

#include <cstring>
#include <new>

namespace ge {

// --- UniformValue

void UniformValue::dropCallback() {
    // Every plain setter calls this first, so the last call wins. A value set after a callback
    // replaces the callback, and setCallback replaces a value.
    _callback = nullptr;
    _useCallback = false;
}

void UniformValue::setCallback(const Callback& callback) {
    _callback = callback;
    _useCallback = true;
}

// apply reads the union member chosen by the uniform's GL type, not by which setter ran. For
// example, a GL_FLOAT_VEC2 uniform sends v2Value, so setVec2 is the setter whose value arrives
// intact.
void UniformValue::setFloat(float value) {
    dropCallback();
    _value.floatValue = value;
}

void UniformValue::setInt(int value) {
    dropCallback();
    _value.intValue = value;
}

void UniformValue::setVec2(float x, float y) {
    dropCallback();
    _value.v2Value[0] = x;
    _value.v2Value[1] = y;
}

void UniformValue::setVec3(float x, float y, float z) {
    dropCallback();
    _value.v3Value[0] = x;
    _value.v3Value[1] = y;
    _value.v3Value[2] = z;
}

void UniformValue::setVec4(const Vec4& value) {
    dropCallback();
    _value.v4Value[0] = value.x;
    _value.v4Value[1] = value.y;
    _value.v4Value[2] = value.z;
    _value.v4Value[3] = value.w;
}

void UniformValue::setMat4(const float* sixteen) {
    dropCallback();
    std::memcpy(_value.matrixValue, sixteen, sizeof(_value.matrixValue));
}

void UniformValue::setTexture(GLuint textureId, GLuint textureUnit) {
    dropCallback();
    _value.tex.textureId = textureId;
    _value.tex.textureUnit = textureUnit;
}

void UniformValue::apply() {
    if (!_uniform || !_glprogram) return;
    // The callback path replaces the typed value entirely; an empty callback sends nothing.
    if (_useCallback) {
        if (_callback) _callback(_glprogram, _uniform);
        return;
    }
    GLint location = _uniform->location;
    switch (_uniform->type) {
        case GL_INT:
            _glprogram->setUniform1i(location, _value.intValue);
            break;
        case GL_FLOAT:
            _glprogram->setUniform1f(location, _value.floatValue);
            break;
        case GL_FLOAT_VEC2:
            _glprogram->setUniform2f(location, _value.v2Value[0], _value.v2Value[1]);
            break;
        case GL_FLOAT_VEC3:
            _glprogram->setUniform3f(location, _value.v3Value[0], _value.v3Value[1], _value.v3Value[2]);
            break;
        case GL_FLOAT_VEC4:
            _glprogram->setUniform4f(location, _value.v4Value[0], _value.v4Value[1], _value.v4Value[2],
                                     _value.v4Value[3]);
            break;
        case GL_FLOAT_MAT4:
            _glprogram->setUniformMatrix4fv(location, _value.matrixValue, 1);
            break;
        case GL_SAMPLER_2D:
            // A sampler's value is the unit index. The texture itself is bound on that unit
            // through the state cache, which skips GL if that unit already has it.
            _glprogram->setUniform1i(location, static_cast<GLint>(_value.tex.textureUnit));
            bindTexture2DN(_value.tex.textureUnit, _value.tex.textureId);
            break;
        // Any other GL type is left unset.
        default:
            break;
    }
}

// --- VertexAttribValue

void VertexAttribValue::setCallback(const Callback& callback) {
    _callback = callback;
    _useCallback = true;
    _enabled = true;
}

void VertexAttribValue::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                   const GLvoid* pointer) {
    // Switching to a pointer discards any callback. Both setters mark the attribute enabled, and
    // that is what puts its bit into the state's mask.
    _callback = nullptr;
    _useCallback = false;
    _pointer = {size, type, normalized, stride, pointer};
    _enabled = true;
}

void VertexAttribValue::apply() {
    if (!_enabled || !_vertexAttrib) return;
    if (_useCallback) {
        if (_callback) _callback(_vertexAttrib);
        return;
    }
    // The pointer is sent on every apply; only the enable mask is filtered by the state cache.
    glVertexAttribPointer(_vertexAttrib->index, _pointer.size, _pointer.type, _pointer.normalized, _pointer.stride,
                          _pointer.pointer);
}

// --- GLProgramState

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& key) {
    // Null when the key is unknown or its built-in program failed to build; otherwise the
    // program's shared state from the cache.
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(key);
    return program ? getOrCreateWithGLProgram(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* program) {
    return GLProgramStateCache::getInstance()->getGLProgramState(program);
}

GLProgramState::~GLProgramState() {
    // Releases the reference taken in init.
    if (_glprogram) _glprogram->release();
}

bool GLProgramState::init(GLProgram* program) {
    if (!program) return false;
    _glprogram = program;
    _glprogram->retain();
    // Attributes are keyed by name and uniform values by GL location. _uniformsByName maps each
    // name to its location for the lookups below.
    for (const auto& entry : program->getVertexAttribs()) {
        _attributes.emplace(entry.first, VertexAttribValue(program->getVertexAttrib(entry.first)));
    }
    for (const auto& entry : program->getUniforms()) {
        Uniform* uniform = program->getUniform(entry.first);
        _uniforms.emplace(uniform->location, UniformValue(uniform, program));
        _uniformsByName[entry.first] = uniform->location;
    }
    return true;
}

void GLProgramState::updateUniformsAndAttributes() {
    // The flag starts set, so this first runs after init. It runs again after each
    // setVertexAttribPointer, since every apply and lookup calls it first.
    if (!_uniformAttributeValueDirty || !_glprogram) return;
    for (const auto& entry : _uniformsByName) {
        auto it = _uniforms.find(entry.second);
        // Looks the uniform up again by name, so each value points at the program's current
        // Uniform record.
        if (it != _uniforms.end()) it->second.setUniform(_glprogram->getUniform(entry.first));
    }
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        VertexAttrib* attribute = _glprogram->getVertexAttrib(entry.first);
        entry.second.setVertexAttrib(attribute);
        // For example, enabled attributes at indices 0 and 2 give 1 | 4 = 5. An attribute never
        // given a pointer or callback stays out of the mask.
        if (entry.second.isEnabled() && attribute) _vertexAttribsFlags |= 1u << attribute->index;
    }
    _uniformAttributeValueDirty = false;
}

void GLProgramState::apply(const Mat4& modelView) {
    // The program is made current first, then the attributes with their enable flags are set up,
    // then the uniforms are sent.
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView) {
    updateUniformsAndAttributes();
    if (!_glprogram) return;
    _glprogram->use();
    _glprogram->setUniformsForBuiltins(modelView);
}

void GLProgramState::applyAttributes(bool applyAttribFlags) {
    updateUniformsAndAttributes();
    // A state without enabled attributes leaves the renderer's own attribute set-up alone.
    if (_vertexAttribsFlags == 0) return;
    // When applyAttribFlags is false the arrays are left as they are, but the pointers are still
    // set.
    if (applyAttribFlags) enableVertexAttribs(_vertexAttribsFlags);
    for (auto& entry : _attributes) entry.second.apply();
}

void GLProgramState::applyUniforms() {
    updateUniformsAndAttributes();
    // Every uniform is sent each time, including ones never set.
    for (auto& entry : _uniforms) entry.second.apply();
}

UniformValue* GLProgramState::getUniformValue(const std::string& name) {
    updateUniformsAndAttributes();
    auto byName = _uniformsByName.find(name);
    if (byName == _uniformsByName.end()) return nullptr;
    auto it = _uniforms.find(byName->second);
    // The name index can name a location that _uniforms lacks; the result is null then.
    return it != _uniforms.end() ? &it->second : nullptr;
}

VertexAttribValue* GLProgramState::getVertexAttribValue(const std::string& name) {
    updateUniformsAndAttributes();
    auto it = _attributes.find(name);
    return it != _attributes.end() ? &it->second : nullptr;
}

void GLProgramState::setUniformCallback(const std::string& name, const UniformValue::Callback& callback) {
    // An unknown name is ignored.
    if (UniformValue* value = getUniformValue(name)) value->setCallback(callback);
}

void GLProgramState::setUniformVec4(const std::string& name, const Vec4& value) {
    if (UniformValue* uniform = getUniformValue(name)) uniform->setVec4(value);
}

void GLProgramState::setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized,
                                            GLsizei stride, const GLvoid* pointer) {
    VertexAttribValue* value = getVertexAttribValue(name);
    if (!value) return;
    value->setPointer(size, type, normalized, stride, pointer);
    // The enabled set changed: the flags are worked out again at the next apply.
    _uniformAttributeValueDirty = true;
}

// --- GLProgramStateCache

namespace {
GLProgramStateCache* gStateCache = nullptr;
}

GLProgramStateCache* GLProgramStateCache::getInstance() {
    if (!gStateCache) gStateCache = new (std::nothrow) GLProgramStateCache();
    return gStateCache;
}

void GLProgramStateCache::destroyInstance() {
    // Plain delete, since this cache is not a Ref; its destructor releases every held state.
    delete gStateCache;
    gStateCache = nullptr;
}

GLProgramStateCache::~GLProgramStateCache() {
    removeAllGLProgramState();
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program) {
    if (!program) return nullptr;
    auto it = _glProgramStates.find(program);
    if (it != _glProgramStates.end()) return it->second;
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) return nullptr;
    state->init(program);
    addGLProgramState(program, state);
    // init fails only on a null program, which was ruled out above. After addGLProgramState takes
    // the cache's reference, the creation reference is dropped, so the caller gets a pointer it
    // does not own.
    state->release();
    return state;
}

void GLProgramStateCache::addGLProgramState(GLProgram* program, GLProgramState* state) {
    if (!program || !state) return;
    // Any older state for this program is released first, so each entry keeps exactly one
    // reference.
    removeGLProgramState(program);
    _glProgramStates[program] = state;
    state->retain();
}

bool GLProgramStateCache::removeGLProgramState(GLProgram* program) {
    auto it = _glProgramStates.find(program);
    if (it == _glProgramStates.end()) return false;
    // Dropping the cache's reference destroys the state if nothing else holds it.
    it->second->release();
    _glProgramStates.erase(it);
    return true;
}

void GLProgramStateCache::removeAllGLProgramState() {
    for (auto& entry : _glProgramStates) entry.second->release();
    _glProgramStates.clear();
}

}  // namespace ge
