#pragma once

#include "support/TestEnvironment.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ge::test {

// A WAV file as a test wants it: any channel count and sample size, RIFF
// (little-endian) or RIFX (big-endian), any format tag (1 is integer PCM).
struct WavSpec {
    int channels = 1;
    int bits = 16;
    int rate = 8000;
    int frames = 800;
    bool bigEndian = false;
    int formatTag = 1;
};

// The sample bytes a WavSpec's file holds: a ramp, so that every byte differs from its neighbours.
inline std::vector<uint8_t> wavSampleBytes(const WavSpec& desc) {
    std::vector<uint8_t> bytes(static_cast<size_t>(desc.frames) * desc.channels * (desc.bits / 8));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

inline std::filesystem::path writeWav(const std::filesystem::path& path, const WavSpec& desc) {
    std::vector<uint8_t> data = wavSampleBytes(desc);
    std::string out;
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            int shift = desc.bigEndian ? (size - 1 - i) * 8 : i * 8;
            out.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    };
    int blockAlign = desc.channels * desc.bits / 8;
    out += desc.bigEndian ? "RIFX" : "RIFF";
    put(static_cast<uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(desc.formatTag, 2);
    put(desc.channels, 2);
    put(desc.rate, 4);
    put(desc.rate * blockAlign, 4);
    put(blockAlign, 2);
    put(desc.bits, 2);
    out += "data";
    put(static_cast<uint32_t>(data.size()), 4);
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

// A mono 16-bit file of the given length, for music.
inline std::filesystem::path writeMusicWav(const std::filesystem::path& path, double seconds, int rate = 8000) {
    WavSpec desc;
    desc.rate = rate;
    desc.frames = static_cast<int>(seconds * rate);
    writeWav(path, desc);
    return path;
}

inline std::filesystem::path audioFixture(const std::string& name) {
    return sourceDir() / "tests" / "audio" / "fixtures" / name;
}

}  // namespace ge::test
