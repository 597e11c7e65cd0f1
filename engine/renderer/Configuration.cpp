#include "renderer/Configuration.h"

#include "foundation/EngineUtils.h"
#include "foundation/Log.h"

#include <cstring>

namespace ge {

namespace {

Configuration* gInstance = nullptr;

constexpr GLenum kMaxSamples = 0x8D57;  // GL_MAX_SAMPLES_APPLE, the same value as the ES 3 core limit

const char* glText(GLenum name) {
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// Reads a limit that the driver may not know. A refused query leaves GL errors
// behind; they are drained here so that the next error check is not blamed for them.
// Errors already pending come from earlier calls and must not make a known limit 0.
GLint queryLimit(GLenum name, const char* what) {
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint value = 0;
    glGetIntegerv(name, &value);
    bool failed = false;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) failed = true;
    if (failed) {
        ge::log("Configuration: the driver does not report %s; taking 0", what);
        return 0;
    }
    return value;
}

}  // namespace

Configuration* Configuration::getInstance() {
    if (!gInstance) {
        gInstance = new (std::nothrow) Configuration();
        if (gInstance) gInstance->init();
    }
    return gInstance;
}

void Configuration::destroyInstance() {
    if (gInstance) gInstance->release();
    gInstance = nullptr;
}

bool Configuration::init() {
    _valueDict["ge.version"] = Value(engineVersion());
    _valueDict["ge.compiled_with_profiler"] = Value(false);
    _valueDict["ge.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["ge.build_type"] = Value("RELEASE");
    return true;
}

void Configuration::gatherGPUInfo() {
    _valueDict["gl.vendor"] = Value(glText(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glText(GL_RENDERER));
    _valueDict["gl.version"] = Value(glText(GL_VERSION));
    _glExtensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));

    _maxTextureSize = queryLimit(GL_MAX_TEXTURE_SIZE, "the texture size limit");
    _valueDict["gl.max_texture_size"] = Value(static_cast<int>(_maxTextureSize));
    _maxTextureUnits = queryLimit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "the texture unit limit");
    _valueDict["gl.max_texture_units"] = Value(static_cast<int>(_maxTextureUnits));
    // Without a multisample extension or ES 3 the query is an invalid enum.
    bool multisample = checkForGLExtension("GL_APPLE_framebuffer_multisample") || host::GLExtensions::isES3();
    _maxSamplesAllowed = multisample ? queryLimit(kMaxSamples, "the multisample limit") : 0;
    _valueDict["gl.max_samples_allowed"] = Value(static_cast<int>(_maxSamplesAllowed));

    _supportsETCForced = false;
    _supportsETC1 = checkForGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
    _valueDict["gl.supports_ETC1"] = Value(_supportsETC1);
    _supportsS3TC = checkForGLExtension("GL_EXT_texture_compression_s3tc");
    _valueDict["gl.supports_S3TC"] = Value(_supportsS3TC);
    _supportsATITC = checkForGLExtension("GL_AMD_compressed_ATC_texture");
    _valueDict["gl.supports_ATITC"] = Value(_supportsATITC);
    _supportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    _valueDict["gl.supports_PVRTC"] = Value(_supportsPVRTC);
    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(_supportsNPOT);
    _supportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    _valueDict["gl.supports_BGRA8888"] = Value(_supportsBGRA8888);
    _supportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    _valueDict["gl.supports_discard_framebuffer"] = Value(_supportsDiscardFramebuffer);
    // The entry points must be there too, not only the name.
    _supportsShareableVAO = checkForGLExtension("vertex_array_object") && host::GLExtensions::hasVertexArrayObjects();
    _valueDict["gl.supports_vertex_array_object"] = Value(_supportsShareableVAO);
    _supportsMapBuffer = checkForGLExtension("GL_OES_mapbuffer") && host::GLExtensions::hasMapBuffer();
}

bool Configuration::checkForGLExtension(const std::string& searchName) const {
    return _glExtensions && std::strstr(_glExtensions, searchName.c_str()) != nullptr;
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto it = _valueDict.find(key);
    return it != _valueDict.end() ? it->second : defaultValue;
}

std::string Configuration::getInfo() const {
    return Value(_valueDict).getDescription();
}

}  // namespace ge
