/*
 * Builds one GL shader program and feeds it uniform values. createWithByteArrays runs the steps in
 * order: initWithByteArrays compiles each source behind a precision line and the built-in uniform
 * header, link binds the fixed attribute slots and records active attributes and user uniforms,
 * and updateUniforms looks up the GE_ uniform locations and points the samplers at texture units 0
 * to 3. Every setUniform* call first goes through updateUniformCache, a map from location to the
 * last bytes sent, so that repeating a value makes no GL call. setUniformsForBuiltins takes its
 * matrices and time from the director when one exists.
 */
#include "renderer/GLProgram.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Mat4.h"
#include "renderer/GLStateCache.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {

// Names that programs are stored under elsewhere; nothing in this file reads them.
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR = "ShaderPositionTextureColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP = "ShaderPositionTextureColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST = "ShaderPositionTextureColorAlphaTest";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV = "ShaderPositionTextureColorAlphaTest_NoMV";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR = "ShaderPositionColor";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE = "ShaderPositionColorTexAsPointsize";
const char* const GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP = "ShaderPositionColor_noMVP";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE = "ShaderPositionTexture";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR = "ShaderPositionTexture_uColor";
const char* const GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR = "ShaderPositionTextureA8Color";
const char* const GLProgram::SHADER_NAME_POSITION_U_COLOR = "ShaderPosition_uColor";
const char* const GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR = "ShaderPositionLengthTextureColor";
const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL = "ShaderLabelDFNormal";
const char* const GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW = "ShaderLabelDFGlow";
const char* const GLProgram::SHADER_NAME_LABEL_NORMAL = "ShaderLabelNormal";
const char* const GLProgram::SHADER_NAME_LABEL_OUTLINE = "ShaderLabelOutline";
const char* const GLProgram::SHADER_3D_POSITION = "Shader3DPosition";
const char* const GLProgram::SHADER_3D_POSITION_TEXTURE = "Shader3DPositionTexture";
const char* const GLProgram::SHADER_3D_SKINPOSITION_TEXTURE = "Shader3DSkinPositionTexture";
const char* const GLProgram::SHADER_3D_POSITION_NORMAL = "Shader3DPositionNormal";
const char* const GLProgram::SHADER_3D_POSITION_NORMAL_TEXTURE = "Shader3DPositionNormalTexture";
const char* const GLProgram::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE = "Shader3DSkinPositionNormalTexture";
const char* const GLProgram::SHADER_3D_PARTICLE_COLOR = "Shader3DParticleColor";
const char* const GLProgram::SHADER_3D_PARTICLE_TEXTURE = "Shader3DParticleTexture";

// Besides the ambient color and the alpha-test value, each of these must match a declaration in
// kBuiltinUniformHeader; updateUniforms looks locations up by these strings.
const char* const GLProgram::UNIFORM_NAME_AMBIENT_COLOR = "GE_AmbientColor";
const char* const GLProgram::UNIFORM_NAME_P_MATRIX = "GE_PMatrix";
const char* const GLProgram::UNIFORM_NAME_MV_MATRIX = "GE_MVMatrix";
const char* const GLProgram::UNIFORM_NAME_MVP_MATRIX = "GE_MVPMatrix";
const char* const GLProgram::UNIFORM_NAME_NORMAL_MATRIX = "GE_NormalMatrix";
const char* const GLProgram::UNIFORM_NAME_TIME = "GE_Time";
const char* const GLProgram::UNIFORM_NAME_SIN_TIME = "GE_SinTime";
const char* const GLProgram::UNIFORM_NAME_COS_TIME = "GE_CosTime";
const char* const GLProgram::UNIFORM_NAME_RANDOM01 = "GE_Random01";
const char* const GLProgram::UNIFORM_NAME_SAMPLER0 = "GE_Texture0";
const char* const GLProgram::UNIFORM_NAME_SAMPLER1 = "GE_Texture1";
const char* const GLProgram::UNIFORM_NAME_SAMPLER2 = "GE_Texture2";
const char* const GLProgram::UNIFORM_NAME_SAMPLER3 = "GE_Texture3";
// It starts with "GE_", so parseUniforms leaves it out of the user uniforms even though the header
// does not declare it.
const char* const GLProgram::UNIFORM_NAME_ALPHA_TEST_VALUE = "GE_alpha_value";

// bindPredefinedVertexAttribs binds each of these to its VertexAttribIndex before linking, so
// vertex setup can use fixed slots for every program.
const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";

