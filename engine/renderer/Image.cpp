/*
 * Decodes a picture held in memory into pixels a texture can take. initWithImageData unwraps an
 * optional GEZ or gzip envelope, detects the format from the leading bytes and hands the buffer to
 * one reader per format. Each reader fills _data, _dataLen, _width, _height and _renderFormat, or
 * records why it refused through fail in a thread-local reason. A failed read leaves the image
 * empty and logs that one reason. DDS and KTX pictures share initWithBlockLevels, which either
 * keeps the compressed levels for the GPU or decodes every level to RGBA, and PNG buffers may come
 * from a shared PixelRecycler that clearPixels gives them back to.
 */
#include "renderer/Image.h"

#include "foundation/Data.h"
#include "foundation/Log.h"
#include "platform/ATITC.h"
#include "platform/ETC1.h"
#include "platform/FileUtils.h"
#include "platform/S3TC.h"
#include "platform/TGAReader.h"
#include "platform/ZipUtils.h"
#include "platform/host/LargeBlock.h"
#include "platform/host/SharedLibrary.h"
#include "renderer/Configuration.h"

// clang-format off
// libjpeg's headers need size_t and FILE declared before them.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace ge {

namespace {

using PF = Texture2D::PixelFormat;

// No decoded buffer grows beyond this (a 8192 x 8192 RGBA image).
constexpr uint64_t kMaxPixelBytes = 256ull * 1024 * 1024;

// Reads four bytes as a little-endian unsigned integer whatever the host's byte order; the DDS and
// KTX readers take their header fields through it.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The byte count of width x height pixels of the given size, or 0 when either side
// is not positive or the image is larger than any image the engine accepts.
uint64_t pixelBytes(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
    // Both sides are checked before the product is formed, and the product is then held to
    // kMaxPixelBytes: a product of 268435456 bytes, exactly the limit, passes, while 268435457
    // returns 0 just as an empty side does.
    if (width == 0 || height == 0 || width > Image::kMaxDimension || height > Image::kMaxDimension) return 0;
    uint64_t bytes = width * height * bytesPerPixel;
    return bytes <= kMaxPixelBytes ? bytes : 0;
}

// Why the last reader on this thread refused its input, for the one log line.
thread_local const char* gFailure = nullptr;

// Returns false so that a reader records its reason and fails in one return statement. Only the
// last reason set before initWithImageData logs survives, and the pointer is stored, not copied,
// so it must outlive that log line; string literals and the thread-local PNG buffer do.
bool fail(const char* reason) {
    gFailure = reason;
    return false;
}

// Cursor over the in-memory PNG for pngRead. rows lives here so that the longjmp cleanup in
// initWithPngData can free the row table whether or not it has been allocated yet, since it starts
// null.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
    png_bytep* rows;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // offset never passes size, so size - offset cannot wrap. A request longer than what remains
    // means truncated data and goes to png_error, which does not return.
    if (length > source->size - source->offset) png_error(png, "pngReaderCallback failed");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// libpng's messages stay off standard error: the reader logs its own line. An
// error keeps libpng's reason for that line and leaves through the reader's jump
// itself (a handler that returned would hand the error to libpng's default one,
// which prints it); warnings are dropped.
thread_local char gPngFailure[160];

// The reason is formatted into the thread-local buffer that initWithPngData hands to fail after
// the jump, so it stays valid on this thread until the next PNG error.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    std::snprintf(gPngFailure, sizeof gPngFailure, "corrupt or truncated PNG data (%s)",
                  message && *message ? message : "no reason given");
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// manager must stay the first member: libjpeg hands back a pointer to it, and jpegErrorExit and
// jpegWarning cast that pointer to the whole JpegError. jump is where a fatal error lands, message
// receives libjpeg's formatted text, and truncated records an early end of data.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// libjpeg expects error_exit never to return, so the message is formatted and control jumps back
// to the setjmp in initWithJpgData.
void jpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    longjmp(error->jump, 1);
}

// Installed as output_message so that libjpeg prints nothing.
void jpegQuiet(j_common_ptr) {}

// libjpeg pads a stream that ends early with grey and only warns; that file is short.
void jpegWarning(j_common_ptr info, int level) {
    // A negative level marks a warning. Only the early end-of-data warning is recorded, and
    // initWithJpgData then refuses the picture after decoding it.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(info->err)->truncated = true;
}

// Cursor over the in-memory TIFF, handed to TIFFClientOpen as its handle; the callbacks below read
// and seek only within the first size bytes of data.
struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t offset;
};

tmsize_t tiffRead(thandle_t handle, void* out, tmsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    // A negative size, or one beyond the remaining bytes, reads nothing and returns 0, which
    // reports a failed read.
    if (size < 0 || static_cast<toff_t>(size) > source->size - source->offset) return 0;
    std::memcpy(out, source->data + source->offset, static_cast<size_t>(size));
    source->offset += static_cast<toff_t>(size);
    return size;
}

// The picture is opened read-only, so a write always reports zero bytes.
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}

