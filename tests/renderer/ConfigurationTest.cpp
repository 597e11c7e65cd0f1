/*
 * Tests the Configuration singleton: first the fixed keys and defaults, then what gatherGPUInfo
 * records under the Mesa test context. The last test shows that a GL error left pending by earlier
 * calls neither zeroes the queried limits nor survives the gathering.
 */
#include "renderer/Configuration.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

using ge::Configuration;
using ge::Value;

TEST(ConfigurationTest, FixedKeysAndDefaults) {
    Configuration* config = Configuration::getInstance();
    // The build type is fixed, so the supplied default is ignored.
    EXPECT_EQ(config->getValue("ge.build_type", Value("x")).asString(), "RELEASE");
    EXPECT_EQ(config->getValue("ge.version").asString(), "ge 3.5");
    // An absent key returns the supplied default.
    EXPECT_EQ(config->getValue("ge.fps", Value(60)).asInt(), 60);
    EXPECT_FALSE(config->supportsETC());
}

TEST(ConfigurationTest, GatheredFromMesaWithoutLeavingGLErrors) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    Configuration* config = Configuration::getInstance();
    config->gatherGPUInfo();
    EXPECT_GT(config->getMaxTextureSize(), 0);
    EXPECT_GE(config->getMaxTextureUnits(), 8);
    EXPECT_TRUE(config->supportsShareableVAO());
    EXPECT_TRUE(config->supportsNPOT());
    // ETC1 is reported available under its GL key, yet supportsETC stays false.
    EXPECT_TRUE(config->getValue("gl.supports_ETC1").asBool());
    EXPECT_FALSE(config->supportsETC());
    EXPECT_FALSE(config->supportsPVRTC());
    // Map-buffer support follows the extension string.
    EXPECT_EQ(config->supportsMapBuffer(), config->checkForGLExtension("GL_OES_mapbuffer"));
    EXPECT_NE(config->getValue("gl.renderer").asString(), "");
    // The capability queries leave nothing behind for the next error check.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The info text lists the gathered keys.
    EXPECT_NE(config->getInfo().find("gl.max_texture_size"), std::string::npos);
}

TEST(ConfigurationTest, AnErrorLeftByEarlierCallsDoesNotZeroTheLimits) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    glEnable(0x1234);  // not a capability: leaves GL_INVALID_ENUM pending
    Configuration* config = Configuration::getInstance();
    config->gatherGPUInfo();
    EXPECT_GT(config->getMaxTextureSize(), 0);
    EXPECT_GE(config->getMaxTextureUnits(), 8);
    // The earlier error is consumed during gathering, so none is pending afterwards.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
