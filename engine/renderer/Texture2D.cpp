/*
 * Builds GL 2-D textures from raw pixel bytes, mipmap chains, decoded images or text drawn by the
 * device, and converts uncompressed pixels between formats on the CPU. Every init path ends in
 * initWithMipmaps. It checks level sizes against the format table, creates a fresh GL texture
 * name, sets filters from the antialias flag and uploads each level. Only after all levels succeed
 * are the size, format and program fields set. initWithImage and initWithString first pass
 * uncompressed pixels through convertDataToFormat, steered by a process-wide default format, and
 * free any converted buffer after upload. Filter changes made before a texture exists are kept in
 * the antialias flag and applied at upload.
 */
#include "renderer/Texture2D.h"

#include "foundation/Data.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "platform/Device.h"
#include "platform/FontDefinition.h"
#include "platform/host/LargeBlock.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {

namespace {

using PF = Texture2D::PixelFormat;

constexpr GLenum kBGRA = 0x80E1;
// Fills the format and type fields of compressed entries; only glTexImage2D reads those fields,
// and compressed levels go through glCompressedTexImage2D, which takes just the internal format.
constexpr GLenum kNoFormat = static_cast<GLenum>(-1);

// Fields are internal format, format, type, bits per pixel, compressed and has-alpha. A format
// with no entry here, such as ETC, S3TC_DXT1 or ATC_RGB, makes initWithMipmaps return false and
// getBitsPerPixelForFormat return 0.
const Texture2D::PixelFormatInfoMap kPixelFormatInfoMap = {
    {PF::BGRA8888, {kBGRA, kBGRA, GL_UNSIGNED_BYTE, 32, false, true}},
    {PF::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
    {PF::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
    {PF::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
    {PF::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
    {PF::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
    {PF::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
    {PF::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
    {PF::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
    {PF::PVRTC2, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kNoFormat, kNoFormat, 2, true, false}},
    {PF::PVRTC2A, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kNoFormat, kNoFormat, 2, true, true}},
    {PF::PVRTC4, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kNoFormat, kNoFormat, 4, true, false}},
    {PF::PVRTC4A, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kNoFormat, kNoFormat, 4, true, true}},
};

// Shared by every texture: initWithImage(Image*) and initWithString convert to it, and AUTO leaves
// the source format as it is.
PF gDefaultAlphaPixelFormat = PF::AUTO;

// One pixel on its way between formats.
struct Pixel {
    // Channels hold 0 to 255 once read; writePixel narrows them by shifting.
    unsigned r, g, b, a;
    bool intensity;  // r = g = b is an intensity of the source
};

// Bytes one pixel of a convertible uncompressed format takes, 0 for everything else. It is called
// only after isListedConversion has accepted the pair, so both sides get a nonzero size.
int bytesPerPixel(PF format) {
    switch (format) {
        case PF::RGBA8888:
            return 4;
        case PF::RGB888:
            return 3;
        case PF::AI88:
        case PF::RGB565:
        case PF::RGBA4444:
        case PF::RGB5A1:
            return 2;
        case PF::I8:
        case PF::A8:
            return 1;
        default:
            return 0;
    }
}

// The source and target pairs convertDataToFormat handles. Any other pair passes through
// unconverted, for example RGB888 to A8, or anything from A8.
bool isListedConversion(PF from, PF to) {
    switch (from) {
        case PF::RGBA8888:
            return to == PF::RGB888 || to == PF::RGB565 || to == PF::A8 || to == PF::I8 || to == PF::AI88 ||
                   to == PF::RGBA4444 || to == PF::RGB5A1;
        case PF::RGB888:
            return to == PF::RGBA8888 || to == PF::RGB565 || to == PF::I8 || to == PF::AI88 || to == PF::RGBA4444 ||
                   to == PF::RGB5A1;
        case PF::I8:
            return to == PF::RGBA8888 || to == PF::RGB888 || to == PF::RGB565 || to == PF::AI88 || to == PF::RGBA4444 ||
                   to == PF::RGB5A1;
        case PF::AI88:
            return to == PF::RGBA8888 || to == PF::RGB888 || to == PF::RGB565 || to == PF::A8 || to == PF::I8 ||
                   to == PF::RGBA4444 || to == PF::RGB5A1;
        default:
            return false;
    }
}

// Only the four sources isListedConversion accepts reach here, so the default branch reads AI88:
// intensity in byte 0 and alpha in byte 1. Sources without alpha read as opaque 255, and
// single-channel sources are marked as intensity.
Pixel readPixel(const unsigned char* p, PF format) {
    switch (format) {
        case PF::RGBA8888:
            return {p[0], p[1], p[2], p[3], false};
        case PF::RGB888:
            return {p[0], p[1], p[2], 255, false};
        case PF::I8:
            return {p[0], p[0], p[0], 255, true};
        default:
            return {p[0], p[0], p[0], p[1], true};  // AI88
    }
}

void store16(unsigned char* out, unsigned value) {
    uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(out, &v, 2);  // native byte order, as GL reads packed types
}

void writePixel(unsigned char* out, const Pixel& px, PF format) {
    // Intensity sources keep their value. Colour sources are weighted with rounding: pure red 255
    // gives (299*255 + 500) / 1000 = 76.
    const unsigned luma = px.intensity ? px.r : (299 * px.r + 587 * px.g + 114 * px.b + 500) / 1000;
    switch (format) {
        case PF::RGBA8888:
            out[0] = px.r, out[1] = px.g, out[2] = px.b, out[3] = px.a;
            break;
        case PF::RGB888:
            out[0] = px.r, out[1] = px.g, out[2] = px.b;
            break;
        case PF::A8:
            out[0] = px.a;
            break;
        case PF::I8:
            out[0] = luma;
            break;
        case PF::AI88:
            out[0] = luma, out[1] = px.a;
            break;
        case PF::RGB565:
            // Keeps the top 5, 6 and 5 bits: r 255, g 128, b 64 gives 31<<11 | 32<<5 | 8 = 64520.
            store16(out, ((px.r >> 3) << 11) | ((px.g >> 2) << 5) | (px.b >> 3));
            break;
        case PF::RGBA4444:
            store16(out, ((px.r >> 4) << 12) | ((px.g >> 4) << 8) | ((px.b >> 4) << 4) | (px.a >> 4));
            break;
        case PF::RGB5A1:
            // Alpha becomes one bit: 128 and above is opaque, anything below is transparent.
            store16(out, ((px.r >> 3) << 11) | ((px.g >> 3) << 6) | ((px.b >> 3) << 1) | (px.a >> 7));
            break;
        default:
            break;
    }
}

}  // namespace

Texture2D::Texture2D() = default;

// Releases the retained program and the GL texture. A texture that was never uploaded has name 0
// and deletes nothing.
Texture2D::~Texture2D() {
    if (_shaderProgram) _shaderProgram->release();
    if (_name) deleteTexture(_name);
}

const Texture2D::PixelFormatInfoMap& Texture2D::getPixelFormatInfoMap() {
    return kPixelFormatInfoMap;
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) {
    gDefaultAlphaPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultAlphaPixelFormat() {
    return gDefaultAlphaPixelFormat;
}

// Gives 0 for formats without an entry in the table, including AUTO and NONE.
unsigned int Texture2D::getBitsPerPixelForFormat(PixelFormat format) {
    auto it = kPixelFormatInfoMap.find(format);
    return it == kPixelFormatInfoMap.end() ? 0u : static_cast<unsigned>(it->second.bitsPerPixel);
}

unsigned int Texture2D::getBitsPerPixelForFormat() const {
    return getBitsPerPixelForFormat(_pixelFormat);
}

// Retains the new program before releasing the old one, so setting the program already held does
// not free it.
void Texture2D::setGLProgram(GLProgram* program) {
    if (program) program->retain();
    if (_shaderProgram) _shaderProgram->release();
    _shaderProgram = program;
}

std::string Texture2D::getDescription() const {
    char text[256];
    // Text longer than the 256-byte buffer is cut off by snprintf.
    std::snprintf(text, sizeof(text), "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                  _name, static_cast<long>(_pixelsWide), static_cast<long>(_pixelsHigh), _maxS, _maxT);
    return text;
}

// Wraps the bytes as a single level; initWithMipmaps only reads them, despite the const_cast.
bool Texture2D::initWithData(const void* data, ssize_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh,
                             const Size&) {
    MipmapInfo level;
    level.address = static_cast<unsigned char*>(const_cast<void*>(data));
    level.len = static_cast<int>(dataLen);
    return initWithMipmaps(&level, 1, pixelFormat, pixelsWide, pixelsHigh);
}

bool Texture2D::initWithMipmaps(MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide,
                                int pixelsHigh) {
    // A zero or negative size, or an empty level list, fails before any GL state changes.
    if (!mipmaps || mipmapsNum < 1 || pixelsWide <= 0 || pixelsHigh <= 0) return false;
    auto found = kPixelFormatInfoMap.find(pixelFormat);
    if (found == kPixelFormatInfoMap.end()) return false;
    const PixelFormatInfo& info = found->second;
    Configuration* configuration = Configuration::getInstance();
    // A compressed format needs at least one of the four compressed families the configuration
    // reports. The table holds only PVRTC entries, so other compressed formats have already failed
    // at the lookup.
    if (info.compressed && !configuration->supportsPVRTC() && !configuration->supportsETC() &&
        !configuration->supportsS3TC() && !configuration->supportsATITC())
        return false;

    // GL reads whole levels from the given bytes: each must hold them.
    if (!info.compressed) {
        int w = pixelsWide, h = pixelsHigh;
        for (int i = 0; i < mipmapsNum; ++i) {
            // A 5 x 3 RGB888 level needs 5*3*24/8 = 45 bytes, and the next 2 x 1 level needs 6. A
            // level with a null address is not checked, since glTexImage2D then only allocates
            // storage.
            const int64_t needed = static_cast<int64_t>(w) * h * info.bitsPerPixel / 8;
            if (mipmaps[i].address && mipmaps[i].len < needed) {
                ge::log("Texture2D: level %d holds %d bytes, %lld needed", i, mipmaps[i].len,
                        static_cast<long long>(needed));
                return false;
            }
            // Each level halves both sides, rounding down but never below 1: 5, 2, 1, 1.
            w = w / 2 ? w / 2 : 1;
            h = h / 2 ? h / 2 : 1;
        }
    }

    GLint alignment = 1;
    if (mipmapsNum == 1 && !info.compressed) {
        const unsigned rowBytes = static_cast<unsigned>(pixelsWide) * info.bitsPerPixel / 8;
        // Rows of a single uncompressed level get the largest of 8, 4, 2 and 1 that divides their
        // byte length. Width 4 in RGBA8888 is 16 bytes and gets 8; width 5 in RGB888 is 15 bytes
        // and gets 1. Mipmap chains and compressed data keep 1.
        alignment = rowBytes % 8 == 0 ? 8 : rowBytes % 4 == 0 ? 4 : rowBytes % 2 == 0 ? 2 : 1;
    }
    // GL_UNPACK_ALIGNMENT is global GL state, so this value stays in force for later uploads,
    // including updateWithData.
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    // Re-initialising drops the previous texture; from here its old contents are gone even if the
    // upload below fails.
    if (_name) deleteTexture(_name);
    _name = 0;
    glGenTextures(1, &_name);
    // The parameter and upload calls below act on the texture bound here.
    bindTexture2D(_name);

    // Filters follow the antialias flag kept by setAliasTexParameters and
    // setAntiAliasTexParameters; a chain of levels uses the nearest-mipmap variants.
    if (mipmapsNum == 1) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        _antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _antialiasEnabled ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // Errors left by earlier calls must not be blamed on this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    int width = pixelsWide, height = pixelsHigh;
    for (int i = 0; i < mipmapsNum; ++i) {
        if (info.compressed) {
            // Compressed levels pass their byte count straight to GL; uncompressed sizes were
            // checked above.
            glCompressedTexImage2D(GL_TEXTURE_2D, i, info.internalFormat, width, height, 0, mipmaps[i].len,
                                   mipmaps[i].address);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(info.internalFormat), width, height, 0, info.format,
                         info.type, mipmaps[i].address);
        }
        // Checked after each level so that the log names the level that failed.
        GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            ge::log("Texture2D: upload of level %d (%d x %d) failed with GL error 0x%04X", i, width, height, error);
            return false;
        }
        width = width / 2 ? width / 2 : 1;
        height = height / 2 ? height / 2 : 1;
    }

    // The content size is the pixel size; getContentSize divides it by the content scale.
    _contentSize = Size(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    _pixelsWide = pixelsWide;
    _pixelsHigh = pixelsHigh;
    _pixelFormat = pixelFormat;
    // The whole texture is used, so the maximum coordinates are 1.
    _maxS = 1.0f;
    _maxT = 1.0f;
    // Reset here; initWithImage and initWithString set it after the call returns.
    _hasPremultipliedAlpha = false;
    _hasMipmaps = mipmapsNum > 1;
    // Every successful init replaces the program with the cached position-texture program.
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
    return true;
}

bool Texture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height) {
    // Works only after a successful init and only for uncompressed formats. It writes into level
    // 0, and data must already be in the texture's format, with rows laid out for the current
    // unpack alignment.
    if (!_name) return false;
    auto found = kPixelFormatInfoMap.find(_pixelFormat);
    if (found == kPixelFormatInfoMap.end() || found->second.compressed) return false;
    bindTexture2D(_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, found->second.format, found->second.type, data);
    return true;
}

bool Texture2D::initWithImage(Image* image) {
    return initWithImage(image, gDefaultAlphaPixelFormat);
}

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image) return false;
    const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    // Before the GPU has been asked (size 0) the upload itself reports oversized images.
    if (maxTextureSize > 0 && (image->getWidth() > maxTextureSize || image->getHeight() > maxTextureSize)) {
        ge::log("Texture2D: image of %d x %d exceeds the maximum texture size %d", image->getWidth(),
                image->getHeight(), maxTextureSize);
        return false;
    }
    // Mipmapped and compressed images are uploaded in the image's own format; only the
    // single-level uncompressed path honours the requested format.
    const PixelFormat imageFormat = image->getRenderFormat();
    // AUTO or NONE means the image's own format, which makes the conversion below a pass-through.
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) format = imageFormat;

    if (image->getNumberOfMipmaps() > 1) {
        return initWithMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, image->getWidth(),
                               image->getHeight());
    }
    if (image->isCompressed()) {
        return initWithData(image->getData(), image->getDataLen(), imageFormat, image->getWidth(), image->getHeight(),
                            Size());
    }
    unsigned char* converted = nullptr;
    ssize_t convertedLen = 0;
    const PixelFormat result =
        convertDataToFormat(image->getData(), image->getDataLen(), imageFormat, format, &converted, &convertedLen);
    // convertDataToFormat returns null only when its allocation fails; a pass-through returns the
    // image's own bytes.
    if (!converted) return false;
    const bool ok = initWithData(converted, convertedLen, result, image->getWidth(), image->getHeight(), Size());
    // A pass-through buffer belongs to the image and must not be freed.
    if (converted != image->getData()) std::free(converted);
    // Only this path copies the image's premultiplied flag; the mipmap and compressed paths leave
    // it false.
    if (ok) _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return ok;
}

