#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace ge {

class GLProgram;
class Mat4;
class Vec4;
struct Uniform;
struct VertexAttrib;

// The value one user uniform of a program gets before a draw: a plain value by
// the uniform's GL type, a texture on a unit, or a callback.
class UniformValue {
  public:
    using Callback = std::function<void(GLProgram*, Uniform*)>;

    UniformValue() = default;
    UniformValue(Uniform* uniform, GLProgram* program) : _uniform(uniform), _glprogram(program) {}

    void apply();
    void setCallback(const Callback& callback);
    void setFloat(float value);
    void setInt(int value);
    void setVec2(float x, float y);
    void setVec3(float x, float y, float z);
    void setVec4(const Vec4& value);
    void setMat4(const float* sixteen);
    void setTexture(GLuint textureId, GLuint textureUnit);

    Uniform* getUniform() const { return _uniform; }
    void setUniform(Uniform* uniform) { _uniform = uniform; }

  private:
    void dropCallback();

    Uniform* _uniform = nullptr;
    GLProgram* _glprogram = nullptr;
    bool _useCallback = false;
    union {
        int intValue;
        float floatValue;
        float v2Value[2];
        float v3Value[3];
        float v4Value[4];
        float matrixValue[16];
        struct {
            GLuint textureId;
            GLuint textureUnit;
        } tex;
    } _value = {};
    // Set while _useCallback is true.
    Callback _callback;
};

// How one vertex attribute of a program is fed: a pointer description or a callback.
class VertexAttribValue {
  public:
    using Callback = std::function<void(VertexAttrib*)>;

    VertexAttribValue() = default;
    explicit VertexAttribValue(VertexAttrib* attribute) : _vertexAttrib(attribute) {}

    void apply();
    void setCallback(const Callback& callback);
    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer);

    VertexAttrib* getVertexAttrib() const { return _vertexAttrib; }
    void setVertexAttrib(VertexAttrib* attribute) { _vertexAttrib = attribute; }
    bool isEnabled() const { return _enabled; }

  private:
    VertexAttrib* _vertexAttrib = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    struct {
        GLint size;
        GLenum type;
        GLboolean normalized;
        GLsizei stride;
        const GLvoid* pointer;
    } _pointer = {};
    Callback _callback;
};

// A program together with the values of its user uniforms and vertex
// attributes, applied before a draw. One state per program (shared through the
// program-state cache).
class GLProgramState : public Ref {
  public:
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& key);
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* program);

    GLProgramState() = default;
    ~GLProgramState() override;

    bool init(GLProgram* program);

    void apply(const Mat4& modelView);
    void applyGLProgram(const Mat4& modelView);
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    GLProgram* getGLProgram() const { return _glprogram; }
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }
    int getUniformCount() const { return static_cast<int>(_uniforms.size()); }
    int getVertexAttribCount() const { return static_cast<int>(_attributes.size()); }

    // Null for a name the program does not have.
    UniformValue* getUniformValue(const std::string& name);
    VertexAttribValue* getVertexAttribValue(const std::string& name);
    void setUniformCallback(const std::string& name, const UniformValue::Callback& callback);
    void setUniformVec4(const std::string& name, const Vec4& value);
    void setVertexAttribPointer(const std::string& name, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                const GLvoid* pointer);

  private:
    void updateUniformsAndAttributes();

    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, GLint> _uniformsByName;
    std::unordered_map<GLint, UniformValue> _uniforms;
    std::unordered_map<std::string, VertexAttribValue> _attributes;
    uint32_t _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
};

// Exactly one program state per program; the cache holds a reference to each.
class GLProgramStateCache {
  public:
    static GLProgramStateCache* getInstance();
    static void destroyInstance();
    ~GLProgramStateCache();

    GLProgramState* getGLProgramState(GLProgram* program);
    void addGLProgramState(GLProgram* program, GLProgramState* state);
    bool removeGLProgramState(GLProgram* program);
    void removeAllGLProgramState();

  private:
    GLProgramStateCache() = default;
    std::unordered_map<GLProgram*, GLProgramState*> _glProgramStates;
};

}  // namespace ge
