/*
 * Builds image files in memory for the image tests: through libpng, libjpeg, libtiff, libwebp and
 * zlib for real formats, and by writing header fields at fixed byte offsets for PKM, DDS, KTX, PVR
 * and TGA containers. put32 and put64 write little-endian values at a given offset and grow the
 * buffer, so each container builder can lay out its header and then append level or pixel data.
 * Sizes and counts are passed separately from the data, so a header can declare more or less than
 * the bytes that follow.
 */
#pragma once

// Image files made by the libraries themselves (libpng, libjpeg, libtiff, libwebp,
// zlib) or byte by byte for the containers, so that each test sees exactly the
// file it describes.
// clang-format off
// libjpeg's headers need size_t and FILE declared before them.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ge::test {

using Bytes = std::vector<unsigned char>;

inline void put32(Bytes& b, size_t at, uint32_t v) {
    // Grows the buffer when needed, so writing at the current size appends 4 bytes.
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void put64(Bytes& b, size_t at, uint64_t v) {
    put32(b, at, static_cast<uint32_t>(v));
    // Low word first, making the 8 bytes little-endian.
    put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}

struct PngSpec {
    // By default one 8-bit RGBA pixel.
    int width = 1, height = 1, colourType = PNG_COLOR_TYPE_RGB_ALPHA, bitDepth = 8;
    std::vector<png_color> palette;
    std::vector<png_byte> transparency;  // tRNS alpha per palette entry
    Bytes pixels;                        // packed rows as libpng expects them
};

inline Bytes makePng(const PngSpec& desc) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error during writing, and an empty result is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            // The write callback appends every chunk libpng emits to out.
            auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, desc.width, desc.height, desc.bitDepth, desc.colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS are written only when given.
    if (!desc.palette.empty()) png_set_PLTE(png, info, desc.palette.data(), static_cast<int>(desc.palette.size()));
    if (!desc.transparency.empty())
        png_set_tRNS(png, info, desc.transparency.data(), static_cast<int>(desc.transparency.size()), nullptr);
    png_write_info(png, info);
    // Row length is derived from the pixel bytes, so pixels must hold exactly height rows.
    const size_t rowBytes = desc.pixels.size() / desc.height;
    for (int y = 0; y < desc.height; ++y) png_write_row(png, const_cast<png_bytep>(desc.pixels.data() + y * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline Bytes makeRgbaPng(int width, int height, const Bytes& rgba) {
    PngSpec desc;
    desc.width = width;
    desc.height = height;
    desc.pixels = rgba;
    return makePng(desc);
}

inline Bytes makeJpeg(int width, int height, int components, const Bytes& pixels) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size when compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    // The colour space is set before jpeg_set_defaults, which reads it to choose its defaults.
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 100 keeps decoded pixels close to the input.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are packed with no padding: width * components bytes each.
        JSAMPROW row = const_cast<unsigned char*>(pixels.data()) + info.next_scanline * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    // The memory buffer belongs to the caller once compression is done.
    std::free(buffer);
    return out;
}

// An RGBA TIFF with unassociated (straight) alpha, written through a file.
inline Bytes makeTiff(const std::filesystem::path& path, int width, int height, const Bytes& rgba) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // If the file cannot be opened an empty result is returned.
    if (!tiff) return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    // One extra sample per pixel, marked as unassociated alpha.
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, const_cast<unsigned char*>(rgba.data()) + y * width * 4, y, 0);
    TIFFClose(tiff);
    // Reads the finished file back byte by byte; the file stays at path.
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return out;
}

inline Bytes makeLosslessWebp(int width, int height, const Bytes& rgba) {
    uint8_t* output = nullptr;
    // Rows are width * 4 bytes apart; a failed encode returns size 0 and so an empty result.
    size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &output);
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

