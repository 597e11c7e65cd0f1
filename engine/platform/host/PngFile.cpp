/*
 * Encodes a top-down RGBA buffer with libpng as an 8-bit, non-interlaced RGBA PNG, writing one row
 * per call and returning false after one log line on any failure.
 */
#include "platform/host/PngFile.h"

#include "foundation/Log.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ge::host {

bool writePngFile(const std::string& path, const uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) {
        ge::log("host png: cannot save %s: no picture", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        ge::log("host png: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // png_destroy_write_struct accepts a null struct, so this one call covers both allocation
        // failures.
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        ge::log("host png: cannot save %s: out of memory", path.c_str());
        return false;
    }
    // libpng reports errors by jumping back here; the half-written file is closed and deleted.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        ge::log("host png: cannot save %s: write failed", path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        // Rows are width * 4 bytes apart, computed in size_t so a large picture cannot overflow
        // int.
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(row) * width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // fclose flushes buffered bytes, so it can still fail (a full disk, for example), and the
    // broken file is then removed.
    if (std::fclose(file) != 0) {
        std::remove(path.c_str());
        ge::log("host png: cannot save %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace ge::host
