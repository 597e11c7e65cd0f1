#pragma once

#include "foundation/Ref.h"
#include "renderer/Texture2D.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ge {

// A decoded image file: pixels (or still-compressed levels the GPU takes as they
// are), size, pixel format, premultiplication and mipmap levels. Filled once by
// an init operation, then read by Texture2D.
class Image : public Ref {
  public:
    enum class Format : int {
        JPG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    static constexpr int kMaxMipmaps = 16;
    // Larger images are refused before any pixel buffer is allocated.
    static constexpr int kMaxDimension = 16384;

    Image();
    ~Image() override;

    // Each init operation replaces the picture the image held before: a failure
    // (logged) leaves the image empty, never holding the picture before.
    bool initWithImageFile(const std::string& path);
    // For a caller that resolved the full path already; safe off the main thread.
    bool initWithImageFileThreadSafe(const std::string& fullPath);
    // The bytes stay the caller's (and may not be this image's own). A picture the
    // image held before is freed first.
    bool initWithImageData(const unsigned char* data, ssize_t dataLen);
    // Copies width x height RGBA8888 pixels (which may be the image's own). On
    // success the file type stays what it was.
    bool initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    static Format detectFormat(const unsigned char* data, ssize_t dataLen);

    unsigned char* getData() const { return _data; }
    ssize_t getDataLen() const { return _dataLen; }
    Format getFileType() const { return _fileType; }
    Texture2D::PixelFormat getRenderFormat() const { return _renderFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    Texture2D::MipmapInfo* getMipmaps() { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }
    bool isCompressed() const;

    // Pixel buffers passed from one decoded image to the next of a batch, so that
    // each image does not fault in fresh memory of its own (on a loaded machine
    // first touching memory costs more than decoding into it). Thread-safe; it
    // keeps at most a few buffers and frees them when it goes.
    class PixelRecycler {
      public:
        PixelRecycler() = default;
        PixelRecycler(const PixelRecycler&) = delete;
        PixelRecycler& operator=(const PixelRecycler&) = delete;
        ~PixelRecycler();
        // A kept buffer of at least `bytes` (its size in *capacity), else a new one; null when out of memory.
        unsigned char* take(size_t bytes, size_t* capacity);
        void give(unsigned char* data, size_t capacity);

      private:
        static constexpr size_t kKept = 4;
        std::mutex _mutex;
        std::vector<std::pair<unsigned char*, size_t>> _kept;
    };
    // PNG pixels are then taken from the recycler and given back to it when this
    // image lets them go; the recycler must outlive the image's pixels.
    void setPixelRecycler(PixelRecycler* recycler) { _recycler = recycler; }

    static void setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool getPVRImagesHavePremultipliedAlpha() { return sPVRHavePremultipliedAlpha; }

  protected:
    bool initWithPngData(const unsigned char* data, ssize_t dataLen);
    bool initWithJpgData(const unsigned char* data, ssize_t dataLen);
    bool initWithTiffData(const unsigned char* data, ssize_t dataLen);
    bool initWithWebpData(const unsigned char* data, ssize_t dataLen);
    bool initWithETCData(const unsigned char* data, ssize_t dataLen);
    bool initWithS3TCData(const unsigned char* data, ssize_t dataLen);
    bool initWithATITCData(const unsigned char* data, ssize_t dataLen);
    bool initWithTGAData(const unsigned char* data, ssize_t dataLen);
    // The levels of 4x4-block compressed pixels after a DDS or KTX header.
    struct BlockLevelSource {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t levelCount = 0;
        uint64_t blockBytes = 0;
        // Bytes between one level and the next.
        uint64_t levelGap = 0;
        // Kept as they are in gpuFormat when the GPU reads them, else decoded to RGBA8888.
        bool (*gpuReadsIt)() = nullptr;
        Texture2D::PixelFormat gpuFormat = Texture2D::PixelFormat::NONE;
        std::function<void(const unsigned char* encoded, unsigned char* rgba, int width, int height)> decode;
        const char* tooManyLevels = "";
        const char* tooShort = "";
    };
    bool initWithBlockLevels(const BlockLevelSource& source, const unsigned char* pixels, uint64_t available);
    bool decodePVR(const unsigned char* data, ssize_t dataLen);
    bool decodePVRv2(const unsigned char* data, ssize_t dataLen);
    bool decodePVRv3(const unsigned char* data, ssize_t dataLen);
    void premultiplyAlpha();
    // Drops pixels, levels, pixel format and size so that a failed reader leaves
    // nothing behind.
    void clearPixels();
    // Drops the whole picture held: its pixels and its file type.
    void forgetPicture();

    unsigned char* _data = nullptr;
    ssize_t _dataLen = 0;
    PixelRecycler* _recycler = nullptr;
    // The buffer taken from _recycler and its size: given back only while _data is still it.
    unsigned char* _recycledData = nullptr;
    size_t _recycledCapacity = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    Format _fileType = Format::UNKNOWN;
    Texture2D::PixelFormat _renderFormat = Texture2D::PixelFormat::NONE;
    Texture2D::MipmapInfo _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = true;
    std::string _filePath;

    // Whether version 2 PVR files hold premultiplied colours (set once at start-up).
    static bool sPVRHavePremultipliedAlpha;
};

// The format a GPU without PVRTC or ETC support gets instead of them.
Texture2D::PixelFormat resolveDevicePixelFormat(Texture2D::PixelFormat format);

}  // namespace ge