// Deflated with a zlib header, or with a gzip header when asked.
inline Bytes deflated(const Bytes& in, bool gzip) {
    z_stream stream{};
    // Window bits 31 is 15 plus 16, which asks zlib for a gzip wrapper instead of a zlib one.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY);
    // Sized from deflateBound plus room for the wrapper, so one Z_FINISH call finishes the stream;
    // the buffer is then trimmed to total_out.
    Bytes out(deflateBound(&stream, in.size()) + 32);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline Bytes gzipOf(const Bytes& in) { return deflated(in, true); }

// A plain GEZ container: "GEZ!", compression 0, version 2, the inflated length
// (big-endian) at 12, then a zlib stream.
inline Bytes gezOf(const Bytes& in) {
    uLongf size = compressBound(in.size());
    Bytes z(size);
    // compress updates size to the real compressed length, which trims the copy below.
    compress(z.data(), &size, in.data(), in.size());
    Bytes out = {'G', 'E', 'Z', '!', 0, 0, 0, 2, 0, 0, 0, 0};
    uint32_t n = static_cast<uint32_t>(in.size());
    // The length is big-endian: 300 bytes become 00 00 01 2C.
    out.push_back(n >> 24);
    out.push_back(n >> 16);
    out.push_back(n >> 8);
    out.push_back(n);
    out.insert(out.end(), z.begin(), z.begin() + size);
    return out;
}

inline Bytes makePkm(uint16_t encodedW, uint16_t encodedH, uint16_t w, uint16_t h, const Bytes& blocks,
                     uint16_t format = 0) {
    // The same layout the ETC1 header test builds: the magic, then five 16-bit fields high byte
    // first.
    Bytes out = {'P', 'K', 'M', ' ', '1', '0'};
    for (uint16_t v : {format, encodedW, encodedH, w, h}) {
        out.push_back(v >> 8);
        out.push_back(v & 0xFF);
    }
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

inline Bytes makeDds(uint32_t width, uint32_t height, uint32_t levels, const char* fourCC, const Bytes& data) {
    // A 128-byte header, all zero apart from the fields set below, little-endian.
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    put32(out, 12, height);
    put32(out, 16, width);
    put32(out, 28, levels);
    // The four-character code sits at offset 84.
    std::memcpy(out.data() + 84, fourCC, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// KTX with the given levels, each preceded by its size field.
inline Bytes makeKtx(uint32_t internalFormat, uint32_t width, uint32_t height, const std::vector<Bytes>& levels,
                     uint32_t declaredLevels, uint32_t keyValueLength = 0) {
    // The 12-byte KTX identifier.
    static const unsigned char id[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    Bytes out(id, id + 12);
    out.resize(64, 0);
    // The endianness field, written little-endian.
    put32(out, 12, 0x04030201);
    put32(out, 28, internalFormat);
    put32(out, 36, width);
    put32(out, 40, height);
    // The declared level count is set apart from levels.size(), so the two can differ.
    put32(out, 56, declaredLevels);
    put32(out, 60, keyValueLength);
    // The key/value area is filled with zeros of the given length.
    out.resize(64 + keyValueLength, 0);
    for (const Bytes& level : levels) {
        // Each level is preceded by its 4-byte size, appended at the current end.
        put32(out, out.size(), static_cast<uint32_t>(level.size()));
        out.insert(out.end(), level.begin(), level.end());
    }
    return out;
}

inline Bytes makePvr2(uint32_t width, uint32_t height, uint32_t code, const Bytes& data,
                      uint32_t declaredLength = UINT32_MAX) {
    Bytes out(52, 0);
    // The first field holds the header length, 52.
    put32(out, 0, 52);
    put32(out, 4, height);
    put32(out, 8, width);
    put32(out, 16, code);
    // The data length defaults to the real size of data unless one is given.
    put32(out, 20, declaredLength == UINT32_MAX ? static_cast<uint32_t>(data.size()) : declaredLength);
    std::memcpy(out.data() + 44, "PVR!", 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes makePvr3(uint32_t width, uint32_t height, uint64_t format, uint32_t mipmaps, const Bytes& data,
                      uint32_t flags = 0, const Bytes& metadata = {}) {
    Bytes out(52, 0);
    // The first four bytes are 'P', 'V', 'R' and 3.
    out[0] = 'P', out[1] = 'V', out[2] = 'R', out[3] = 3;
    put32(out, 4, flags);
    // The 64-bit pixel format at offset 8, low word first.
    put64(out, 8, format);
    put32(out, 24, height);
    put32(out, 28, width);
    // Three fields at 32, 36 and 40 are set to 1.
    put32(out, 32, 1);
    put32(out, 36, 1);
    put32(out, 40, 1);
    put32(out, 44, mipmaps);
    put32(out, 48, static_cast<uint32_t>(metadata.size()));
    // Metadata comes right after the 52-byte header, with its length at 48, and the pixel data
    // follows it.
    out.insert(out.end(), metadata.begin(), metadata.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes makeTga(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, bool topFirst, const Bytes& data,
                     uint8_t idLength = 0) {
    // An 18-byte header with no colour map.
    Bytes out(18, 0);
    out[0] = idLength;
    out[2] = type;
    // Width and height are little-endian 16-bit values.
    out[12] = width & 0xFF, out[13] = width >> 8;
    out[14] = height & 0xFF, out[15] = height >> 8;
    out[16] = depth;
    // Bit 0x20 of the descriptor marks rows stored top first.
    out[17] = topFirst ? 0x20 : 0;
    // idLength filler bytes of 'x' come before the pixel data.
    out.insert(out.end(), idLength, 'x');
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace ge::test