// The target is computed from whence. A target past the end fails with (toff_t)-1 and leaves
// offset unchanged, which keeps offset within size for tiffRead. For example, with size 100,
// SEEK_END with offset 0 moves to 100, and any later read of a positive length returns 0.
toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    uint64_t target;
    switch (whence) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = source->offset + offset;
            break;
        case SEEK_END:
            target = source->size + offset;
            break;
        default:
            return static_cast<toff_t>(-1);
    }
    if (target > source->size) return static_cast<toff_t>(-1);
    source->offset = target;
    return target;
}

int tiffClose(thandle_t) {
    return 0;
}
toff_t tiffSize(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->size;
}
// Returns 0, so no memory mapping of the picture is offered.
int tiffMap(thandle_t, void**, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, void*, toff_t) {}

// Lists the libtiff functions this file calls, so the table below and the binding in tiffLibrary
// both expand from this one list.
#define GE_TIFF_FUNCTIONS(X)                                                                                   \
    X(TIFFSetWarningHandler) X(TIFFSetErrorHandler) X(TIFFClientOpen) X(TIFFGetField) X(TIFFReadRGBAImageOriented) \
    X(TIFFClose) X(_TIFFmalloc) X(_TIFFfree)

// Holds one member per listed function, called as lib->Name(...).
struct Tiff {
    GE_TIFF_FUNCTIONS(GE_LIBRARY_POINTER)
};

// libtiff, opened the first time a TIFF picture is read (few games have one, and it
// brings its codecs' libraries with it); null when the system has none.
const Tiff* tiffLibrary() {
    // A function-local static is initialised once even when several threads call, so the library
    // is opened at most once. A failed open is cached as null as well, and later TIFFs fail at
    // once without a second attempt.
    static const Tiff* const loaded = []() -> const Tiff* {
        static host::SharedLibrary library("TIFF pictures");
        static Tiff table;
        bool found = library.open({GE_TIFF_LIBRARY});
        if (!found) return nullptr;
        GE_TIFF_FUNCTIONS(GE_LIBRARY_BIND)
        return found ? &table : nullptr;
    }();
    return loaded;
}

}  // namespace

bool Image::sPVRHavePremultipliedAlpha = false;

Image::Image() = default;

// Releases the pixels the same way a reset does, including giving a recycled buffer back.
Image::~Image() {
    clearPixels();
}

// Returns the image to having no pixels while keeping _filePath and _fileType. Each way _data can
// be owned is released exactly once.
void Image::clearPixels() {
    // A finished unpacked image points its data at level 0, which goes with the levels.
    const bool dataIsLevel = _unpack && _numberOfMipmaps > 0 && _data == _mipmaps[0].address;
    // When _unpack is set, each level owns its own array and is freed with delete[]. The count is
    // capped at kMaxMipmaps so that a wrong count cannot index past _mipmaps.
    if (_unpack)
        for (int i = 0; i < _numberOfMipmaps && i < kMaxMipmaps; ++i) delete[] _mipmaps[i].address;
    // A PNG buffer taken from the recycler goes back with its full capacity, which may be larger
    // than _dataLen, so a later take can reuse it. Data that is level 0 was already deleted above
    // and is neither given back nor freed.
    if (_recycledData && _data == _recycledData && !dataIsLevel) {
        _recycler->give(_data, _recycledCapacity);
    } else if (!dataIsLevel) {
        std::free(_data);
    }
    // Every field is reset so that the next reader starts from an empty image and a second
    // clearPixels frees nothing again.
    _recycledData = nullptr;
    _recycledCapacity = 0;
    _data = nullptr;
    _dataLen = 0;
    _unpack = false;
    _numberOfMipmaps = 0;
    for (auto& level : _mipmaps) level = {};
    _width = 0;
    _height = 0;
    _renderFormat = PF::NONE;
}

// Also drops the detected file type. It is used where a whole picture is replaced or refused,
// whereas initWithRawData calls clearPixels so that the type stays.
void Image::forgetPicture() {
    clearPixels();
    _fileType = Format::UNKNOWN;
}

void Image::setPVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    sPVRHavePremultipliedAlpha = haveAlphaPremultiplied;
}

// Looks the render format up in Texture2D's format table; a format missing from the table counts
// as not compressed.
bool Image::isCompressed() const {
    const auto& map = Texture2D::getPixelFormatInfoMap();
    auto it = map.find(_renderFormat);
    return it != map.end() && it->second.compressed;
}

bool Image::initWithImageFile(const std::string& path) {
    // The resolved full path is kept for log lines. When FileUtils cannot resolve it, the path as
    // given is read instead.
    _filePath = FileUtils::getInstance()->fullPathForFilename(path);
    return initWithImageFileThreadSafe(_filePath.empty() ? path : _filePath);
}

bool Image::initWithImageFileThreadSafe(const std::string& fullPath) {
    _filePath = fullPath;
    Data data = FileUtils::getInstance()->getDataFromFile(fullPath);
    // A file that cannot be read empties the image and is logged here, because initWithImageData
    // never sees it.
    if (data.isNull()) {
        forgetPicture();
        ge::log("Image: cannot read \"%s\"", fullPath.c_str());
        return false;
    }
    return initWithImageData(data.getBytes(), static_cast<ssize_t>(data.getSize()));
}

