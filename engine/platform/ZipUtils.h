#pragma once

#include <sys/types.h>

#include <cstdint>

namespace ge {

// Output buffers of these codecs come from the C allocator and belong to the
// caller, who releases them with free().

// The output size assumed when the caller has no better estimate.
constexpr ssize_t kInflateDefaultHint = 256 * 1024;
// No stream inflates beyond this; larger outputs are refused rather than
// letting a hostile file exhaust memory.
constexpr ssize_t kMaxInflatedSize = 256 * 1024 * 1024;

// Inflates a zlib or gzip stream (told apart by its header). The output length,
// or 0 with *out null when the stream is corrupt, truncated or too large, or the
// arguments are out of range.
ssize_t inflateMemoryWithHint(const unsigned char* in, ssize_t inLength, unsigned char** out, ssize_t outLengthHint);
ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);
// The worker: returns a zlib status (Z_OK on success); the output length through outLength.
int inflateMemoryWithHintCore(const unsigned char* in, ssize_t inLength, unsigned char** out, ssize_t* outLength,
                              ssize_t outLengthHint);

// At least 16 bytes starting "GEZ!" (plain) or "GEZp" (enciphered).
bool isGEZBuffer(const unsigned char* buffer, ssize_t length);
// At least 2 bytes starting 1F 8B.
bool isGZipBuffer(const unsigned char* buffer, ssize_t length);

// Unpacks a GEZ container (16-byte header, then a zlib stream). The output
// length, or -1 on failure with *out null (left as it was when the header is
// refused). Enciphered containers are read only after setGEZKey; the caller's
// buffer is never modified.
int inflateGEZBuffer(const unsigned char* buffer, ssize_t length, unsigned char** out);

// The 128-bit key of enciphered GEZ containers, as four 32-bit words.
void setGEZKey(std::uint32_t k0, std::uint32_t k1, std::uint32_t k2, std::uint32_t k3);

}  // namespace ge