namespace {

// Vertex shaders get high precision and fragment shaders medium; compileShader picks one by shader
// type.
const char* const kVertexPrecision = "precision highp float;\n precision highp int;\n";
const char* const kFragmentPrecision = "precision mediump float;\n precision mediump int;\n";
// Put between the precision line and every source, so a shader can use these uniforms without
// declaring them.
const char* const kBuiltinUniformHeader =
    "uniform mat4 GE_PMatrix;\n"
    "uniform mat4 GE_MVMatrix;\n"
    "uniform mat4 GE_MVPMatrix;\n"
    "uniform mat3 GE_NormalMatrix;\n"
    "uniform vec4 GE_Time;\n"
    "uniform vec4 GE_SinTime;\n"
    "uniform vec4 GE_CosTime;\n"
    "uniform vec4 GE_Random01;\n"
    "uniform sampler2D GE_Texture0;\n"
    "uniform sampler2D GE_Texture1;\n"
    "uniform sampler2D GE_Texture2;\n"
    "uniform sampler2D GE_Texture3;\n"
    "//GE INCLUDES END\n\n";

// GL_INFO_LOG_LENGTH counts the terminating null, so a length of 1 or less means an empty log.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "(no log)";
    std::string text(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    // Drops the terminating null and anything after it, so the string holds only the log text.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Same as shaderLog, but for the program's link log.
std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "(no log)";
    std::string text(static_cast<size_t>(length), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

GLProgram* GLProgram::createWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    auto* program = new (std::nothrow) GLProgram();
    // Each step runs only when the one before it succeeded; updateUniforms must come after a
    // successful link, because uniform locations exist only then.
    if (program && program->initWithByteArrays(vertexSource, fragmentSource) && program->link()) {
        program->updateUniforms();
        program->autorelease();
        return program;
    }
    // On any failure the object made here is released rather than autoreleased, and the caller
    // gets null.
    if (program) program->release();
    return nullptr;
}

GLProgram::GLProgram() = default;

GLProgram::~GLProgram() {
    // A shader that failed to compile keeps its handle, so it is deleted here too; after a link
    // both handles are already 0.
    if (_vertShader) glDeleteShader(_vertShader);
    if (_fragShader) glDeleteShader(_fragShader);
    _vertShader = _fragShader = 0;
    if (_program) deleteProgram(_program);
}

bool GLProgram::initWithByteArrays(const char* vertexSource, const char* fragmentSource) {
    // The program object is created even when compilation then fails; the destructor deletes it.
    _program = glCreateProgram();
    _vertShader = _fragShader = 0;
    // A null source is skipped rather than treated as an error, so a program may be built from one
    // stage.
    if (vertexSource && !compileShader(&_vertShader, GL_VERTEX_SHADER, vertexSource)) {
        ge::log("GLProgram: the vertex shader does not compile");
        return false;
    }
    if (fragmentSource && !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fragmentSource)) {
        ge::log("GLProgram: the fragment shader does not compile");
        return false;
    }
    if (_vertShader) glAttachShader(_program, _vertShader);
    if (_fragShader) glAttachShader(_program, _fragShader);
    // Clears cached values, so a value from earlier use of this object cannot hold back the first
    // set on the new program.
    _uniformValues.clear();
    return true;
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const char* source) {
    if (!source) return false;
    // Three null-terminated strings (null lengths below) that GL joins in this order: precision,
    // header, then the caller's source.
    const GLchar* sources[] = {type == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision, kBuiltinUniformHeader,
                               source};
    *shader = glCreateShader(type);
    glShaderSource(*shader, 3, sources, nullptr);
    glCompileShader(*shader);
    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    // On failure *shader still holds the failed object, which the caller's destructor deletes.
    if (status != GL_TRUE) {
        ge::log("GLProgram: cannot compile %s shader: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
                shaderLog(*shader).c_str());
        return false;
    }
    return true;
}

void GLProgram::bindPredefinedVertexAttribs() {
    static const struct {
        const char* name;
        GLuint index;
    } attributes[] = {
        {ATTRIBUTE_NAME_POSITION, VERTEX_ATTRIB_POSITION},     {ATTRIBUTE_NAME_COLOR, VERTEX_ATTRIB_COLOR},
        {ATTRIBUTE_NAME_TEX_COORD, VERTEX_ATTRIB_TEX_COORD},   {ATTRIBUTE_NAME_TEX_COORD1, VERTEX_ATTRIB_TEX_COORD1},
        {ATTRIBUTE_NAME_TEX_COORD2, VERTEX_ATTRIB_TEX_COORD2}, {ATTRIBUTE_NAME_TEX_COORD3, VERTEX_ATTRIB_TEX_COORD3},
        {ATTRIBUTE_NAME_NORMAL, VERTEX_ATTRIB_NORMAL},
    };
    // Bindings take effect only at the next glLinkProgram, which is why link calls this just
    // before linking.
    for (const auto& a : attributes) glBindAttribLocation(_program, a.index, a.name);
    // The built-in outline program spells its texture-coordinate input in lower case;
    // bind it to the same slot so it never depends on where the linker puts it.
    glBindAttribLocation(_program, VERTEX_ATTRIB_TEX_COORD, "a_texcoord");
}

void GLProgram::bindAttribLocation(const std::string& attributeName, GLuint index) const {
    glBindAttribLocation(_program, index, attributeName.c_str());
}

// Whether or not linking succeeds, both shader objects are deleted afterwards and their handles
// reset to 0, so getVertexShader and getFragmentShader return 0 after any link attempt.
bool GLProgram::link() {
    if (!_program) {
        ge::log("GLProgram: cannot link: no program was created");
        return false;
    }
    bindPredefinedVertexAttribs();
    glLinkProgram(_program);
    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    bool linked = status == GL_TRUE;
    if (!linked) {
        ge::log("GLProgram: cannot link program %u: %s", _program, programLog(_program).c_str());
    } else {
        // Attributes and uniforms are recorded only for a linked program; after a failed link the
        // old maps are left as they were.
        parseVertexAttribs();
        parseUniforms();
    }
    if (_vertShader) glDeleteShader(_vertShader);
    if (_fragShader) glDeleteShader(_fragShader);
    _vertShader = _fragShader = 0;
    return linked;
}

void GLProgram::parseVertexAttribs() {
    _vertexAttribs.clear();
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &count);
    if (count <= 0) return;
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    if (maxLength <= 0) return;
    // One extra byte, forced to null below, so the name is always terminated.
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        VertexAttrib attribute;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), maxLength, nullptr, &attribute.size, &attribute.type,
                          name.data());
        name[maxLength] = '\0';
        attribute.name = name.data();
        // The location GL reports; for the predefined names it equals the slot bound before
        // linking.
        attribute.index = static_cast<GLuint>(glGetAttribLocation(_program, name.data()));
        _vertexAttribs[attribute.name] = attribute;
    }
}