Texture2D::PixelFormat Texture2D::convertDataToFormat(const unsigned char* data, ssize_t dataLen,
                                                      PixelFormat originFormat, PixelFormat format,
                                                      unsigned char** outData, ssize_t* outDataLen) {
    // The same format, AUTO, or an unlisted pair returns the source bytes and format unchanged, so
    // callers compare pointers before freeing.
    if (format == originFormat || format == PixelFormat::AUTO || !isListedConversion(originFormat, format)) {
        *outData = const_cast<unsigned char*>(data);
        *outDataLen = dataLen;
        return originFormat;
    }
    const int sourceBytes = bytesPerPixel(originFormat), targetBytes = bytesPerPixel(format);
    // Trailing bytes short of a whole pixel are dropped. For example, 400 bytes of RGBA8888 are
    // 100 pixels, which become 200 bytes as RGB565.
    const ssize_t pixels = dataLen > 0 ? dataLen / sourceBytes : 0;
    // At least one byte is requested, so empty input still yields a buffer and null means only an
    // allocation failure. Callers release the buffer with std::free.
    auto* out = static_cast<unsigned char*>(host::allocateLargeBlock(pixels * targetBytes > 0 ? pixels * targetBytes : 1));
    if (!out) {
        *outData = nullptr;
        *outDataLen = 0;
        return originFormat;
    }
    if (originFormat == PixelFormat::RGB888 && format == PixelFormat::RGBA8888) {
        // The common case (opaque pictures) without the general per-pixel path.
        for (ssize_t i = 0; i < pixels; ++i) {
            const unsigned char* in = data + i * 3;
            unsigned char* o = out + i * 4;
            o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = 255;
        }
    } else {
        // Every other pair goes through a Pixel: it is read in the source layout, then written in
        // the target layout.
        for (ssize_t i = 0; i < pixels; ++i)
            writePixel(out + i * targetBytes, readPixel(data + i * sourceBytes, originFormat), format);
    }
    *outData = out;
    *outDataLen = pixels * targetBytes;
    return format;
}