// Tests the leading bytes in a fixed order and returns the first match. Each test first checks
// that the bytes it compares are present, so a short buffer falls through to UNKNOWN, which
// initWithImageData then tries as TGA.
Image::Format Image::detectFormat(const unsigned char* data, ssize_t dataLen) {
    static const unsigned char kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || dataLen <= 0) return Format::UNKNOWN;
    if (dataLen >= 9 && std::memcmp(data, kPng, 8) == 0) return Format::PNG;
    if (dataLen >= 5 && data[0] == 0xFF && data[1] == 0xD8) return Format::JPG;
    // Matches the little- and big-endian TIFF byte-order markers.
    if (dataLen > 4 && ((std::memcmp(data, "II\x2A\x00", 4) == 0) || (std::memcmp(data, "MM\x00\x2A", 4) == 0)))
        return Format::TIFF;
    if (dataLen > 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return Format::WEBP;
    // PVR is matched by a marker at byte 44 or at the start, and needs at least 52 bytes.
    if (dataLen >= 52 && (std::memcmp(data + 44, "PVR!", 4) == 0 || std::memcmp(data, "PVR\x03", 4) == 0))
        return Format::PVR;
    // The PKM, DDS and KTX tests are tried only on buffers of at least 16 bytes.
    if (dataLen >= 16) {
        if (isValidPKMHeader(data)) return Format::ETC;
        if (std::memcmp(data, "DDS", 3) == 0) return Format::S3TC;
        if (std::memcmp(data + 1, "KTX", 3) == 0) return Format::ATITC;
    }
    return Format::UNKNOWN;
}

bool Image::initWithImageData(const unsigned char* data, ssize_t dataLen) {
    // A picture read before into this image goes: the new one takes its place, or
    // the image is left empty when the new one cannot be read.
    forgetPicture();
    if (!data || dataLen <= 0) {
        // The three %s name the source: with _filePath a.png they print "a.png" in quotes, and
        // with no path they print a buffer followed by two empty strings.
        ge::log("Image: cannot decode %s%s%s: no data", _filePath.empty() ? "a buffer" : "\"", _filePath.c_str(),
                _filePath.empty() ? "" : "\"");
        return false;
    }
    // Cleared so that a reason left on this thread by an earlier picture is not logged for this
    // one.
    gFailure = nullptr;
    unsigned char* unwrapped = nullptr;
    ssize_t unwrappedLen = 0;
    // A GEZ or gzip envelope is inflated into a new buffer owned here. Otherwise the caller's
    // bytes are used in place and must not be freed, which the unwrapped != data tests below rely
    // on.
    if (isGEZBuffer(data, dataLen)) {
        unwrappedLen = inflateGEZBuffer(data, dataLen, &unwrapped);
    } else if (isGZipBuffer(data, dataLen)) {
        unwrappedLen = inflateMemory(data, dataLen, &unwrapped);
    } else {
        unwrapped = const_cast<unsigned char*>(data);
        unwrappedLen = dataLen;
    }
    if (!unwrapped || unwrappedLen <= 0) {
        // free(nullptr) does nothing, so this also covers a failed inflate that allocated nothing.
        if (unwrapped != data) std::free(unwrapped);
        ge::log("Image: cannot unpack the compressed envelope of %s%s%s", _filePath.empty() ? "a buffer" : "\"",
                _filePath.c_str(), _filePath.empty() ? "" : "\"");
        return false;
    }

    // The type is recorded before decoding, and forgetPicture resets it if the reader fails.
    _fileType = detectFormat(unwrapped, unwrappedLen);
    bool ok = false;
    switch (_fileType) {
        case Format::PNG:
            ok = initWithPngData(unwrapped, unwrappedLen);
            break;
        case Format::JPG:
            ok = initWithJpgData(unwrapped, unwrappedLen);
            break;
        case Format::TIFF:
            ok = initWithTiffData(unwrapped, unwrappedLen);
            break;
        case Format::WEBP:
            ok = initWithWebpData(unwrapped, unwrappedLen);
            break;
        case Format::PVR:
            ok = decodePVR(unwrapped, unwrappedLen);
            // A failed PVR read is always logged with this reason.
            if (!ok) gFailure = "PVR format unsupported here, or header and data disagree";
            break;
        case Format::ETC:
            ok = initWithETCData(unwrapped, unwrappedLen);
            break;
        case Format::S3TC:
            ok = initWithS3TCData(unwrapped, unwrappedLen);
            break;
        case Format::ATITC:
            ok = initWithATITCData(unwrapped, unwrappedLen);
            break;
        default:
            // Anything unrecognised is tried as TGA, since TGA has no leading signature to detect;
            // a refusal there is reported as an unknown format.
            ok = initWithTGAData(unwrapped, unwrappedLen);
            break;
    }
    // The buffer is freed only when it was inflated here.
    if (unwrapped != data) std::free(unwrapped);
    // A failed reader may have filled part of the image; forgetPicture discards that part, so the
    // image holds either the whole new picture or nothing.
    if (!ok) {
        forgetPicture();
        ge::log("Image: cannot decode %s%s%s: %s", _filePath.empty() ? "a buffer" : "\"", _filePath.c_str(),
                _filePath.empty() ? "" : "\"", gFailure ? gFailure : "unknown format");
    }
    return ok;
}