void GLProgram::parseUniforms() {
    _userUniforms.clear();
    GLint count = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &count);
    if (count < 1) return;
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    if (maxLength <= 0) return;
    std::vector<GLchar> name(static_cast<size_t>(maxLength) + 1);
    for (GLint i = 0; i < count; ++i) {
        Uniform uniform;
        glGetActiveUniform(_program, static_cast<GLuint>(i), maxLength, nullptr, &uniform.size, &uniform.type,
                           name.data());
        name[maxLength] = '\0';
        // Engine uniforms are skipped here; updateUniforms tracks them in _builtInUniforms
        // instead.
        if (std::strncmp(name.data(), "GE_", 3) == 0) continue;
        // Arrays are reported as "name[0]"; they are kept under the bare name.
        if (maxLength > 3) {
            char* bracket = std::strrchr(name.data(), '[');
            // For example "lights[0]" becomes "lights"; GL then returns the location of element 0
            // for the bare name.
            if (bracket) *bracket = '\0';
        }
        uniform.name = name.data();
        uniform.location = glGetUniformLocation(_program, name.data());
        _userUniforms[uniform.name] = uniform;
    }
}

void GLProgram::updateUniforms() {
    static const char* const names[UNIFORM_MAX] = {
        UNIFORM_NAME_AMBIENT_COLOR, UNIFORM_NAME_P_MATRIX, UNIFORM_NAME_MV_MATRIX, UNIFORM_NAME_MVP_MATRIX,
        UNIFORM_NAME_NORMAL_MATRIX, UNIFORM_NAME_TIME,     UNIFORM_NAME_SIN_TIME,  UNIFORM_NAME_COS_TIME,
        UNIFORM_NAME_RANDOM01,      UNIFORM_NAME_SAMPLER0, UNIFORM_NAME_SAMPLER1,  UNIFORM_NAME_SAMPLER2,
        UNIFORM_NAME_SAMPLER3,
    };
    // A location of -1 means the program does not use that uniform; each flag below is set from
    // that test.
    for (int i = 0; i < UNIFORM_MAX; ++i) _builtInUniforms[i] = glGetUniformLocation(_program, names[i]);
    _flags.usesP = _builtInUniforms[UNIFORM_P_MATRIX] != -1;
    _flags.usesMV = _builtInUniforms[UNIFORM_MV_MATRIX] != -1;
    _flags.usesMVP = _builtInUniforms[UNIFORM_MVP_MATRIX] != -1;
    _flags.usesNormal = _builtInUniforms[UNIFORM_NORMAL_MATRIX] != -1;
    // One flag covers all three time uniforms, so setUniformsForBuiltins sets all three when any
    // is active.
    _flags.usesTime = _builtInUniforms[UNIFORM_TIME] != -1 || _builtInUniforms[UNIFORM_SIN_TIME] != -1 ||
                      _builtInUniforms[UNIFORM_COS_TIME] != -1;
    _flags.usesRandom = _builtInUniforms[UNIFORM_RANDOM01] != -1;
    // glUniform acts on the current program, so this program must be in use before the sampler
    // values are set.
    use();
    for (int unit = 0; unit < 4; ++unit) {
        GLint location = _builtInUniforms[UNIFORM_SAMPLER0 + unit];
        // Sampler k reads texture unit k, for k from 0 to 3.
        if (location != -1) setUniform1i(location, unit);
    }
}

