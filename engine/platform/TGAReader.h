#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {

// Status of a TGA read.
enum TGAStatus : int32_t {
    TGA_OK = 0,
    TGA_ERROR_READING_FILE = 2,     // the pixel data is short
    TGA_ERROR_INDEXED_COLOR = 3,    // colour-mapped image (type 1)
    TGA_ERROR_MEMORY = 4,           // header too short, unsupported size or out of memory
    TGA_ERROR_COMPRESSED_FILE = 5,  // any type other than 1, 2, 3 and 10
};

// A decoded TGA (true colour or grey, plain or run-length). Allocated by
// readTGABuffer with malloc; the caller frees the record and, unless it adopts
// them, the pixels.
struct TGAImageRecord {
    int32_t status;
    uint8_t type;
    uint8_t pixelDepth;  // bits
    uint16_t width;
    uint16_t height;
    uint8_t* imageData;  // width x height x pixelDepth / 8 bytes, bottom row first
    int32_t flipped;
};

// Null only for a null buffer; otherwise a record whose status tells the outcome.
TGAImageRecord* readTGABuffer(const uint8_t* buffer, size_t length);
void freeTGARecord(TGAImageRecord* record);

bool readTGAHeader(const uint8_t* buffer, size_t length, TGAImageRecord* record);
bool readTGAPixels(const uint8_t* buffer, size_t length, TGAImageRecord* record);
void flipTGARows(TGAImageRecord* record);

}  // namespace ge
