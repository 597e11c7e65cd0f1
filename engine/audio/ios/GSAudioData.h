#pragma once

#include <string>

namespace ge {

// Loading sound files into PCM for OpenAL buffers. Each reader returns a block
// from the C allocator that the caller frees, or null; size is in bytes, format
// an OpenAL format (0x1100 mono 8-bit to 0x1103 stereo 16-bit), rate in hertz.

// A file with an extension other than "wav" (any case) is converted; a "wav" file
// or one without an extension is read as stored.
void* GSReadAudioFile(const std::string& path, int* outSize, int* outFormat, int* outRate);

// Reads the samples as stored; only little-endian integer PCM of 8 (unsigned) or
// 16 bits with one or two channels is taken.
void* GSReadPcmFile(const std::string& path, int* outSize, int* outFormat, int* outRate);

// Decodes any readable audio file with one or two channels to 16-bit PCM at the
// file's rate.
void* GSReadConvertedFile(const std::string& path, int* outSize, int* outFormat, int* outRate);

// Asks the output for this mixing rate where the library can be told one.
void GSSetMixerOutputRate(float rate);

}  // namespace ge