// Copies width x height RGBA pixels, four bytes each, from data, and ignores the unnamed int
// argument. For 2 x 3 pixels 24 bytes are needed, so a dataLen of 20 fails and empties the image.
bool Image::initWithRawData(const unsigned char* data, ssize_t dataLen, int width, int height, int, bool preMulti) {
    // Null data or a side that is not positive gives 0 without calling pixelBytes.
    const uint64_t bytes = width > 0 && height > 0 && data ? pixelBytes(width, height, 4) : 0;
    // The source must hold every pixel that is copied.
    if (bytes == 0 || dataLen < 0 || static_cast<uint64_t>(dataLen) < bytes) {
        forgetPicture();
        ge::log("Image: cannot take %d x %d pixels from %lld bytes", width, height,
                data ? static_cast<long long>(dataLen) : 0LL);
        return false;
    }
    unsigned char* copy = static_cast<unsigned char*>(host::allocateLargeBlock(bytes));
    if (!copy) {
        forgetPicture();
        ge::log("Image: cannot take %d x %d pixels: out of memory", width, height);
        return false;
    }
    // Copied before the picture held goes: the pixels may be that picture's own.
    std::memcpy(copy, data, bytes);
    // Only the pixels are replaced: raw pixels come from no file, so the file type
    // the image had stays (a failure above still empties the image).
    clearPixels();
    _data = copy;
    _dataLen = static_cast<ssize_t>(bytes);
    _width = width;
    _height = height;
    _hasPremultipliedAlpha = preMulti;
    _renderFormat = PF::RGBA8888;
    return true;
}

Image::PixelRecycler::~PixelRecycler() {
    // Buffers that were never taken are still owned by the recycler, so it frees them here.
    for (auto& kept : _kept) std::free(kept.first);
}

// Returns a buffer of at least bytes and stores its true size in capacity; the caller keeps that
// size so that give returns the same number. Example: with kept buffers of 100 and 300 bytes, a
// request for 80 gets the 100-byte one with capacity 100, and a request for 400 frees the 300-byte
// one, keeps the 100-byte one and allocates exactly 400.
unsigned char* Image::PixelRecycler::take(size_t bytes, size_t* capacity) {
    unsigned char* tooSmall = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The smallest kept buffer that holds the pixels.
        auto best = _kept.end();
        for (auto it = _kept.begin(); it != _kept.end(); ++it) {
            if (it->second >= bytes && (best == _kept.end() || it->second < best->second)) best = it;
        }
        if (best != _kept.end()) {
            unsigned char* data = best->first;
            *capacity = best->second;
            _kept.erase(best);
            return data;
        }
        // None is large enough: the largest kept one goes before a new one is made,
        // so that what stays kept beside the images in use is only a few buffers
        // smaller than this one.
        if (!_kept.empty()) {
            auto largest = _kept.begin();
            for (auto it = _kept.begin(); it != _kept.end(); ++it) {
                if (it->second > largest->second) largest = it;
            }
            tooSmall = largest->first;
            _kept.erase(largest);
        }
    }
    // Freed after the lock is released, so other threads are not held while the memory goes;
    // free(nullptr) covers the case where nothing was kept.
    std::free(tooSmall);
    auto* data = static_cast<unsigned char*>(host::allocateLargeBlock(bytes));
    *capacity = data ? bytes : 0;
    return data;
}

// Keeps at most kKept buffers for later takes. A null buffer is ignored, and a buffer beyond the
// limit is freed outside the lock.
void Image::PixelRecycler::give(unsigned char* data, size_t capacity) {
    if (!data) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_kept.size() < kKept) {
            _kept.emplace_back(data, capacity);
            return;
        }
    }
    std::free(data);
}

// Treats _data as RGBA at four bytes per pixel and scales each colour by (alpha + 1) / 256, a
// shift in place of a division. Alpha 255 keeps a colour of 200 at 200 (200 x 256 >> 8), alpha 127
// makes it 100 (200 x 128 >> 8), and alpha 0 makes it 0 (200 x 1 >> 8). Alpha itself is left
// unchanged.
void Image::premultiplyAlpha() {
    const ssize_t pixels = _dataLen / 4;
    for (ssize_t i = 0; i < pixels; ++i) {
        unsigned char* p = _data + i * 4;
        unsigned alpha = p[3] + 1u;
        p[0] = static_cast<unsigned char>((p[0] * alpha) >> 8);
        p[1] = static_cast<unsigned char>((p[1] * alpha) >> 8);
        p[2] = static_cast<unsigned char>((p[2] * alpha) >> 8);
    }
    _hasPremultipliedAlpha = true;
}

