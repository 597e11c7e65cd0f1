// PVR containers, versions 2 and 3: levels passed to the GPU as they are, or
// PVRTC and ETC1 decoded on the CPU when the GPU lacks them.
#include "foundation/EngineUtils.h"
#include "platform/ETC1.h"
#include "platform/PVRTC.h"
#include "renderer/Configuration.h"
#include "renderer/Image.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace ge {

namespace {

using PF = Texture2D::PixelFormat;

// Both readers treat the first 52 bytes as the header: version 2 keeps its magic at bytes 44 to
// 47, version 3 its metadata length at bytes 48 to 51, and level data or metadata starts right
// after.
constexpr ssize_t kPVRHeaderSize = 52;

// Keys are the low byte of the version 2 flags word at offset 16; a code missing from this map
// makes decodePVRv2 return false.
const std::map<uint32_t, PF> kV2Formats = {
    {0x1A, PF::BGRA8888}, {0x12, PF::RGBA8888}, {0x10, PF::RGBA4444}, {0x11, PF::RGB5A1},
    {0x13, PF::RGB565},   {0x15, PF::RGB888},   {0x1B, PF::A8},       {0x16, PF::I8},
    {0x17, PF::AI88},     {0x18, PF::PVRTC2A},  {0x19, PF::PVRTC4A},
};

constexpr uint64_t kV3BGRA8888 = 0x0808080861726762ull;
// Version 3 formats whose high 32 bits are zero are plain ids rather than channel layouts; these
// five also choose the block geometry in the level loop.
constexpr uint64_t kV3PVRTC2RGB = 0, kV3PVRTC2RGBA = 1, kV3PVRTC4RGB = 2, kV3PVRTC4RGBA = 3, kV3ETC1 = 6;

// Keys are the whole 64-bit pixel-format field at offset 8; a value missing here makes decodePVRv3
// fail.
const std::map<uint64_t, PF> kV3Formats = {
    {kV3BGRA8888, PF::BGRA8888},           {0x0808080861626772ull, PF::RGBA8888},
    {0x0404040461626772ull, PF::RGBA4444}, {0x0105050561626772ull, PF::RGB5A1},
    {0x0005060500626772ull, PF::RGB565},   {0x0008080800626772ull, PF::RGB888},
    {0x0000000800000061ull, PF::A8},       {0x000000080000006Cull, PF::I8},
    {0x000008080000616Cull, PF::AI88},     {kV3PVRTC2RGB, PF::PVRTC2},
    {kV3PVRTC2RGBA, PF::PVRTC2A},          {kV3PVRTC4RGB, PF::PVRTC4},
    {kV3PVRTC4RGBA, PF::PVRTC4A},          {kV3ETC1, PF::ETC},
};

// Reads little-endian whatever the host byte order, so header fields parse the same on every
// platform.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t le64(const unsigned char* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Zero is excluded by the first test; 8 & 7 is 0, so 8 passes, while 12 & 11 is 8, so 12 fails.
bool isPowerOfTwo(uint32_t v) {
    return v && !(v & (v - 1));
}

// Fails when Texture2D's info map has no entry for the format, and the caller then rejects the
// file.
bool bitsPerPixel(PF format, int* bpp) {
    const auto& map = Texture2D::getPixelFormatInfoMap();
    auto it = map.find(format);
    if (it == map.end()) return false;
    *bpp = it->second.bitsPerPixel;
    return true;
}

}  // namespace

// The substitutes match the CPU decoders below: decoded PVRTC is written as 4 bytes per pixel
// (RGBA8888) and decoded ETC1 as 3 bytes per pixel (RGB888).
Texture2D::PixelFormat resolveDevicePixelFormat(Texture2D::PixelFormat format) {
    Configuration* configuration = Configuration::getInstance();
    switch (format) {
        case PF::PVRTC4:
        case PF::PVRTC4A:
        case PF::PVRTC2:
        case PF::PVRTC2A:
            return configuration->supportsPVRTC() ? format : PF::RGBA8888;
        case PF::ETC:
            return configuration->supportsETC() ? format : PF::RGB888;
        default:
            return format;
    }
}

// The two versions are told apart by their magic; clearPixels drops anything a failed version 2
// attempt set, so version 3 starts from an empty image.
bool Image::decodePVR(const unsigned char* data, ssize_t dataLen) {
    if (decodePVRv2(data, dataLen)) return true;
    clearPixels();
    return decodePVRv3(data, dataLen);
}

