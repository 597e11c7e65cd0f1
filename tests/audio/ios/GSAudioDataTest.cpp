/*
 * Checks GSReadAudioFile, which returns sample data with its format, sample rate and byte size, or
 * null when it refuses a file. Each LoadCase either writes a WAV from a WavSpec into a fresh
 * temporary folder, uses a committed "tone-" MP3 fixture, or names a file that is never written.
 * The cases show the rules: files named .wav in any case, or with no extension, keep their 8- or
 * 16-bit mono or stereo samples unchanged. Big-endian, three-channel, 24-bit and float WAVs are
 * refused. Other extensions are decoded and converted to 16 bits. Format values are compared as
 * plain numbers.
 */
#include "audio/AudioFixtures.h"
#include "audio/ios/GSAudioData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using ge::test::WavSpec;

struct LoadCase {
    const char* name;
    // When wav is empty, a name starting with "tone-" selects a committed fixture, and any other
    // name is left missing.
    std::optional<WavSpec> wav;  // written by the test; otherwise a committed fixture or nothing
    const char* fileName;
    bool loads;
    int format;
    int rate;
    int size;
    // bytesAsStored compares the output with wavSampleBytes and so needs wav to be set.
    bool bytesAsStored;
};

// Failure messages then name the case instead of dumping its fields.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// At 500 frames the expected size is 500 × channels × bits/8. For example, Stereo16 gives 500 × 2
// × 2 = 2000 bytes.
WavSpec wav(int channels, int bits, bool bigEndian = false, int formatTag = 1) {
    WavSpec desc;
    desc.channels = channels;
    desc.bits = bits;
    desc.bigEndian = bigEndian;
    desc.formatTag = formatTag;
    desc.rate = 11025;
    desc.frames = 500;
    return desc;
}

class GSAudioDataTest : public testing::TestWithParam<LoadCase> {};

TEST_P(GSAudioDataTest, LoadsOrRefuses) {
    const LoadCase& c = GetParam();
    auto path = ge::test::makeTempDir("load") / c.fileName;
    if (c.wav) ge::test::writeWav(path, *c.wav);
    if (!c.wav && std::string(c.fileName).find("tone-") == 0) path = ge::test::audioFixture(c.fileName);

    // The -1 starting values show whether an output was left unset.
    int size = -1, format = -1, rate = -1;
    void* data = ge::GSReadAudioFile(path.string(), &size, &format, &rate);
    if (!c.loads) {
        EXPECT_EQ(data, nullptr);
        return;
    }
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(size, c.size);
    if (c.bytesAsStored) {
        auto expected = ge::test::wavSampleBytes(*c.wav);
        ASSERT_EQ(expected.size(), static_cast<size_t>(size));
        EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0);
    }
    // The caller owns the returned buffer and frees it with free.
    free(data);
}

// EightBitConverted doubles 500 one-byte samples to 1000 bytes. The MP3 sizes are 8820 frames
// times 2 bytes per frame for mono and 4 for stereo.
INSTANTIATE_TEST_SUITE_P(
    Files, GSAudioDataTest,
    testing::Values(LoadCase{"Mono8", wav(1, 8), "a.wav", true, 0x1100, 11025, 500, true},
                    LoadCase{"Stereo8", wav(2, 8), "a.wav", true, 0x1102, 11025, 1000, true},
                    LoadCase{"Mono16", wav(1, 16), "a.wav", true, 0x1101, 11025, 1000, true},
                    LoadCase{"Stereo16", wav(2, 16), "a.wav", true, 0x1103, 11025, 2000, true},
                    LoadCase{"UpperCaseExtension", wav(2, 16), "a.WAV", true, 0x1103, 11025, 2000, true},
                    LoadCase{"NoExtension", wav(1, 16), "sound", true, 0x1101, 11025, 1000, true},
                    LoadCase{"BigEndianRifx", wav(1, 16, true), "a.wav", false, 0, 0, 0, false},
                    LoadCase{"ThreeChannels", wav(3, 16), "a.wav", false, 0, 0, 0, false},
                    LoadCase{"TwentyFourBit", wav(1, 24), "a.wav", false, 0, 0, 0, false},
                    LoadCase{"FloatSamples", wav(1, 32, false, 3), "a.wav", false, 0, 0, 0, false},
                    // Any other extension is decoded and converted to 16 bits.
                    LoadCase{"EightBitConverted", wav(1, 8), "a.snd", true, 0x1101, 11025, 1000, false},
                    LoadCase{"ThreeChannelsConverted", wav(3, 16), "a.snd", false, 0, 0, 0, false},
                    LoadCase{"Mp3Mono", std::nullopt, "tone-mono.mp3", true, 0x1101, 22050, 8820 * 2, false},
                    LoadCase{"Mp3Stereo", std::nullopt, "tone-stereo.mp3", true, 0x1103, 22050, 8820 * 4, false},
                    LoadCase{"MissingWav", std::nullopt, "missing.wav", false, 0, 0, 0, false},
                    LoadCase{"MissingMp3", std::nullopt, "missing.mp3", false, 0, 0, 0, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Sends 16-bit input through the conversion path taken by the .snd name and checks that every byte
// comes out unchanged.
TEST(GSAudioData, ConvertedSamplesMatchTheOriginal) {
    auto dir = ge::test::makeTempDir("convert");
    WavSpec desc = wav(1, 16);
    ge::test::writeWav(dir / "a.snd", desc);
    int size = 0, format = 0, rate = 0;
    void* data = ge::GSReadAudioFile((dir / "a.snd").string(), &size, &format, &rate);
    ASSERT_NE(data, nullptr);
    auto expected = ge::test::wavSampleBytes(desc);
    ASSERT_EQ(static_cast<size_t>(size), expected.size());
    EXPECT_EQ(std::memcmp(data, expected.data(), expected.size()), 0) << "16-bit input must pass through unchanged";
    free(data);
}

}  // namespace