Size Texture2D::getContentSize() const {
    // Without a director the scale is 1; at scale 2, a texture 200 pixels wide is 100 points wide.
    DirectorServices* director = DirectorServices::getIfExists();
    const float scale = director ? director->getContentScaleFactor() : 1.0f;
    return Size(_contentSize.width / scale, _contentSize.height / scale);
}

bool Texture2D::initWithString(const char* text, const FontDefinition& textDefinition) {
    if (!text || !*text) return false;
    // Vertical alignment picks the row, horizontal (left, centre, anything else: right) the column.
    static const int kAlignments[3][3] = {{0x11, 0x13, 0x12}, {0x31, 0x33, 0x32}, {0x21, 0x23, 0x22}};
    const int vertical = textDefinition._vertAlignment;
    // Vertical alignment outside 0 to 2 fails, since it indexes a row of the table.
    if (vertical < 0 || vertical > 2) return false;
    const int horizontal = textDefinition._alignment == 0 ? 0 : textDefinition._alignment == 1 ? 1 : 2;
    // The table entry is handed to the device as its alignment value.
    const int align = kAlignments[vertical][horizontal];

    DirectorServices* director = DirectorServices::getIfExists();
    const float scale = director ? director->getContentScaleFactor() : 1.0f;
    FontDefinition definition = textDefinition;
    // Sizes grow by the content scale so that text is drawn at pixel resolution. The font size is
    // truncated: 13 at scale 1.5 gives 19.
    definition._fontSize = static_cast<int>(definition._fontSize * scale);
    definition._dimensions = Size(definition._dimensions.width * scale, definition._dimensions.height * scale);
    definition._strokeSize *= scale;
    // The copy turns the shadow off, whatever the caller asked for.
    definition._shadowEnabled = false;

    int width = 0, height = 0;
    bool premultiplied = false;
    // The device reports the bitmap's size and whether its colours are premultiplied through the
    // reference arguments.
    Data bitmap = Device::getTextureDataForText(text, definition, align, width, height, premultiplied);
    if (bitmap.isNull() || width <= 0 || height <= 0) return false;

    PixelFormat format = PixelFormat::RGBA8888;
    unsigned char* pixels = bitmap.getBytes();
    ssize_t length = static_cast<ssize_t>(width) * height * 4;
    // The bitmap is read as RGBA8888, that is width * height * 4 bytes; a shorter one fails.
    if (bitmap.getSize() < length) return false;
    // A default other than AUTO or RGBA8888 converts the text. A default with no listed pair from
    // RGBA8888, such as BGRA8888, keeps RGBA8888.
    if (gDefaultAlphaPixelFormat != PixelFormat::AUTO && gDefaultAlphaPixelFormat != PixelFormat::RGBA8888) {
        format = convertDataToFormat(pixels, length, PixelFormat::RGBA8888, gDefaultAlphaPixelFormat, &pixels, &length);
        if (!pixels) return false;
    }
    const bool ok = initWithData(pixels, length, format, width, height, Size());
    // Frees only a converted buffer; the bitmap's own bytes stay with it.
    if (pixels != bitmap.getBytes()) std::free(pixels);
    _hasPremultipliedAlpha = premultiplied;
    return ok;
}

void Texture2D::setAliasTexParameters() {
    // Does nothing if the texture is already aliased. Before a texture exists, only the flag
    // changes, and initWithMipmaps applies it at upload.
    if (!_antialiasEnabled) return;
    _antialiasEnabled = false;
    if (!_name) return;
    bindTexture2D(_name);
    // Mipmapped textures keep mipmap sampling, only switched to nearest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void Texture2D::setAntiAliasTexParameters() {
    if (_antialiasEnabled) return;
    _antialiasEnabled = true;
    if (!_name) return;
    bindTexture2D(_name);
    // Mirrors setAliasTexParameters with linear filters; mipmapped textures still pick the nearest
    // level.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, _hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

}  // namespace ge