void GLProgram::use() {
    useProgram(_program);
}

Uniform* GLProgram::getUniform(const std::string& name) {
    auto it = _userUniforms.find(name);
    return it != _userUniforms.end() ? &it->second : nullptr;
}

VertexAttrib* GLProgram::getVertexAttrib(const std::string& name) {
    auto it = _vertexAttribs.find(name);
    return it != _vertexAttribs.end() ? &it->second : nullptr;
}

GLint GLProgram::getUniformLocation(const std::string& name) const {
    return glGetUniformLocation(_program, name.c_str());
}

GLint GLProgram::getUniformLocation(const char* name) const {
    return name ? glGetUniformLocation(_program, name) : -1;
}

// Keyed by location only. The first value at a location is always stored and let through; for
// example, setUniform1f(loc, 0.5f) twice makes one GL call, and the second returns here with
// false. A negative location never reaches GL.
bool GLProgram::updateUniformCache(GLint location, const void* data, unsigned int bytes) {
    if (location < 0) return false;
    auto it = _uniformValues.find(location);
    const auto* value = static_cast<const unsigned char*>(data);
    if (it == _uniformValues.end()) {
        _uniformValues.emplace(location, std::vector<unsigned char>(value, value + bytes));
        return true;
    }
    std::vector<unsigned char>& cached = it->second;
    // Only the first bytes are compared, so a shorter write equal to the start of a longer cached
    // value is held back.
    if (cached.size() >= bytes && std::memcmp(cached.data(), value, bytes) == 0) return false;
    // The buffer only grows, so a shorter write changes just its leading bytes.
    if (cached.size() < bytes) cached.resize(bytes);
    std::memcpy(cached.data(), value, bytes);
    return true;
}

void GLProgram::setUniform1i(GLint location, GLint i1) {
    if (!updateUniformCache(location, &i1, sizeof(i1))) return;
    ++_uniformCalls;
    glUniform1i(location, i1);
}

void GLProgram::setUniform1f(GLint location, GLfloat f1) {
    if (!updateUniformCache(location, &f1, sizeof(f1))) return;
    ++_uniformCalls;
    glUniform1f(location, f1);
}

void GLProgram::setUniform2f(GLint location, GLfloat f1, GLfloat f2) {
    GLfloat values[2] = {f1, f2};
    if (!updateUniformCache(location, values, sizeof(values))) return;
    ++_uniformCalls;
    glUniform2f(location, f1, f2);
}

void GLProgram::setUniform3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3) {
    GLfloat values[3] = {f1, f2, f3};
    if (!updateUniformCache(location, values, sizeof(values))) return;
    ++_uniformCalls;
    glUniform3f(location, f1, f2, f3);
}

void GLProgram::setUniform4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4) {
    GLfloat values[4] = {f1, f2, f3, f4};
    if (!updateUniformCache(location, values, sizeof(values))) return;
    ++_uniformCalls;
    glUniform4f(location, f1, f2, f3, f4);
}