bool Image::initWithPngData(const unsigned char* data, ssize_t dataLen) {
    clearPixels();
    if (dataLen < 8 || png_sig_cmp(data, 0, 8) != 0) return fail("not a PNG signature");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return fail("out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return fail("out of memory");
    }
    PngSource source{data, static_cast<size_t>(dataLen), 0, nullptr};
    // Any libpng error after this point jumps back here. The row table is freed, and _data, if
    // already set, is left for the forgetPicture in initWithImageData.
    if (setjmp(png_jmpbuf(png))) {
        std::free(source.rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(gPngFailure);
    }
    // libpng raises an error for images wider or taller than the limit while reading the header,
    // before any buffer is sized.
    png_set_user_limits(png, kMaxDimension, kMaxDimension);
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    png_byte colourType = png_get_color_type(png, info);
    // Together these leave only 8-bit channels: palettes become RGB, 1-, 2- and 4-bit gray becomes
    // 8-bit, a tRNS chunk becomes an alpha channel, and 16-bit samples are cut to 8 bits.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (bitDepth < 8) png_set_packing(png);
    // Makes png_read_image deliver interlaced images as whole, final rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Read again after the update so that the switch sees the transformed type; for example, a
    // palette image with tRNS now reports RGB with alpha.
    colourType = png_get_color_type(png, info);

    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            _renderFormat = PF::I8;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            _renderFormat = PF::AI88;
            break;
        case PNG_COLOR_TYPE_RGB:
            _renderFormat = PF::RGB888;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            _renderFormat = PF::RGBA8888;
            break;
        default:
            break;
    }
    const size_t rowBytes = png_get_rowbytes(png, info);
    // The first pixelBytes call only tests the dimensions. The buffer is sized from the
    // transformed row width: 100 RGB pixels give 300-byte rows, and 50 rows give 15000 bytes.
    const uint64_t bytes = pixelBytes(width, height, 1) ? pixelBytes(rowBytes, height, 1) : 0;
    if (_renderFormat == PF::NONE || bytes == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return fail(bytes == 0 ? "image too large" : "unsupported PNG colour type");
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // With a recycler, the buffer is also recorded in _recycledData so that clearPixels gives it
    // back instead of freeing it.
    if (_recycler) {
        _data = _recycledData = _recycler->take(bytes, &_recycledCapacity);
    } else {
        _data = static_cast<unsigned char*>(host::allocateLargeBlock(bytes));
    }
    source.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!_data || !source.rows) {
        std::free(source.rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return fail("out of memory");
    }
    _dataLen = static_cast<ssize_t>(bytes);
    // Each row pointer is rowBytes further into the single buffer, so the rows come out top to
    // bottom with no gap between them.
    for (png_uint_32 i = 0; i < height; ++i) source.rows[i] = _data + i * rowBytes;
    png_read_image(png, source.rows);
    png_read_end(png, nullptr);
    std::free(source.rows);
    png_destroy_read_struct(&png, &info, nullptr);

    // Only RGBA output is premultiplied; gray with alpha keeps straight alpha.
    if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
        premultiplyAlpha();
    } else {
        _hasPremultipliedAlpha = false;
    }
    return true;
}

bool Image::initWithJpgData(const unsigned char* data, ssize_t dataLen) {
    clearPixels();
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    // Fatal errors jump back through jpegErrorExit, messages are silenced, and warnings only note
    // a truncated stream.
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegQuiet;
    error.manager.emit_message = jpegWarning;
    error.message[0] = '\0';
    error.truncated = false;
    jpeg_create_decompress(&info);
    // Reached from jpegErrorExit; _data may already be set, and the forgetPicture in
    // initWithImageData releases it.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        gFailure = "corrupt JPEG data";
        return false;
    }
    jpeg_mem_src(&info, data, static_cast<unsigned long>(dataLen));
    jpeg_read_header(&info, TRUE);
    // Gray JPEGs stay at one byte per pixel; every other colour space is converted to RGB by
    // libjpeg.
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        _renderFormat = PF::I8;
    } else {
        info.out_color_space = JCS_RGB;
        _renderFormat = PF::RGB888;
    }
    // The declared size is checked at three bytes per pixel before decompression starts.
    if (pixelBytes(info.image_width, info.image_height, 3) == 0) {
        jpeg_destroy_decompress(&info);
        return fail("image too large");
    }
    jpeg_start_decompress(&info);
    _width = static_cast<int>(info.output_width);
    _height = static_cast<int>(info.output_height);
    _hasPremultipliedAlpha = false;
    const uint64_t rowBytes = static_cast<uint64_t>(info.output_width) * info.output_components;
    const uint64_t bytes = pixelBytes(rowBytes, info.output_height, 1);
    _data = static_cast<unsigned char*>(host::allocateLargeBlock(bytes));
    if (!_data) {
        jpeg_destroy_decompress(&info);
        return fail("out of memory");
    }
    _dataLen = static_cast<ssize_t>(bytes);
    // Each call decodes one scanline into its row of _data, and output_scanline advances with it.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = _data + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_destroy_decompress(&info);
    // A stream that ended early still decodes, padded by libjpeg, but the picture is refused.
    return error.truncated ? fail("JPEG data ends early") : true;
}

