/*
 * Reads sound files into C-allocated PCM blocks for OpenAL. `GSReadAudioFile` picks a reader by
 * extension. `GSReadPcmFile` copies stored samples when their layout already matches OpenAL's.
 * `GSReadConvertedFile` decodes anything else to 16-bit samples. Either reader returns null after
 * logging when a check fails, and it writes the outputs only on success.
 */
#include "audio/ios/GSAudioData.h"

#include "foundation/Log.h"
#include "platform/host/AudioDecoder.h"
#include "platform/host/AudioFile.h"
#include "platform/host/OpenAL.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace ge {

namespace {

// Examples: "Sound.WAV" gives "wav"; "dir.v1/file" gives "" because the last dot lies before the
// last slash.
std::string extensionOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

void* GSReadAudioFile(const std::string& path, int* outSize, int* outFormat, int* outRate) {
    std::string ext = extensionOf(path);
    if (!ext.empty() && ext != "wav") return GSReadConvertedFile(path, outSize, outFormat, outRate);
    return GSReadPcmFile(path, outSize, outFormat, outRate);
}

void* GSReadPcmFile(const std::string& path, int* outSize, int* outFormat, int* outRate) {
    host::AudioFile file;
    if (!file.open(path)) return nullptr;
    const host::AudioDataFormat& format = file.dataFormat();
    // OpenAL takes 8-bit samples unsigned and 16-bit samples signed, in the machine's order.
    bool usable = format.linearPcm && !format.bigEndian && format.channels >= 1 && format.channels <= 2 &&
                  ((format.bitsPerChannel == 8 && !format.signedSamples) ||
                   (format.bitsPerChannel == 16 && format.signedSamples));
    if (!usable) {
        log("audio: cannot load %s as stored: not little-endian 8- or 16-bit PCM with one or two channels",
            path.c_str());
        return nullptr;
    }
    int64_t bytes = file.dataByteCount();
    if (bytes > INT_MAX) {
        log("audio: cannot load %s: %lld bytes of samples is too large", path.c_str(), static_cast<long long>(bytes));
        return nullptr;
    }
    // At least one byte is allocated, so an empty file still yields a non-null block.
    void* data = calloc(1, bytes > 0 ? static_cast<size_t>(bytes) : 1);
    if (!data) {
        log("audio: cannot load %s: out of memory", path.c_str());
        return nullptr;
    }
    int64_t read = file.readBytes(data, bytes);
    *outSize = static_cast<int>(read);
    *outFormat = host::OpenAL::kFormatMono8 + (format.channels == 2 ? 2 : 0) + (format.bitsPerChannel == 16 ? 1 : 0);
    *outRate = static_cast<int>(format.sampleRate);
    return data;
}

void* GSReadConvertedFile(const std::string& path, int* outSize, int* outFormat, int* outRate) {
    host::AudioDecoder decoder;
    if (!decoder.open(path)) return nullptr;
    int channels = decoder.channels();
    if (channels > 2) {
        log("audio: cannot load %s: %d channels, at most 2 are taken", path.c_str(), channels);
        return nullptr;
    }
    int64_t frames = decoder.lengthFrames();
    if (frames < 0) {
        log("audio: cannot load %s: length unknown", path.c_str());
        return nullptr;
    }
    const int64_t bytesPerFrame = 2 * channels;
    // Keeps the byte count within `int` for `outSize`: stereo (4 bytes per frame) allows up to
    // `INT_MAX / 4` frames.
    if (frames > INT_MAX / bytesPerFrame) {
        log("audio: cannot load %s: %lld frames is too long", path.c_str(), static_cast<long long>(frames));
        return nullptr;
    }
    size_t bytes = static_cast<size_t>(frames * bytesPerFrame);
    auto* data = static_cast<int16_t*>(calloc(1, bytes > 0 ? bytes : 1));
    if (!data) {
        log("audio: cannot load %s: out of memory", path.c_str());
        return nullptr;
    }
    // Frames that the decoder delivers short of the stated length stay silent.
    int64_t read = 0;
    while (read < frames) {
        // `read * channels` is the `int16_t` offset, since each frame holds one sample per
        // channel.
        int64_t got = decoder.readFrames(data + read * channels, frames - read);
        if (got <= 0) break;
        read += got;
    }
    // A file that stated frames but decoded none is refused; a partial decode is kept with its
    // silent tail.
    if (frames > 0 && read == 0) {
        log("audio: cannot load %s: decoding failed", path.c_str());
        free(data);
        return nullptr;
    }
    *outSize = static_cast<int>(bytes);
    *outFormat = channels == 1 ? host::OpenAL::kFormatMono16 : host::OpenAL::kFormatStereo16;
    *outRate = decoder.sampleRate();
    return data;
}

void GSSetMixerOutputRate(float rate) {
    host::OpenAL::setMixerOutputRate(rate);
}

}  // namespace ge
