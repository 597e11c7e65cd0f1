/*
 * Checks GLProgram against a live GL context. Each built-in program fetched from GLProgramCache
 * must link with fixed attribute locations and keep no shader objects. Uniform tables must hold
 * only user uniforms, stored under bare names. The per-location uniform cache must stop a repeated
 * value before it reaches GL. Compile and link failures are checked through captured standard
 * output, and the last test drives setUniformsForBuiltins from the Director's matrix stacks. Each
 * test ends by clearing the current autorelease pool, which frees programs made with create
 * functions.
 */
#include "foundation/AutoreleasePool.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using ge::GLProgram;
using ge::GLProgramCache;

class GLProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        ge::invalidateStateCache();
    }
    void TearDown() override { ge::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(GLProgramTest, AllBuiltInProgramsLinkWithTheirAttributeLocations) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    // Walks the default programs by index, so any program added to the cache's default list is
    // checked without changing this loop.
    for (int kind = 0; kind < GLProgramCache::kDefaultProgramCount; ++kind) {
        const char* key = GLProgramCache::defaultProgramKey(kind);
        GLProgram* program = cache->getGLProgram(key);
        ASSERT_NE(program, nullptr) << key;
        GLint linked = GL_FALSE;
        glGetProgramiv(program->getProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << key;
        // Shader names of 0 after linking show the program no longer holds its shader objects.
        EXPECT_EQ(program->getVertexShader(), 0u) << key;
        EXPECT_EQ(program->getFragmentShader(), 0u) << key;
        // Every predefined attribute the program uses sits at its fixed location.
        const std::pair<const char*, GLuint> fixed[] = {
            {"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}, {"a_texcoord", 2}, {"a_normal", 6}};
        // A program that does not use a name gets null and is skipped; both spellings of the
        // texture coordinate map to 2.
        for (const auto& [name, index] : fixed) {
            if (auto* attribute = program->getVertexAttrib(name)) {
                EXPECT_EQ(attribute->index, index) << key << name;
            }
        }
    }
    EXPECT_EQ(cache->getGLProgram("NoSuchProgram"), nullptr);
    // No GL error may be left pending after all the programs are built.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLProgramTest, UniformsAndAttributesOfKnownPrograms) {
    GLProgramCache* cache = GLProgramCache::getInstance();
    GLProgram* textured = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(textured, nullptr);
    // Built-ins such as the matrices and the sampler are kept apart from user uniforms, so this
    // program reports none, yet its three attributes are still listed.
    EXPECT_TRUE(textured->getUniforms().empty());
    EXPECT_EQ(textured->getVertexAttribs().size(), 3u);
    // A built-in location is -1 when the shader does not use it: this program reads the combined
    // matrix but not the projection alone.
    EXPECT_NE(textured->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), -1);
    EXPECT_EQ(textured->getBuiltinUniformLocation(GLProgram::UNIFORM_P_MATRIX), -1);

    // "GE_alpha_value" is the engine's own, never a user uniform.
    GLProgram* alphaTest = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST);
    ASSERT_NE(alphaTest, nullptr);
    EXPECT_EQ(alphaTest->getUniform("GE_alpha_value"), nullptr);

    GLProgram* uColor = cache->getGLProgram(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(uColor, nullptr);
    ASSERT_NE(uColor->getUniform("u_color"), nullptr);
    EXPECT_EQ(uColor->getUniform("u_color")->type, static_cast<GLenum>(GL_FLOAT_VEC4));
    EXPECT_NE(uColor->getUniform("u_pointSize"), nullptr);

    GLProgram* outline = cache->getGLProgram(GLProgram::SHADER_NAME_LABEL_OUTLINE);
    ASSERT_NE(outline, nullptr);
    EXPECT_NE(outline->getUniform("u_textColor"), nullptr);
    EXPECT_NE(outline->getUniform("u_effectColor"), nullptr);

    // Array uniforms are kept under their bare name.
    GLProgram* skinned = cache->getGLProgram(GLProgram::SHADER_3D_SKINPOSITION_TEXTURE);
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(skinned->getUniform("u_matrixPalette"), nullptr);
    // size holds the element count of the array, under the name without an index.
    EXPECT_EQ(skinned->getUniform("u_matrixPalette")->size, 180);
    EXPECT_EQ(skinned->getUniform("u_matrixPalette[0]"), nullptr);

    // Samplers were pointed at units 0 to 3.
    GLint unit = -1;
    glGetUniformiv(textured->getProgram(), textured->getBuiltinUniformLocation(GLProgram::UNIFORM_SAMPLER0), &unit);
    EXPECT_EQ(unit, 0);
}

TEST_F(GLProgramTest, UniformCacheSkipsRedundantCalls) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
    ASSERT_NE(program, nullptr);
    program->use();
    // The location comes from the program's uniform table, and the uniform cache below is keyed by
    // it.
    GLint location = program->getUniform("u_color")->location;
    unsigned long calls = program->getUniformCallCount();

    program->setUniform4f(location, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(program->getUniformCallCount(), calls + 1);
    // Changed behind the cache's back: the same value again must not reach GL.
    glUniform4f(location, 0.9f, 0.9f, 0.9f, 0.9f);
    program->setUniform4f(location, 0.1f, 0.2f, 0.3f, 0.4f);
    // The count is still calls + 1: setUniform4f matched its cached copy and sent nothing, so GL
    // keeps 0.9.
    EXPECT_EQ(program->getUniformCallCount(), calls + 1);
    GLfloat actual[4] = {};
    glGetUniformfv(program->getProgram(), location, actual);
    EXPECT_FLOAT_EQ(actual[0], 0.9f);

    // A change in the last component alone counts as new and reaches GL.
    program->setUniform4f(location, 0.1f, 0.2f, 0.3f, 0.5f);
    EXPECT_EQ(program->getUniformCallCount(), calls + 2);
    glGetUniformfv(program->getProgram(), location, actual);
    EXPECT_FLOAT_EQ(actual[3], 0.5f);

    // Location -1 reports false, so nothing is sent for a uniform the shader lacks.
    EXPECT_FALSE(program->updateUniformCache(-1, actual, sizeof(actual)));
}

TEST_F(GLProgramTest, ShorterCachedValueAlwaysCountsAsChanged) {
    // A program that was built directly and never linked still has a uniform cache for any
    // location.
    GLProgram program;
    const float four[4] = {1, 2, 3, 4};
    // Location 7 with 4 bytes: the first write reports a change, and the same 4 bytes again report
    // none.
    EXPECT_TRUE(program.updateUniformCache(7, four, 4));
    EXPECT_FALSE(program.updateUniformCache(7, four, 4));
    // Longer than cached: changed even though the first bytes match.
    EXPECT_TRUE(program.updateUniformCache(7, four, 16));
    EXPECT_FALSE(program.updateUniformCache(7, four, 16));
    // Once 16 bytes are cached, 8 bytes matching their start compare equal and report no change.
    EXPECT_FALSE(program.updateUniformCache(7, four, 8));
}

TEST_F(GLProgramTest, CompileAndLinkFailuresAreReportedAndNotUsable) {
    // Compile errors go to standard output, which is captured to check the message.
    testing::internal::CaptureStdout();
    GLProgram* broken = GLProgram::createWithByteArrays("void main() { gl_Position = nonsense; }",
                                                        "void main() { gl_FragColor = vec4(1.0); }");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(broken, nullptr);
    EXPECT_NE(out.find("cannot compile vertex shader"), std::string::npos) << out;
    EXPECT_NE(out.find("nonsense"), std::string::npos) << "the GL info log is part of the message: " << out;

    // Both compile; the varying the fragment reads is never written: GL refuses to link.
    auto* program = new GLProgram();
    // initWithByteArrays only compiles; link is a separate call, so its failure can be seen on its
    // own.
    ASSERT_TRUE(program->initWithByteArrays("attribute vec4 a_position; void main() { gl_Position = a_position; }",
                                            "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(program->link());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("cannot link"), std::string::npos) << out;
    // Made with new, so its reference is released here rather than by the pool.
    program->release();
}

TEST_F(GLProgramTest, DescriptionNamesAddressAndGLNames) {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR);
    ASSERT_NE(program, nullptr);
    char expected[160];
    // The address prints as at least 8 uppercase hex digits, and both shader names are 0 after
    // linking.
    std::snprintf(expected, sizeof(expected),
                  "<GLProgram = %08zX | Program = %u, VertexShader = 0, FragmentShader = 0>",
                  reinterpret_cast<size_t>(program), program->getProgram());
    EXPECT_EQ(program->getDescription(), expected);
}

}  // namespace

#include <cstdlib>

#include "app/Director.h"
#include "foundation/Mat4.h"

namespace {

TEST_F(GLProgramTest, BuiltinsFollowTheDirectorsMatricesAndOnlyRandomProgramsDrawRandomNumbers) {
    ge::Director* director = ge::Director::getInstance();
    ge::Mat4 projection;
    ge::Mat4::createOrthographicOffCenter(0, 320, 0, 480, -1, 1, &projection);
    // The top of the projection stack becomes an orthographic 320 x 480 view, which
    // setUniformsForBuiltins reads from the Director.
    director->loadMatrix(ge::MatrixStackType::MATRIX_STACK_PROJECTION, projection);
    ge::Mat4 modelView;
    ge::Mat4::createTranslation(10, 20, 0, &modelView);

    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    program->use();
    // Seeding with 7 around the call shows whether it drew a random number: the next rand must
    // equal the first value after seeding.
    std::srand(7);
    int expected = std::rand();
    std::srand(7);
    program->setUniformsForBuiltins(modelView);
    EXPECT_EQ(std::rand(), expected) << "a program without GE_Random01 draws no random numbers";

    ge::Mat4 mvp;
    // The expected matrix is projection times model-view, compared element by element with what GL
    // holds.
    ge::Mat4::multiply(projection, modelView, &mvp);
    GLfloat actual[16] = {};
    glGetUniformfv(program->getProgram(), program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX), actual);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(actual[i], mvp.m[i]) << i;

    // end followed by mainLoop tears the Director down, which the next line checks.
    director->end();
    director->mainLoop();
    ASSERT_EQ(ge::Director::getInstanceIfExists(), nullptr);
    ge::test::glContext();
}

}  // namespace
