/*
 * Decodes plain and run-length TGA images from a memory buffer. readTGABuffer runs the steps in
 * order. readTGAHeader fills in type, size, depth and orientation, and then type and depth are
 * checked. Next it checks that the buffer can hold the pixels before memory is taken for them.
 * readTGAPixels copies or expands the pixels, swapping the first and third bytes of each 3- or
 * 4-byte pixel. Last, flipTGARows turns top-first images over. Each failure sets a status and
 * returns the record, with any pixels already allocated, for freeTGARecord to release.
 */
#include "platform/TGAReader.h"

#include <cstdlib>
#include <cstring>

namespace ge {

namespace {

// Fixed header length; its multi-byte fields are little-endian.
constexpr size_t kHeaderSize = 18;

// Where the pixels start: after the header, the ID field and any colour map
// (true-colour files may carry one they do not use).
size_t pixelOffset(const uint8_t* buffer) {
    size_t idLength = buffer[0];
    // The colour-map length counts only when the map-type byte is non-zero. Each entry takes the
    // map's bit width rounded up to whole bytes, so 256 entries of 24 bits add 768 bytes.
    size_t mapLength = buffer[1] ? static_cast<size_t>(buffer[5] | (buffer[6] << 8)) : 0;
    size_t mapEntryBytes = (buffer[7] + 7u) / 8u;
    return kHeaderSize + idLength + mapLength * mapEntryBytes;
}

void swapRedBlue(uint8_t* pixel) {
    uint8_t t = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = t;
}

}  // namespace

bool readTGAHeader(const uint8_t* buffer, size_t length, TGAImageRecord* record) {
    // A buffer shorter than the header gets the same status as an unsupported size.
    if (length < kHeaderSize) {
        record->status = TGA_ERROR_MEMORY;
        return false;
    }
    record->type = buffer[2];
    record->width = static_cast<uint16_t>(buffer[12] | (buffer[13] << 8));
    record->height = static_cast<uint16_t>(buffer[14] | (buffer[15] << 8));
    record->pixelDepth = buffer[16];
    // Bit 5 of the descriptor byte marks rows stored top first.
    record->flipped = (buffer[17] & 0x20) ? 1 : 0;
    return true;
}

bool readTGAPixels(const uint8_t* buffer, size_t length, TGAImageRecord* record) {
    const size_t bytesPerPixel = record->pixelDepth / 8u;
    const size_t pixelCount = static_cast<size_t>(record->width) * record->height;
    const size_t offset = pixelOffset(buffer);
    uint8_t* out = record->imageData;
    // Types 2 (true colour) and 3 (grey) are plain. Any other type is read as run-length;
    // readTGABuffer lets only type 10 get this far.
    if (record->type == 2 || record->type == 3) {
        const size_t total = pixelCount * bytesPerPixel;
        // offset > length is tested first, so length - offset cannot wrap.
        if (offset > length || length - offset < total) {
            record->status = TGA_ERROR_READING_FILE;
            return false;
        }
        std::memcpy(out, buffer + offset, total);
        // Grey pixels of one or two bytes are left alone; for 24 and 32 bits the stored B, G, R
        // order becomes R, G, B.
        if (bytesPerPixel >= 3)
            for (size_t i = 0; i < pixelCount; ++i) swapRedBlue(out + i * bytesPerPixel);
        return true;
    }
    // Run-length: a count byte, then one pixel repeated (top bit set) or raw pixels.
    size_t position = offset, written = 0;
    while (written < pixelCount) {
        if (position >= length) break;
        uint8_t count = buffer[position++];
        // The low seven bits hold the run length minus one: a count byte of 0x83 is a repeated run
        // of 4 pixels, 0x05 a raw run of 6.
        size_t run = (count & 0x7Fu) + 1u;
        bool repeated = count & 0x80;
        // A run that would pass the last pixel is cut to what remains, so output never runs past
        // pixelCount pixels.
        if (run > pixelCount - written) run = pixelCount - written;
        if (repeated) {
            if (length - position < bytesPerPixel) break;
            // Four bytes hold the largest pixel readTGABuffer admits (32 bits).
            uint8_t pixel[4];
            std::memcpy(pixel, buffer + position, bytesPerPixel);
            position += bytesPerPixel;
            if (bytesPerPixel >= 3) swapRedBlue(pixel);
            for (size_t i = 0; i < run; ++i, ++written)
                std::memcpy(out + written * bytesPerPixel, pixel, bytesPerPixel);
        } else {
            // Dividing avoids overflow: with 10 bytes left and 3-byte pixels only 3 raw pixels
            // fit, so a run of 4 stops the decode.
            if ((length - position) / bytesPerPixel < run) break;
            for (size_t i = 0; i < run; ++i, ++written) {
                uint8_t* pixel = out + written * bytesPerPixel;
                std::memcpy(pixel, buffer + position, bytesPerPixel);
                position += bytesPerPixel;
                if (bytesPerPixel >= 3) swapRedBlue(pixel);
            }
        }
    }
    // Each early break on short input leaves written below pixelCount and ends here.
    if (written < pixelCount) {
        record->status = TGA_ERROR_READING_FILE;
        return false;
    }
    return true;
}

void flipTGARows(TGAImageRecord* record) {
    const size_t rowBytes = static_cast<size_t>(record->width) * (record->pixelDepth / 8u);
    // Asks for one byte when a row has none, so malloc is never asked for zero.
    uint8_t* row = static_cast<uint8_t*>(std::malloc(rowBytes ? rowBytes : 1));
    if (!row) {
        record->status = TGA_ERROR_MEMORY;
        return;
    }
    // Rows i and height - 1 - i trade places through the scratch row; with an odd height the
    // middle row stays put.
    for (size_t i = 0; i < record->height / 2u; ++i) {
        uint8_t* top = record->imageData + i * rowBytes;
        uint8_t* bottom = record->imageData + (record->height - 1u - i) * rowBytes;
        std::memcpy(row, top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, row, rowBytes);
    }
    std::free(row);
    // Cleared once the rows are bottom first, as they are in files stored that way.
    record->flipped = 0;
}

TGAImageRecord* readTGABuffer(const uint8_t* buffer, size_t length) {
    if (!buffer) return nullptr;
    // The record starts zeroed, so imageData is null and freeTGARecord can release the record from
    // any exit.
    auto* record = static_cast<TGAImageRecord*>(std::calloc(1, sizeof(TGAImageRecord)));
    if (!record) return nullptr;
    if (!readTGAHeader(buffer, length, record)) return record;
    if (record->type == 1) {
        record->status = TGA_ERROR_INDEXED_COLOR;
        return record;
    }
    if (record->type != 2 && record->type != 3 && record->type != 10) {
        record->status = TGA_ERROR_COMPRESSED_FILE;
        return record;
    }
    // Only whole-byte depths up to 32 bits are read; a zero size has no pixels to hold.
    const unsigned depth = record->pixelDepth;
    if (depth == 0 || depth > 32 || depth % 8 != 0 || record->width == 0 || record->height == 0) {
        record->status = TGA_ERROR_MEMORY;
        return record;
    }
    // The file must be able to hold the pixels before any memory is taken for them:
    // all of them when plain, one pixel per count byte and 128 pixels per run when run-length.
    const size_t total = static_cast<size_t>(record->width) * record->height * (depth / 8u);
    const size_t pixelCount = static_cast<size_t>(record->width) * record->height;
    const size_t offset = pixelOffset(buffer);
    const size_t available = offset < length ? length - offset : 0;
    // A run-length packet is a count byte plus at least one pixel and gives at most 128 pixels;
    // the +1 allows for a trailing partial packet. With 32-bit pixels and 1000 bytes left: (1000 /
    // 5 + 1) x 128 = 25,728 pixels at most, against 250 for a plain file.
    const size_t maxPixels = record->type == 10 ? (available / (1 + depth / 8u) + 1) * 128 : available / (depth / 8u);
    if (pixelCount > maxPixels) {
        record->status = TGA_ERROR_READING_FILE;
        return record;
    }
    record->imageData = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!record->imageData) {
        record->status = TGA_ERROR_MEMORY;
        return record;
    }
    // On failure readTGAPixels has already set its own status.
    if (!readTGAPixels(buffer, length, record)) return record;
    record->status = TGA_OK;
    // The flip runs after TGA_OK is set, so a failed scratch allocation changes the status to
    // TGA_ERROR_MEMORY and leaves the rows top first.
    if (record->flipped) flipTGARows(record);
    return record;
}

void freeTGARecord(TGAImageRecord* record) {
    if (!record) return;
    std::free(record->imageData);
    std::free(record);
}

}  // namespace ge
