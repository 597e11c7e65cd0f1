#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class Mat4;

// A user uniform of a linked program (names starting "GE_" are the engine's own).
struct Uniform {
    GLint location = -1;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

// An active vertex attribute of a linked program.
struct VertexAttrib {
    GLuint index = 0;
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

// One OpenGL ES 2.0 shader program: compiles a vertex and a fragment source after
// a fixed prefix, binds the predefined attribute names to fixed locations, links,
// records the active attributes and user uniforms, and sets uniforms through a
// per-program value cache so that unchanged values cost no GL call.
class GLProgram : public Ref {
  public:
    enum VertexAttribIndex {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_TEX_COORD1 = 3,
        VERTEX_ATTRIB_TEX_COORD2 = 4,
        VERTEX_ATTRIB_TEX_COORD3 = 5,
        VERTEX_ATTRIB_NORMAL = 6,
        VERTEX_ATTRIB_MAX = 7,
    };

    enum BuiltinUniform {
        UNIFORM_AMBIENT_COLOR = 0,
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR;
    static const char* const SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP;
    static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST;
    static const char* const SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV;
    static const char* const SHADER_NAME_POSITION_COLOR;
    static const char* const SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE;
    static const char* const SHADER_NAME_POSITION_COLOR_NO_MVP;
    static const char* const SHADER_NAME_POSITION_TEXTURE;
    static const char* const SHADER_NAME_POSITION_TEXTURE_U_COLOR;
    static const char* const SHADER_NAME_POSITION_TEXTURE_A8_COLOR;
    static const char* const SHADER_NAME_POSITION_U_COLOR;
    static const char* const SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR;
    static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL;
    static const char* const SHADER_NAME_LABEL_DISTANCEFIELD_GLOW;
    static const char* const SHADER_NAME_LABEL_NORMAL;
    static const char* const SHADER_NAME_LABEL_OUTLINE;
    static const char* const SHADER_3D_POSITION;
    static const char* const SHADER_3D_POSITION_TEXTURE;
    static const char* const SHADER_3D_SKINPOSITION_TEXTURE;
    static const char* const SHADER_3D_POSITION_NORMAL;
    static const char* const SHADER_3D_POSITION_NORMAL_TEXTURE;
    static const char* const SHADER_3D_SKINPOSITION_NORMAL_TEXTURE;
    static const char* const SHADER_3D_PARTICLE_COLOR;
    static const char* const SHADER_3D_PARTICLE_TEXTURE;

    static const char* const UNIFORM_NAME_AMBIENT_COLOR;
    static const char* const UNIFORM_NAME_P_MATRIX;
    static const char* const UNIFORM_NAME_MV_MATRIX;
    static const char* const UNIFORM_NAME_MVP_MATRIX;
    static const char* const UNIFORM_NAME_NORMAL_MATRIX;
    static const char* const UNIFORM_NAME_TIME;
    static const char* const UNIFORM_NAME_SIN_TIME;
    static const char* const UNIFORM_NAME_COS_TIME;
    static const char* const UNIFORM_NAME_RANDOM01;
    static const char* const UNIFORM_NAME_SAMPLER0;
    static const char* const UNIFORM_NAME_SAMPLER1;
    static const char* const UNIFORM_NAME_SAMPLER2;
    static const char* const UNIFORM_NAME_SAMPLER3;
    static const char* const UNIFORM_NAME_ALPHA_TEST_VALUE;

    static const char* const ATTRIBUTE_NAME_POSITION;
    static const char* const ATTRIBUTE_NAME_COLOR;
    static const char* const ATTRIBUTE_NAME_TEX_COORD;
    static const char* const ATTRIBUTE_NAME_TEX_COORD1;
    static const char* const ATTRIBUTE_NAME_TEX_COORD2;
    static const char* const ATTRIBUTE_NAME_TEX_COORD3;
    static const char* const ATTRIBUTE_NAME_NORMAL;

    // Null when the sources do not compile or the program does not link (logged).
    static GLProgram* createWithByteArrays(const char* vertexSource, const char* fragmentSource);

    GLProgram();
    ~GLProgram() override;

    // Compiles and attaches the sources; false (logged with GL's info log) when one does not compile.
    bool initWithByteArrays(const char* vertexSource, const char* fragmentSource);
    bool compileShader(GLuint* shader, GLenum type, const char* source);
    void bindPredefinedVertexAttribs();
    void bindAttribLocation(const std::string& attributeName, GLuint index) const;
    // Links and records attributes and uniforms. False (logged with GL's info
    // log) when GL refuses to link.
    bool link();
    void parseVertexAttribs();
    void parseUniforms();
    void updateUniforms();
    void use();

    Uniform* getUniform(const std::string& name);
    VertexAttrib* getVertexAttrib(const std::string& name);
    GLint getUniformLocation(const std::string& name) const;
    GLint getUniformLocation(const char* name) const;
    GLint getUniformLocationForName(const char* name) const { return getUniformLocation(name); }
    GLint getBuiltinUniformLocation(BuiltinUniform which) const { return _builtInUniforms[which]; }
    const std::unordered_map<std::string, Uniform>& getUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, VertexAttrib>& getVertexAttribs() const { return _vertexAttribs; }

    // True when the value differs from the one last set at this location.
    bool updateUniformCache(GLint location, const void* data, unsigned int bytes);

    void setUniform1i(GLint location, GLint i1);
    void setUniform1f(GLint location, GLfloat f1);
    void setUniform2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniform3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniform4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniform1fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniform3fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniform4fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count);
    void setUniformMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count);

    // Sets the built-in matrices, time and random values this program uses.
    void setUniformsForBuiltins();
    void setUniformsForBuiltins(const Mat4& modelView);

    virtual std::string getDescription() const;

    GLuint getProgram() const { return _program; }
    GLuint getVertexShader() const { return _vertShader; }
    GLuint getFragmentShader() const { return _fragShader; }

    // How many GL uniform calls the value cache let through, for tests.
    unsigned long getUniformCallCount() const { return _uniformCalls; }

  private:
    struct Flags {
        bool usesTime = false;
        bool usesNormal = false;
        bool usesMVP = false;
        bool usesMV = false;
        bool usesP = false;
        bool usesRandom = false;
    };

    GLuint _program = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
    GLint _builtInUniforms[UNIFORM_MAX] = {};
    Flags _flags;
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, VertexAttrib> _vertexAttribs;
    std::unordered_map<GLint, std::vector<unsigned char>> _uniformValues;
    unsigned long _uniformCalls = 0;
};

}  // namespace ge