bool Image::initWithTiffData(const unsigned char* data, ssize_t dataLen) {
    const Tiff* const lib = tiffLibrary();
    if (!lib) return fail("TIFF pictures cannot be read here");
    TiffSource source{data, static_cast<toff_t>(dataLen), 0};
    // Null handlers keep libtiff silent, so its reason is lost and this reader logs its own.
    lib->TIFFSetWarningHandler(nullptr);
    lib->TIFFSetErrorHandler(nullptr);
    // libtiff reads through the memory callbacks above; the name serves only as a label.
    TIFF* tiff = lib->TIFFClientOpen("file.tif", "r", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                     tiffMap, tiffUnmap);
    if (!tiff) return fail("not a readable TIFF");
    uint32_t width = 0, height = 0;
    // A missing tag leaves 0, which pixelBytes rejects.
    lib->TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    lib->TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    const uint64_t bytes = pixelBytes(width, height, 4);
    if (bytes == 0) {
        lib->TIFFClose(tiff);
        return fail("image too large or empty");
    }
    auto* raster = static_cast<uint32_t*>(lib->_TIFFmalloc(static_cast<tmsize_t>(bytes)));
    bool ok = false;
    // libtiff converts the picture to four-byte pixels with the first row at the top, and the
    // raster is then copied into a block owned by the image.
    if (raster && lib->TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 0)) {
        _data = static_cast<unsigned char*>(host::allocateLargeBlock(bytes));
        if (_data) {
            std::memcpy(_data, raster, bytes);
            _dataLen = static_cast<ssize_t>(bytes);
            _width = static_cast<int>(width);
            _height = static_cast<int>(height);
            _renderFormat = PF::RGBA8888;
            _hasPremultipliedAlpha = true;
            ok = true;
        }
    }
    if (raster) lib->_TIFFfree(raster);
    lib->TIFFClose(tiff);
    return ok ? true : fail("cannot read the TIFF raster");
}

bool Image::initWithWebpData(const unsigned char* data, ssize_t dataLen) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return fail("WebP decoder unavailable");
    // Only the header is parsed here, which gives width and height before any pixel is decoded.
    if (WebPGetFeatures(data, static_cast<size_t>(dataLen), &config.input) != VP8_STATUS_OK)
        return fail("corrupt WebP header");
    const uint64_t bytes = pixelBytes(config.input.width, config.input.height, 4);
    if (bytes == 0) return fail("image empty or too large");
    _width = config.input.width;
    _height = config.input.height;
    _renderFormat = PF::RGBA8888;
    _hasPremultipliedAlpha = false;
    _data = static_cast<unsigned char*>(host::allocateLargeBlock(bytes));
    if (!_data) return fail("out of memory");
    _dataLen = static_cast<ssize_t>(bytes);
    config.output.colorspace = MODE_RGBA;
    // With external memory, the decoder writes RGBA straight into _data in rows of width x 4
    // bytes, up to size bytes in all.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = _width * 4;
    config.output.u.RGBA.size = bytes;
    // _data stays set on failure, and the caller's forgetPicture releases it.
    if (WebPDecode(data, static_cast<size_t>(dataLen), &config) != VP8_STATUS_OK) {
        WebPFreeDecBuffer(&config.output);
        return fail("corrupt WebP data");
    }
    WebPFreeDecBuffer(&config.output);
    return true;
}

bool Image::initWithETCData(const unsigned char* data, ssize_t dataLen) {
    // The header must be present and valid before its width and height are read.
    if (dataLen < kPKMHeaderSize || !isValidPKMHeader(data)) return fail("bad PKM header");
    const unsigned width = getPKMWidth(data), height = getPKMHeight(data);
    if (width == 0 || height == 0) return fail("empty ETC image");
    // A GPU with ETC takes the texture in a format this reader does not produce.
    if (Configuration::getInstance()->supportsETC()) return fail("ETC is left to the GPU");
    // dataLen is at least kPKMHeaderSize at this point, so the subtraction cannot go negative; the
    // body must hold every block the header's size needs.
    if (etc1EncodedSize(width, height) > static_cast<uint64_t>(dataLen - kPKMHeaderSize))
        return fail("ETC data shorter than its header says");
    const uint64_t bytes = pixelBytes(width, height, 3);
    if (bytes == 0) return fail("image too large");
    _data = static_cast<unsigned char*>(std::malloc(bytes));
    if (!_data) return fail("out of memory");
    _dataLen = static_cast<ssize_t>(bytes);
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _renderFormat = PF::RGB888;
    // Decodes at three bytes per pixel with rows of width x 3 bytes, which matches the buffer just
    // sized.
    if (decodeETC1Image(data + kPKMHeaderSize, _data, width, height, 3, width * 3) != 0)
        return fail("ETC decoder failed");
    return true;
}

