// Sound that reaches the mixer's output: OpenAL Soft's wave writer stands in for a
// loudspeaker. OpenAL Soft settles on its output once per process, so each check
// runs in a fresh copy of the test program.
#include "audio/AudioFixtures.h"
#include "audio/ios/GSSoundEngine.h"
#include "platform/host/OpenAL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

// Plays a loud effect for a moment into a WAV file and returns the loudest sample
// written; the engine is muted first when asked.
int loudestOutputSample(bool muted) {
    auto dir = ge::test::makeTempDir("output");
    auto out = dir / "out.wav";
    std::ofstream(dir / "alsoft.conf") << "[general]\nfrequency = 8000\n[wave]\nfile = " << out.string() << "\n";
    setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);

    auto* engine = new ge::GSSoundEngine();
    if (!engine->init()) return -1;
    std::vector<int16_t> tone(4000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 10) % 2 ? 20000 : -20000;
    engine->loadBufferFromData(0, tone.data(), ge::host::OpenAL::kFormatMono16, 8000, 8000);
    engine->setMute(muted);
    uint32_t id = engine->playSound(0, 0, 1, 0, 1, false);
    if (id == ge::GS_SOUND_REFUSED || id == ge::GS_SOUND_NO_SOURCE) return -2;
    while (ge::host::OpenAL::getSourcei(id, ge::host::OpenAL::kSourceState) == ge::host::OpenAL::kPlaying)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine->release();  // closes the device, which finishes the file

    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 44) return -3;
    int peak = 0;
    // The writer's default is 16-bit samples after a 44-byte header, or a little more for extensible WAV.
    for (size_t i = 80; i + 1 < bytes.size(); i += 2) {
        int sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

class GSSoundOutputTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GSSoundOutputTest, APlayedEffectIsHeard) {
    EXPECT_EXIT(std::exit(loudestOutputSample(false) > 5000 ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(GSSoundOutputTest, AMutedEffectIsSilent) {
    EXPECT_EXIT(std::exit(loudestOutputSample(true) == 0 ? 0 : 1), testing::ExitedWithCode(0), "");
}

}  // namespace
