#pragma once

#include "foundation/Ref.h"
#include "foundation/Value.h"
#include "platform/GL.h"

#include <string>

namespace ge {

// Process-wide registry of what the GPU can do (read by the renderer, textures
// and the GL state cache) and of engine settings under string keys.
class Configuration : public Ref {
  public:
    static Configuration* getInstance();
    static void destroyInstance();

    bool init();
    // Reads the GL strings, limits and extensions of the current context.
    void gatherGPUInfo();

    GLint getMaxTextureSize() const { return _maxTextureSize; }
    GLint getMaxTextureUnits() const { return _maxTextureUnits; }
    GLint getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // No GPU here takes ETC textures as they are: this answers no unless a test says otherwise.
    bool supportsETC() const { return _supportsETCForced; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return _supportsShareableVAO && _vaoAllowed; }
    // Buffer mapping (GL_OES_mapbuffer); the renderer maps its buffers only with it.
    bool supportsMapBuffer() const { return _supportsMapBuffer; }
    int getMaxSupportDirLightInShader() const { return _maxDirLightInShader; }
    int getMaxSupportPointLightInShader() const { return _maxPointLightInShader; }
    int getMaxSupportSpotLightInShader() const { return _maxSpotLightInShader; }

    // Lets tests run the drawing paths without vertex array objects on a driver
    // that has them. Allowed by default.
    void setVertexArrayObjectsAllowed(bool allowed) { _vaoAllowed = allowed; }

    // Let tests answer the texture questions as another GPU would (each compressed
    // format, NPOT, BGRA, the size limit); gatherGPUInfo reads the real answers again.
    void setSupportsPVRTC(bool supported) { _supportsPVRTC = supported; }
    void setSupportsETC(bool supported) { _supportsETCForced = supported; }
    void setSupportsS3TC(bool supported) { _supportsS3TC = supported; }
    void setSupportsATITC(bool supported) { _supportsATITC = supported; }
    void setSupportsNPOT(bool supported) { _supportsNPOT = supported; }
    void setSupportsBGRA8888(bool supported) { _supportsBGRA8888 = supported; }
    void setMaxTextureSize(GLint size) { _maxTextureSize = size; }

    // The stored value of the key, else defaultValue itself.
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    // The whole map as text.
    std::string getInfo() const;

    bool checkForGLExtension(const std::string& searchName) const;

  private:
    Configuration() = default;

    GLint _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsETCForced = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsMapBuffer = false;
    bool _vaoAllowed = true;
    GLint _maxSamplesAllowed = 0;
    GLint _maxTextureUnits = 0;
    const char* _glExtensions = nullptr;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    ValueMap _valueDict;
};

}  // namespace ge