bool Image::decodePVRv2(const unsigned char* data, ssize_t dataLen) {
    if (dataLen < kPVRHeaderSize || std::memcmp(data + 44, "PVR!", 4) != 0) return false;
    // The version 2 header holds no premultiplication flag, so the process-wide setting applies.
    _hasPremultipliedAlpha = sPVRHavePremultipliedAlpha;
    Configuration* configuration = Configuration::getInstance();
    const uint32_t height = le32(data + 4), width = le32(data + 8);
    const uint32_t code = le32(data + 16) & 0xFF, dataLength = le32(data + 20);
    if (!configuration->supportsNPOT() && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) return false;
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
    auto known = kV2Formats.find(code);
    if (known == kV2Formats.end()) return false;
    const PF format = resolveDevicePixelFormat(known->second);
    int bpp = 0;
    if (!bitsPerPixel(format, &bpp)) return false;
    // The first check ensures dataLen is at least 52, so this subtraction cannot go negative.
    const uint64_t available = static_cast<uint64_t>(dataLen - kPVRHeaderSize);
    // The header may not promise more level data than the file holds.
    if (dataLength > available) return false;

    _renderFormat = format;
    _numberOfMipmaps = 0;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _dataLen = static_cast<ssize_t>(available);
    // A zero length still gets a one-byte buffer. Everything after the header is copied, and the
    // levels below point into this copy.
    _data = static_cast<unsigned char*>(std::malloc(available ? available : 1));
    if (!_data) return false;
    std::memcpy(_data, data + kPVRHeaderSize, available);

    const bool pvrtc = code == 0x18 || code == 0x19;
    const bool decodePVRTC = pvrtc && !configuration->supportsPVRTC();
    const bool twoBit = code == 0x18;
    uint64_t offset = 0;
    uint32_t w = width, h = height;
    // Reads levels until the header's dataLength is used up, halving each side per level with a
    // floor of 1.
    while (offset < dataLength) {
        if (_numberOfMipmaps == kMaxMipmaps) return false;
        if (code == 0x1A && !configuration->supportsBGRA8888()) return false;
        uint64_t blockSize = 1, across = w, down = h;
        if (pvrtc) {
            // When decoding on the CPU the format was resolved to RGBA8888, so bpp is 32; it is
            // reset to the compressed rate so the encoded level is sized correctly.
            if (decodePVRTC) bpp = twoBit ? 2 : 4;
            // Example: a 64x64 4-bit level has 16x16 blocks of 8 bytes, 2048 bytes; the 2-bit form
            // has 8x16 blocks, 1024 bytes; a 4x4 4-bit level is raised to 2x2 blocks, 32 bytes.
            blockSize = twoBit ? 32 : 16;
            across = w / (twoBit ? 8 : 4);
            down = h / 4;
        }
        // For uncompressed data the floor only affects the estimate: a 1x1 RGBA8888 level
        // estimates 2x2x4 = 16 bytes, but the check below needs just 4.
        if (across < 2) across = 2;
        if (down < 2) down = 2;
        const uint64_t remaining = dataLength - offset;
        const uint64_t fullSize = across * down * (blockSize * bpp / 8);
        // The size is clamped to what is left, so the last compressed level may be shorter than
        // its estimate.
        const uint64_t levelSize = fullSize < remaining ? fullSize : remaining;
        if (decodePVRTC) {
            // The decoder reads the whole level and needs a power-of-two size.
            if (fullSize > remaining || !isPowerOfTwo(w) || !isPowerOfTwo(h)) return false;
            // Each decoded level owns its own new[] buffer; _unpack tells the end of the function
            // to replace _data with level 0.
            _unpack = true;
            const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
            auto* level = new (std::nothrow) unsigned char[bytes];
            if (!level) return false;
            _mipmaps[_numberOfMipmaps] = {level, static_cast<int>(bytes)};
            ++_numberOfMipmaps;
            decompressPVRTC(_data + offset, static_cast<int>(w), static_cast<int>(h), level, twoBit);
        } else {
            // GL reads width x height pixels of an uncompressed level: they must all be there.
            if (!pvrtc && static_cast<uint64_t>(w) * h * bpp / 8 > levelSize) return false;
            // Passed-through levels point into _data without a copy, so they stay valid only while
            // _data is kept.
            _mipmaps[_numberOfMipmaps] = {_data + offset, static_cast<int>(levelSize)};
            ++_numberOfMipmaps;
        }
        offset += levelSize;
        w = w / 2 ? w / 2 : 1;
        h = h / 2 ? h / 2 : 1;
    }
    // A header dataLength of zero yields no levels, and the file is rejected.
    if (_numberOfMipmaps == 0) return false;
    // The compressed copy is no longer needed; _data and mipmap 0 now share the decoded buffer of
    // the first level.
    if (_unpack) {
        std::free(_data);
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    }
    return true;
}

