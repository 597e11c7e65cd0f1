/*
 * Checks GLProgramState against a live GL context. A state is fetched from a cache keyed by
 * program. Values set on it reach GL only when apply, applyUniforms or applyAttributes runs, and
 * the program's uniform-call counter shows which calls were skipped. Each test starts with an
 * invalidated GL state cache and ends by destroying the state cache, so no state, value or
 * callback carries over to the next test.
 */
#include "foundation/Mat4.h"
#include "foundation/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

namespace {

using ge::GLProgram;
using ge::GLProgramState;

class GLProgramStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The context must exist before any program or state is made. The state cache is then
        // invalidated so its idea of the bound program, textures and arrays holds nothing left
        // from an earlier test.
        ASSERT_NE(ge::test::glContext(), nullptr);
        ge::invalidateStateCache();
    }
    // Destroying the cache drops the only reference to each state, so every test gets fresh
    // states.
    void TearDown() override { ge::GLProgramStateCache::destroyInstance(); }
};

TEST_F(GLProgramStateTest, OneSharedStatePerProgram) {
    GLProgramState* a = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_LABEL_NORMAL);
    GLProgramState* b = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_LABEL_NORMAL);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Two lookups still leave a count of 1, so a lookup hands out the cache's pointer without
    // retaining it and callers must not release it.
    EXPECT_EQ(a->getReferenceCount(), 1u) << "the cache holds the only reference";
    EXPECT_GE(a->getUniformCount(), 1);
    // An unknown program name gives null rather than an empty state.
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);

    GLProgramState* plain = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(plain, nullptr);
    // A program whose only uniforms are built-ins has no user uniforms in its state.
    EXPECT_EQ(plain->getUniformCount(), 0);
}

TEST_F(GLProgramStateTest, Vec4UniformReachesGLOnceAndUnknownNamesAreIgnored) {
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(state, nullptr);
    GLProgram* program = state->getGLProgram();
    state->setUniformVec4("u_color", ge::Vec4(0.25f, 0.5f, 0.75f, 1.0f));
    state->setUniformVec4("u_nothing", ge::Vec4(1, 1, 1, 1));
    // apply takes the model-view matrix for the built-ins and sends the pending u_color; the
    // unknown name set above left nothing to send.
    state->apply(ge::Mat4::IDENTITY);
    GLfloat actual[4] = {};
    glGetUniformfv(program->getProgram(), program->getUniform("u_color")->location, actual);
    EXPECT_FLOAT_EQ(actual[1], 0.5f);
    // With nothing changed, the second apply adds no uniform call, because the value matches what
    // was last sent.
    unsigned long calls = program->getUniformCallCount();
    state->apply(ge::Mat4::IDENTITY);
    EXPECT_EQ(program->getUniformCallCount(), calls) << "nothing changed, so nothing was sent";
    // A state whose attributes are all disabled leaves the enabled arrays alone.
    ge::enableVertexAttribs(ge::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    state->apply(ge::Mat4::IDENTITY);
    // The state has no enabled attributes, so the arrays enabled by hand through the cache stay
    // enabled.
    EXPECT_EQ(ge::enabledVertexAttribsInStateCache(), ge::VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    // Disables the arrays again so a later test does not find them on.
    ge::enableVertexAttribs(0);
}

TEST_F(GLProgramStateTest, CallbackReplacesTheValueAndSamplersBindTheirTexture) {
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(state, nullptr);
    int called = 0;
    // The callback runs in place of a stored value each time uniforms are applied, and it sends
    // red itself through the program.
    state->setUniformCallback("u_color", [&](GLProgram* program, ge::Uniform* uniform) {
        ++called;
        EXPECT_EQ(uniform->name, "u_color");
        program->setUniform4f(uniform->location, 1, 0, 0, 1);
    });
    state->applyUniforms();
    EXPECT_EQ(called, 1);
    state->setUniformVec4("u_color", ge::Vec4(0, 1, 0, 1));
    state->applyUniforms();
    // Setting a plain value replaces the callback, so the second applyUniforms does not call it.
    EXPECT_EQ(called, 1);

    // A sampler value sets its unit and binds its texture there.
    auto* program = GLProgram::createWithByteArrays(
        "attribute vec4 a_position; varying vec2 v; void main() { v = a_position.xy; gl_Position = a_position; }",
        "uniform sampler2D u_tex; varying vec2 v; void main() { gl_FragColor = texture2D(u_tex, v); }");
    ASSERT_NE(program, nullptr);
    // getOrCreateWithGLProgram makes a state for a program built here, which has no name in the
    // program cache.
    GLProgramState* sampled = GLProgramState::getOrCreateWithGLProgram(program);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Stores both the texture name and unit 3. Applying later writes 3 into the sampler and binds
    // the texture on unit 3.
    sampled->getUniformValue("u_tex")->setTexture(texture, 3);
    // The program must be current, because uniform values are sent to the program in use.
    program->use();
    sampled->applyUniforms();
    GLint unit = -1, bound = 0;
    glGetUniformiv(program->getProgram(), program->getUniform("u_tex")->location, &unit);
    EXPECT_EQ(unit, 3);
    // Unit 3 is made active only to read its binding; unit 0 is restored afterwards.
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    glActiveTexture(GL_TEXTURE0);
    ge::deleteTexture(texture);
    // The raw glActiveTexture calls went around the state cache, so it is invalidated to drop what
    // it believed.
    ge::invalidateStateCache();
}

TEST_F(GLProgramStateTest, EnabledAttributesSetTheirFlagsAndPointers) {
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_COLOR);
    ASSERT_NE(state, nullptr);
    static const GLfloat positions[8] = {};
    // Marks a_position enabled with a pointer to four two-component floats; nothing reaches GL
    // until applyAttributes runs.
    state->setVertexAttribPointer("a_position", 2, GL_FLOAT, GL_FALSE, 0, positions);
    state->applyAttributes();
    EXPECT_EQ(state->getVertexAttribsFlags(), ge::VERTEX_ATTRIB_FLAG_POSITION);
    EXPECT_EQ(ge::enabledVertexAttribsInStateCache(), ge::VERTEX_ATTRIB_FLAG_POSITION);
    GLvoid* pointer = nullptr;
    // Index 0 is a_position's fixed location, as the program tests check.
    glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, positions);
    ge::enableVertexAttribs(0);
}

}  // namespace
