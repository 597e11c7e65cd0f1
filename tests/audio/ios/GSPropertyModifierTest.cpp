/*
 * Checks the float interpolator's curves against a table, a sound-engine fader that drives the
 * master gain and stops sounds when it finishes, an interrupt-target group that pushes mute and
 * enabled onto its members, and asynchronous creation of the shared manager. The AudioGroupsTest
 * fixture ends the shared manager after each test, so mute, enabled and mode set by one test never
 * reach the next.
 */
#include "audio/ios/GSAudioInterruptTargetGroup.h"
#include "audio/ios/GSAudioManager.h"
#include "audio/ios/GSPropertyModifier.h"
#include "audio/ios/GSSoundEngine.h"
#include "platform/host/OpenAL.h"

#include <gtest/gtest.h>

namespace {

using ge::GSFloatInterpolator;

TEST(GSFloatInterpolator, Curves) {
    struct Row {
        int type;
        float start, end, t, expected;
    };
    // Each row is checked to within 1e-5. The S-curve value 0.15625 at t = 0.25 equals 3t² − 2t³
    // (0.1875 − 0.03125). On the linear curve, t = 1.5 gives the end value 1. Type 9 gives 0 at t
    // = 0.5 and its end value 3 at t = 1.
    for (Row row : {Row{ge::kIT_Linear, 0, 1, 0.25f, 0.25f}, Row{ge::kIT_Linear, 1, 0, 0.25f, 0.75f},
                    Row{ge::kIT_SCurve, 0, 1, 0.5f, 0.5f}, Row{ge::kIT_SCurve, 0, 1, 0.25f, 0.15625f},
                    Row{ge::kIT_Exponential, 0, 1, 0, 0}, Row{ge::kIT_Exponential, 0, 1, 0.5f, 0.030250f},
                    Row{ge::kIT_Exponential, 1, 0, 0.5f, 0.03125f}, Row{ge::kIT_Exponential, 1, 0, 0, 1},
                    Row{ge::kIT_Linear, 0, 1, 1.5f, 1}, Row{9, 2, 3, 0.5f, 0}, Row{9, 2, 3, 1, 3}}) {
        EXPECT_NEAR(GSFloatInterpolator(row.type, row.start, row.end).interpolate(row.t), row.expected, 1e-5)
            << row.type << " " << row.start << "->" << row.end << " at " << row.t;
    }
}

class AudioGroupsTest : public testing::Test {
  protected:
    // Ending the manager after every test makes the next sharedManager() call start from the
    // uninitialised state.
    void TearDown() override { ge::GSAudioManager::end(); }
};

TEST_F(AudioGroupsTest, EngineFaderMovesTheGainThenStopsEverySound) {
    auto* engine = ge::GSAudioManager::sharedManager()->soundEngine();
    int16_t samples[400] = {};
    ASSERT_TRUE(engine->loadBufferFromData(0, samples, ge::host::OpenAL::kFormatMono16, sizeof samples, 8000));
    uint32_t id = engine->playSound(0, 0, 1, 0, 1, true);

    auto* fader = new ge::GSSoundEngineFader();
    // A linear fader from 1 to 0 sets the master gain to 1 − t, so 0.25 gives 0.75 while the sound
    // still plays. At 1 the gain reaches 0, and because stop-when-complete is set, the playing
    // sound stops.
    ASSERT_TRUE(fader->init(engine, ge::kIT_Linear, 1.0f, 0.0f));
    fader->setStopTargetWhenComplete(true);
    fader->modify(0.25f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.75f);
    EXPECT_EQ(ge::host::OpenAL::getSourcei(id, ge::host::OpenAL::kSourceState), ge::host::OpenAL::kPlaying);
    fader->modify(1.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.0f);
    EXPECT_NE(ge::host::OpenAL::getSourcei(id, ge::host::OpenAL::kSourceState), ge::host::OpenAL::kPlaying);
    fader->release();
}

TEST_F(AudioGroupsTest, GroupPassesMuteAndEnabledOnAndNewTargetsTakeItsValues) {
    auto* manager = ge::GSAudioManager::sharedManager();
    auto* group = new ge::GSAudioInterruptTargetGroup();
    group->init();
    // Mute is set while the group is still empty. The engine added next takes the group's mute at
    // once, as the check shows.
    group->setMute(true);
    group->addAudioInterruptTarget(manager->soundEngine());
    EXPECT_TRUE(manager->soundEngine()->mute());
    group->addAudioInterruptTarget(manager->backgroundMusic());
    group->setMute(false);
    group->setEnabled(false);
    EXPECT_FALSE(manager->soundEngine()->mute());
    EXPECT_FALSE(manager->soundEngine()->enabled());
    EXPECT_FALSE(manager->backgroundMusic()->enabled());
    // Once removed, the engine keeps the disabled state it last received and no longer follows the
    // group's later changes.
    group->removeAudioInterruptTarget(manager->soundEngine());
    group->setEnabled(true);
    EXPECT_FALSE(manager->soundEngine()->enabled());
    EXPECT_TRUE(manager->backgroundMusic()->enabled());
    group->release();
}

TEST_F(AudioGroupsTest, ManagerMadeAsynchronouslyTakesTheGivenMode) {
    // When initAsynchronously returns, sharedManager already reports the initialised state with
    // the requested mode. Fx-only mode means no background music.
    ge::GSAudioManager::initAsynchronously(ge::kAMM_FxOnly);
    auto* manager = ge::GSAudioManager::sharedManager();
    EXPECT_EQ(ge::GSAudioManager::sharedManagerState(), ge::kAMStateInitialised);
    EXPECT_EQ(manager->mode(), ge::kAMM_FxOnly);
    EXPECT_FALSE(manager->willPlayBackgroundMusic());
    ge::GSAudioManager::end();
    // configure after end creates no manager, so the state stays uninitialised.
    ge::GSAudioManager::configure(ge::kAMM_FxPlusMusicIfNoOtherAudio);
    EXPECT_EQ(ge::GSAudioManager::sharedManagerState(), ge::kAMStateUninitialised);
}

}  // namespace