// DDS and KTX share the level walk: levels shrink by halves; each needs whole 4x4
// blocks of its size rounded up.
bool Image::initWithBlockLevels(const BlockLevelSource& source, const unsigned char* pixels, uint64_t available) {
    const uint32_t width = source.width, height = source.height;
    int count = 0;
    uint64_t compressedSize[kMaxMipmaps] = {};
    uint64_t decodedTotal = 0;
    {
        // The first pass sizes every level without touching any pixels. A side that reaches 0
        // counts as 1 while the other side is still above 0, and the walk stops at levelCount or
        // when both sides are 0. Example: 8 x 4 with 8-byte blocks gives levels 8x4, 4x2, 2x1 and
        // 1x1, with 16, 8, 8 and 8 compressed bytes and 128, 32, 8 and 4 decoded bytes; a
        // levelCount of 10 still yields four levels.
        uint32_t w = width, h = height;
        for (uint32_t i = 0; i < source.levelCount && (w || h); ++i) {
            // More levels than _mipmaps can hold refuse the picture instead of dropping levels.
            if (count == kMaxMipmaps) return fail(source.tooManyLevels);
            uint64_t lw = w ? w : 1, lh = h ? h : 1;
            compressedSize[count++] = ((lw + 3) / 4) * ((lh + 3) / 4) * source.blockBytes;
            decodedTotal += lw * lh * 4;
            w >>= 1;
            h >>= 1;
        }
    }
    if (count == 0) return fail(source.tooManyLevels);
    uint64_t needed = 0;
    // A gap is counted only between levels, so the data must hold every level plus each gap that
    // comes after the first one.
    for (int i = 0; i < count; ++i) needed += compressedSize[i] + (i > 0 ? source.levelGap : 0);
    if (needed > available) return fail(source.tooShort);

    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // When the GPU reads the format, the whole compressed tail is copied, and each level points
    // into it with its compressed size. Otherwise every level is decoded to RGBA, and the levels
    // are laid end to end in one zeroed buffer.
    const bool gpu = source.gpuReadsIt();
    const uint64_t total = gpu ? available : decodedTotal;
    // malloc of 0 bytes may return null, so at least 1 byte is requested.
    _data = static_cast<unsigned char*>(gpu ? std::malloc(total ? total : 1) : std::calloc(total, 1));
    if (!_data) return fail("out of memory");
    _dataLen = static_cast<ssize_t>(total);
    if (gpu) std::memcpy(_data, pixels, available);
    _renderFormat = gpu ? source.gpuFormat : PF::RGBA8888;

    uint64_t encodedOffset = 0, decodedOffset = 0;
    uint32_t w = width, h = height;
    for (int i = 0; i < count; ++i) {
        const int lw = w ? static_cast<int>(w) : 1, lh = h ? static_cast<int>(h) : 1;
        if (gpu) {
            _mipmaps[i] = {_data + encodedOffset, static_cast<int>(compressedSize[i])};
        } else {
            source.decode(pixels + encodedOffset, _data + decodedOffset, lw, lh);
            _mipmaps[i] = {_data + decodedOffset, lw * lh * 4};
            decodedOffset += static_cast<uint64_t>(lw) * lh * 4;
        }
        // The encoded offset advances in both branches, so each level's decoder reads that level's
        // own blocks.
        encodedOffset += compressedSize[i] + source.levelGap;
        w >>= 1;
        h >>= 1;
    }
    _numberOfMipmaps = count;
    return true;
}

bool Image::initWithS3TCData(const unsigned char* data, ssize_t dataLen) {
    constexpr ssize_t kHeaderSize = 128;
    // A 128-byte header is required, and its fields are read at fixed byte offsets within it.
    if (dataLen < kHeaderSize) return fail("DDS header short");
    BlockLevelSource source;
    source.width = le32(data + 16);
    source.height = le32(data + 12);
    source.levelCount = le32(data + 28);
    // A level count of 0 is read as a single level.
    if (source.levelCount == 0) source.levelCount = 1;
    S3TCDecodeFlag flag;
    if (std::memcmp(data + 84, "DXT1", 4) == 0) {
        flag = S3TCDecodeFlag::DXT1;
        source.gpuFormat = PF::S3TC_DXT1;
    } else if (std::memcmp(data + 84, "DXT3", 4) == 0) {
        flag = S3TCDecodeFlag::DXT3;
        source.gpuFormat = PF::S3TC_DXT3;
    } else if (std::memcmp(data + 84, "DXT5", 4) == 0) {
        flag = S3TCDecodeFlag::DXT5;
        source.gpuFormat = PF::S3TC_DXT5;
    } else {
        return fail("DDS pixel format is not DXT1, DXT3 or DXT5");
    }
    // A zero or oversized side is refused before any level is walked.
    if (pixelBytes(source.width, source.height, 4) == 0) return fail("DDS size empty or too large");
    source.blockBytes = static_cast<uint64_t>(s3tcBlockSize(flag));
    // Both callbacks are called only inside initWithBlockLevels; the decoder captures flag by
    // value.
    source.gpuReadsIt = [] { return Configuration::getInstance()->supportsS3TC(); };
    source.decode = [flag](const unsigned char* encoded, unsigned char* rgba, int w, int h) {
        decodeS3TC(encoded, rgba, w, h, flag);
    };
    source.tooManyLevels = "DDS declares more mipmap levels than are allowed";
    source.tooShort = "DDS data shorter than its levels";
    return initWithBlockLevels(source, data + kHeaderSize, static_cast<uint64_t>(dataLen - kHeaderSize));
}

