#pragma once

#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "platform/GL.h"

#include <sys/types.h>

#include <map>
#include <string>

namespace ge {

class GLProgram;
class Image;
struct FontDefinition;

// One GL 2-D texture made from raw pixels or a decoded image. Uncompressed pixels
// are converted to the requested format on the CPU before upload.
class Texture2D : public Ref {
  public:
    enum class PixelFormat : int {
        NONE = -1,
        AUTO = 0,
        BGRA8888,
        RGBA8888,
        RGB888,
        RGB565,
        A8,
        I8,
        AI88,
        RGBA4444,
        RGB5A1,
        PVRTC4,
        PVRTC4A,
        PVRTC2,
        PVRTC2A,
        ETC,
        S3TC_DXT1,
        S3TC_DXT3,
        S3TC_DXT5,
        ATC_RGB,
        ATC_EXPLICIT_ALPHA,
        ATC_INTERPOLATED_ALPHA,
        DEFAULT = AUTO,
    };

    struct PixelFormatInfo {
        GLenum internalFormat;
        GLenum format;
        GLenum type;
        int bitsPerPixel;
        bool compressed;
        bool alpha;
    };
    using PixelFormatInfoMap = std::map<PixelFormat, const PixelFormatInfo>;

    // One mipmap level: its bytes and their count.
    struct MipmapInfo {
        unsigned char* address = nullptr;
        int len = 0;
    };

    Texture2D();
    ~Texture2D() override;

    bool initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize);
    bool initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh);
    bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);
    // With the default pixel format.
    bool initWithImage(Image* image);
    bool initWithImage(Image* image, PixelFormat format);
    // Text drawn by the device's system fonts, at the director's content scale.
    bool initWithString(const char* text, const FontDefinition& textDefinition);

    void setAliasTexParameters();
    void setAntiAliasTexParameters();

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelsWide() const { return _pixelsWide; }
    int getPixelsHigh() const { return _pixelsHigh; }
    GLuint getName() const { return _name; }
    float getMaxS() const { return _maxS; }
    float getMaxT() const { return _maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    // In points: the pixel size divided by the director's content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    bool isAntialiased() const { return _antialiasEnabled; }
    GLProgram* getGLProgram() const { return _shaderProgram; }
    void setGLProgram(GLProgram* program);
    unsigned int getBitsPerPixelForFormat() const;
    static unsigned int getBitsPerPixelForFormat(PixelFormat format);

    virtual std::string getDescription() const;

    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();
    static const PixelFormatInfoMap& getPixelFormatInfoMap();

    // Converts uncompressed pixels between the listed format pairs. Returns the
    // format of *outData: the target, or the source when the pair is not
    // converted, in which case *outData is data itself. A converted buffer comes
    // from malloc and belongs to the caller.
    static PixelFormat convertDataToFormat(const unsigned char* data, ssize_t dataLen, PixelFormat originFormat,
                                           PixelFormat format, unsigned char** outData, ssize_t* outDataLen);

  private:
    PixelFormat _pixelFormat = PixelFormat::AUTO;
    int _pixelsWide = 0;
    int _pixelsHigh = 0;
    GLuint _name = 0;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    GLProgram* _shaderProgram = nullptr;
    bool _antialiasEnabled = true;
};

}  // namespace ge