void GLProgram::setUniform1fv(GLint location, const GLfloat* floats, unsigned int count) {
    // Bytes are components times count times four; setUniform4fv with count 2 covers 32 bytes,
    // setUniformMatrix4fv with count 2 covers 128.
    if (!updateUniformCache(location, floats, sizeof(GLfloat) * count)) return;
    ++_uniformCalls;
    glUniform1fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniform3fv(GLint location, const GLfloat* floats, unsigned int count) {
    if (!updateUniformCache(location, floats, sizeof(GLfloat) * 3 * count)) return;
    ++_uniformCalls;
    glUniform3fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniform4fv(GLint location, const GLfloat* floats, unsigned int count) {
    if (!updateUniformCache(location, floats, sizeof(GLfloat) * 4 * count)) return;
    ++_uniformCalls;
    glUniform4fv(location, static_cast<GLsizei>(count), floats);
}

void GLProgram::setUniformMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count) {
    if (!updateUniformCache(location, matrices, sizeof(GLfloat) * 9 * count)) return;
    ++_uniformCalls;
    glUniformMatrix3fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

void GLProgram::setUniformMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count) {
    if (!updateUniformCache(location, matrices, sizeof(GLfloat) * 16 * count)) return;
    ++_uniformCalls;
    glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
}

namespace {

// The frame loop's matrices and running time come from the director; without one
// (tests of GL alone) identity and zero stand in.
const Mat4& currentProjection() {
    DirectorServices* director = DirectorServices::getIfExists();
    return director ? director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION) : Mat4::IDENTITY;
}

const Mat4& currentModelView() {
    DirectorServices* director = DirectorServices::getIfExists();
    return director ? director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW) : Mat4::IDENTITY;
}

double runningTime() {
    DirectorServices* director = DirectorServices::getIfExists();
    // Frames drawn times seconds per frame; for example, 120 frames at 1/60 s give 2.0.
    return director ? director->getTotalFrames() * director->getAnimationInterval() : 0.0;
}

}  // namespace

void GLProgram::setUniformsForBuiltins() {
    setUniformsForBuiltins(currentModelView());
}

void GLProgram::setUniformsForBuiltins(const Mat4& modelView) {
    const Mat4& projection = currentProjection();
    if (_flags.usesP) setUniformMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    if (_flags.usesMV) setUniformMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    if (_flags.usesMVP) {
        Mat4 mvp;
        // MVP is projection times model-view, as for a column vector on the right.
        Mat4::multiply(projection, modelView, &mvp);
        setUniformMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
    if (_flags.usesNormal) {
        Mat4 mv = modelView;
        // Clearing the translation leaves only the rotation and scale part to invert.
        mv.m[12] = mv.m[13] = mv.m[14] = 0.0f;
        mv.inverse();
        mv.transpose();
        // Upper-left 3x3 of the column-major 4x4: elements 0-2, 4-6 and 8-10.
        GLfloat normal[9] = {mv.m[0], mv.m[1], mv.m[2], mv.m[4], mv.m[5], mv.m[6], mv.m[8], mv.m[9], mv.m[10]};
        setUniformMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], normal, 1);
    }
    if (_flags.usesTime) {
        float time = static_cast<float>(runningTime());
        // For time 2.0: GE_Time is (0.2, 2, 4, 8), GE_SinTime is (0.25, 0.5, 1, sin 2) and
        // GE_CosTime is (0.25, 0.5, 1, cos 2).
        setUniform4f(_builtInUniforms[UNIFORM_TIME], time / 10.0f, time, time * 2, time * 4);
        setUniform4f(_builtInUniforms[UNIFORM_SIN_TIME], time / 8.0f, time / 4.0f, time / 2.0f, std::sin(time));
        setUniform4f(_builtInUniforms[UNIFORM_COS_TIME], time / 8.0f, time / 4.0f, time / 2.0f, std::cos(time));
    }
    if (_flags.usesRandom) {
        // Each component is rand() divided by 2^31, so it stays below 1 for any result up to 2^31
        // - 1; new values each call mean the cache seldom holds this uniform back.
        float x = static_cast<float>(std::rand() / 2147483648.0);
        float y = static_cast<float>(std::rand() / 2147483648.0);
        float z = static_cast<float>(std::rand() / 2147483648.0);
        float w = static_cast<float>(std::rand() / 2147483648.0);
        setUniform4f(_builtInUniforms[UNIFORM_RANDOM01], x, y, z, w);
    }
}

std::string GLProgram::getDescription() const {
    char text[160];
    // Prints this object's address in hex with the three GL handles; 160 bytes holds the text for
    // any address and handle size.
    std::snprintf(text, sizeof(text), "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                  reinterpret_cast<size_t>(this), static_cast<int>(_program), static_cast<int>(_vertShader),
                  static_cast<int>(_fragShader));
    return text;
}

}  // namespace ge