bool Image::decodePVRv3(const unsigned char* data, ssize_t dataLen) {
    // The version 3 magic is at the start of the file, so a version 2 file fails here.
    if (dataLen < kPVRHeaderSize || std::memcmp(data, "PVR\x03", 4) != 0) return false;
    Configuration* configuration = Configuration::getInstance();
    const uint32_t flags = le32(data + 4);
    const uint64_t pixelFormat = le64(data + 8);
    const uint32_t height = le32(data + 24), width = le32(data + 28);
    const uint32_t mipmapCount = le32(data + 44), metadataLength = le32(data + 48);

    // A zero high half means an enumerated compressed id, checked against the cases below; any
    // other value is looked up as an uncompressed layout.
    if ((pixelFormat >> 32) == 0) {
        switch (pixelFormat) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 6:
                break;
            case 7:
            case 9:
            case 11:
                if (!configuration->supportsS3TC()) return false;
                break;
            default:
                return false;
        }
    } else if (pixelFormat == kV3BGRA8888) {
        if (!configuration->supportsBGRA8888()) return false;
    }
    auto known = kV3Formats.find(pixelFormat);
    if (known == kV3Formats.end()) return false;
    const PF format = resolveDevicePixelFormat(known->second);
    int bpp = 0;
    if (!bitsPerPixel(format, &bpp)) return false;
    // Flag bit 1 sets premultiplied alpha; when it is clear, the previous value is kept.
    if (flags & 2) _hasPremultipliedAlpha = true;
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
    // The header's level count must be 1 to 16 to fit _mipmaps.
    if (mipmapCount == 0 || mipmapCount > static_cast<uint32_t>(kMaxMipmaps)) return false;
    const uint64_t afterHeader = static_cast<uint64_t>(dataLen - kPVRHeaderSize);
    if (metadataLength > afterHeader) return false;

    _renderFormat = format;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    // The metadata block is skipped; level data starts after it.
    const uint64_t available = afterHeader - metadataLength;
    _dataLen = static_cast<ssize_t>(available);
    _data = static_cast<unsigned char*>(std::malloc(available ? available : 1));
    if (!_data) return false;
    std::memcpy(_data, data + kPVRHeaderSize + metadataLength, available);

    const bool pvrtc2 = pixelFormat == kV3PVRTC2RGB || pixelFormat == kV3PVRTC2RGBA;
    const bool pvrtc4 = pixelFormat == kV3PVRTC4RGB || pixelFormat == kV3PVRTC4RGBA;
    const bool etc = pixelFormat == kV3ETC1;
    const bool decodePVRTC = (pvrtc2 || pvrtc4) && !configuration->supportsPVRTC();
    const bool decodeETC = etc && !configuration->supportsETC();
    const bool compressed = pvrtc2 || pvrtc4 || etc;
    uint64_t offset = 0;
    uint32_t w = width, h = height;
    // Reads exactly mipmapCount levels, halving each side per level with a floor of 1.
    for (uint32_t i = 0; i < mipmapCount; ++i) {
        uint64_t blockSize = 1, across = w, down = h;
        if (pvrtc2) {
            if (decodePVRTC) bpp = 2;
            blockSize = 32;
            across = w / 8;
            down = h / 4;
        } else if (pvrtc4 || etc) {
            // A decoded ETC1 resolves to RGB888 (24 bpp), so bpp is reset to 4; ETC1 and 4-bit
            // PVRTC share 4x4 blocks of 8 bytes, so a 64x64 level is 16x16x8 = 2048 bytes.
            if (decodePVRTC || decodeETC) bpp = 4;
            blockSize = 16;
            across = w / 4;
            down = h / 4;
        }
        if (across < 2) across = 2;
        if (down < 2) down = 2;
        const uint64_t remaining = available - offset;
        const uint64_t fullSize = across * down * (blockSize * bpp / 8);
        const uint64_t levelSize = fullSize < remaining ? fullSize : remaining;
        if (decodePVRTC || decodeETC) {
            _unpack = true;
            // The encoded level must be fully present before decoding; for ETC1 its size comes
            // from etc1EncodedSize instead of the block estimate.
            const uint64_t needed = decodeETC ? etc1EncodedSize(w, h) : fullSize;
            if (needed > remaining) return false;
            if (decodePVRTC && (!isPowerOfTwo(w) || !isPowerOfTwo(h))) return false;
            // Output is 3 bytes per pixel for ETC1 and 4 for PVRTC, matching the substitutes
            // chosen by resolveDevicePixelFormat.
            const uint64_t bytes = static_cast<uint64_t>(w) * h * (decodeETC ? 3 : 4);
            auto* level = new (std::nothrow) unsigned char[bytes];
            if (!level) return false;
            _mipmaps[_numberOfMipmaps] = {level, static_cast<int>(bytes)};
            ++_numberOfMipmaps;
            if (decodeETC) {
                // Pixel size 3 and row stride w*3 write tightly packed RGB888; a nonzero return is
                // a decode failure.
                if (decodeETC1Image(_data + offset, level, w, h, 3, w * 3) != 0) return false;
            } else {
                decompressPVRTC(_data + offset, static_cast<int>(w), static_cast<int>(h), level, pvrtc2);
            }
        } else {
            // Zero means the data ran out before mipmapCount levels were read.
            if (levelSize == 0) return false;
            // Compressed levels may be short, but an uncompressed level must hold all w x h pixels
            // that GL will read.
            if (!compressed && static_cast<uint64_t>(w) * h * bpp / 8 > levelSize) return false;
            _mipmaps[_numberOfMipmaps] = {_data + offset, static_cast<int>(levelSize)};
            ++_numberOfMipmaps;
        }
        offset += levelSize;
        w = w / 2 ? w / 2 : 1;
        h = h / 2 ? h / 2 : 1;
    }
    if (_unpack) {
        std::free(_data);
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].len;
    }
    return true;
}

}  // namespace ge
