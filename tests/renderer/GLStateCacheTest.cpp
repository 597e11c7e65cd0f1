/*
 * Tests the GLStateCache wrappers for program use, blending, texture binding per unit, vertex
 * array enabling and vertex array objects. A wrapper that skips a call leaves GL at whatever state
 * was set behind the cache's back. integer reads a single integer state straight from GL.
 */
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

// Each test changes GL behind the cache's back and then asks the cache for the
// state it believes is set: a skipped call shows as GL keeping the changed state.
class GLStateCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        // GPU information is gathered into Configuration first, because the vertex array object
        // test reads what it learned.
        ge::Configuration::getInstance()->gatherGPUInfo();
        ge::invalidateStateCache();
    }
    static GLint integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
};

TEST_F(GLStateCacheTest, ProgramSwitchesOnlyWhenItChanges) {
    GLuint program = ge::GLProgramCache::getInstance()->getGLProgram("ShaderPositionColor")->getProgram();
    ge::useProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
    glUseProgram(0);
    ge::useProgram(program);
    // The cache still believed the program was in use, so GL kept 0.
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), 0);
    // After invalidation the cache knows nothing, so the same request goes through.
    ge::invalidateStateCache();
    ge::useProgram(program);
    EXPECT_EQ(integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program));
}

TEST_F(GLStateCacheTest, BlendOneZeroDisablesOnceOtherPairsEnable) {
    glEnable(GL_BLEND);
    // GL_ONE with GL_ZERO means no blending, so the cache disables blending instead of setting
    // that function.
    ge::applyBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glEnable(GL_BLEND);
    ge::applyBlendFunc(GL_ONE, GL_ZERO);
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "the second identical request reached GL";
    ge::applyBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(GLStateCacheTest, TexturesPerUnitAndAfterDeletion) {
    GLuint textures[2];
    glGenTextures(2, textures);
    // bindTexture2DN activates unit 1 before binding and leaves it active.
    ge::bindTexture2DN(1, textures[0]);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    ge::bindTexture2DN(0, textures[0]);
    EXPECT_EQ(integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // The cache believes unit 0 already holds textures[0], so this call is skipped and GL keeps
    // textures[1].
    ge::bindTexture2D(textures[0]);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1])) << "a repeated bind reached GL";

    // deleteTexture also clears the cache's record, so a reused name is bound again below.
    ge::deleteTexture(textures[0]);
    glGenTextures(1, &textures[0]);  // GL may hand the same name out again
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    ge::bindTexture2D(textures[0]);
    EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    ge::deleteTexture(textures[0]);
    ge::deleteTexture(textures[1]);
    ge::bindTexture2DN(16, 1);  // out of range: ignored
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateCacheTest, VertexAttribArraysToggleOnlyChangedBits) {
    for (GLuint i = 0; i < 4; ++i) glDisableVertexAttribArray(i);
    // 3 sets bits 0 and 1, which enables arrays 0 and 1.
    ge::enableVertexAttribs(3);
    GLint enabled = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_TRUE(enabled);
    glDisableVertexAttribArray(0);
    ge::enableVertexAttribs(7);  // only attribute 2 changes
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_FALSE(enabled);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(ge::enabledVertexAttribsInStateCache(), 7u);
    ge::enableVertexAttribs(0);
}

TEST_F(GLStateCacheTest, VertexArrayObjectsOnlyWhenConfigured) {
    auto* config = ge::Configuration::getInstance();
    // The test needs the shareable vertex array object support that gatherGPUInfo reports.
    ASSERT_TRUE(config->supportsShareableVAO()) << "Mesa offers GL_OES_vertex_array_object";
    GLuint vao = 0;
    ge::host::GLExtensions::genVertexArrays(1, &vao);
    const GLenum kVertexArrayBinding = 0x85B5;
    ge::bindVAO(vao);
    EXPECT_EQ(integer(kVertexArrayBinding), static_cast<GLint>(vao));
    ge::bindVAO(0);

    // With vertex array objects disallowed, bindVAO sends nothing and the binding stays at 0.
    config->setVertexArrayObjectsAllowed(false);
    ge::bindVAO(vao);
    EXPECT_EQ(integer(kVertexArrayBinding), 0);
    // The setting is restored before the array is deleted, so later tests see it allowed.
    config->setVertexArrayObjectsAllowed(true);
    ge::host::GLExtensions::deleteVertexArrays(1, &vao);
}

}  // namespace