bool Image::initWithATITCData(const unsigned char* data, ssize_t dataLen) {
    constexpr uint64_t kHeaderSize = 64;
    // A 64-byte header is required before any of its fields is read.
    if (static_cast<uint64_t>(dataLen) < kHeaderSize) return fail("KTX header short");
    BlockLevelSource source;
    const uint32_t internalFormat = le32(data + 28), keyValueLength = le32(data + 60);
    source.width = le32(data + 36);
    source.height = le32(data + 40);
    source.levelCount = le32(data + 56);
    ATITCDecodeFlag flag;
    switch (internalFormat) {
        case 0x87EE:
            flag = ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA;
            source.gpuFormat = PF::ATC_INTERPOLATED_ALPHA;
            break;
        case 0x8C93:
            flag = ATITCDecodeFlag::ATC_EXPLICIT_ALPHA;
            source.gpuFormat = PF::ATC_EXPLICIT_ALPHA;
            break;
        case 0x8C92:
            flag = ATITCDecodeFlag::ATC_RGB;
            source.gpuFormat = PF::ATC_RGB;
            break;
        default:
            return fail("KTX internal format is not an ATC format");
    }
    // Unlike a DDS, a KTX with no levels is refused.
    if (source.levelCount == 0) return fail("KTX without mipmap levels");
    if (pixelBytes(source.width, source.height, 4) == 0) return fail("KTX size empty or too large");
    source.blockBytes = static_cast<uint64_t>(atitcBlockSize(flag));
    // Every level is preceded by its 32-bit size.
    source.levelGap = 4;
    // The first level starts after the 64-byte header, the key-value data whose length the header
    // gives, and that level's own 4-byte size field; with 16 bytes of key-value data it starts at
    // byte 84.
    const uint64_t firstLevel = kHeaderSize + static_cast<uint64_t>(keyValueLength) + 4;
    source.gpuReadsIt = [] { return Configuration::getInstance()->supportsATITC(); };
    source.decode = [flag](const unsigned char* encoded, unsigned char* rgba, int w, int h) {
        decodeATITC(encoded, rgba, w, h, flag);
    };
    source.tooManyLevels = "KTX declares more mipmap levels than are allowed";
    source.tooShort = "KTX data shorter than its levels";
    // A first level beyond the end leaves nothing available, and the level check fails.
    const uint64_t size = static_cast<uint64_t>(dataLen);
    const uint64_t start = firstLevel < size ? firstLevel : size;
    return initWithBlockLevels(source, data + start, size - start);
}

bool Image::initWithTGAData(const unsigned char* data, ssize_t dataLen) {
    TGAImageRecord* record = readTGABuffer(data, static_cast<size_t>(dataLen));
    if (!record) return fail("out of memory");
    // A record that parsed may still have a layout this reader cannot hand on. The first two types
    // take 32-, 24- or 16-bit pixels, type 3 takes only 8-bit gray, and any other combination is
    // refused.
    bool ok = record->status == TGA_OK;
    if (ok) {
        if (record->type == 2 || record->type == 10) {
            switch (record->pixelDepth) {
                case 32:
                    _renderFormat = PF::RGBA8888;
                    break;
                case 24:
                    _renderFormat = PF::RGB888;
                    break;
                case 16:
                    _renderFormat = PF::RGB5A1;
                    break;
                default:
                    ok = false;
                    break;
            }
        } else if (record->type == 3) {
            if (record->pixelDepth == 8)
                _renderFormat = PF::I8;
            else
                ok = false;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        freeTGARecord(record);
        _renderFormat = PF::NONE;
        return fail("not a known image format");
    }
    _width = record->width;
    _height = record->height;
    // The record's pixel buffer is taken over, and its pointer is cleared so that freeTGARecord
    // does not free it.
    _data = record->imageData;
    // The length comes from the header fields; for example, 10 x 10 at 24 bits gives 300 bytes.
    _dataLen = static_cast<ssize_t>(_width) * _height * (record->pixelDepth / 8);
    record->imageData = nullptr;
    freeTGARecord(record);
    if (_renderFormat == PF::RGB5A1) {
        // TGA keeps 16-bit pixels as A1 R5 G5 B5; GL wants R5 G5 B5 A1.
        auto* pixels = reinterpret_cast<uint16_t*>(_data);
        // Each pair of bytes is read little-endian before the same slot is rewritten, so the swap
        // works in place. Example: 0x8001, with the alpha bit and the lowest blue bit set, becomes
        // 0x0003.
        for (ssize_t i = 0; i < _dataLen / 2; ++i) {
            uint16_t v = static_cast<uint16_t>(_data[i * 2] | (_data[i * 2 + 1] << 8));
            pixels[i] = static_cast<uint16_t>(((v & 0x7FFF) << 1) | (v >> 15));
        }
    }
    // Set here because TGA is reached as the fallback for UNKNOWN, so the detected type said
    // nothing.
    _fileType = Format::TGA;
    _hasPremultipliedAlpha = false;
    return true;
}

}  // namespace ge
