/*
 * GPU tests for a mesh command that draws one triangle into an offscreen 320 x 480 target, each
 * run twice: once with vertex array objects allowed and once without. The fixture's SetUp builds
 * the vertex and index buffers and the framebuffer. Each test then builds a program state with
 * stateFor, wraps it in a command with prepare, renders with draw or through the renderer, and
 * reads single pixels back through pixel, comparing them with near. The tests check four things:
 * the command restores cull and depth state after drawing, unlit meshes use only the ambient
 * lights in their mask, lit meshes use one directional light, and the renderer handles queued
 * commands.
 */
#include "app/Director.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/MeshCommand.h"
#include "renderer/Renderer.h"
#include "scenegraph/AmbientLight.h"
#include "scenegraph/DirectionLight.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ge {
namespace {

const char* const kUnlitVertex = "attribute vec4 a_position; void main() { gl_Position = GE_MVPMatrix * a_position; }";
const char* const kUnlitFragment =
    "#ifdef GL_ES\nprecision mediump float;\n#endif\nuniform vec4 u_color; void main() { gl_FragColor = u_color; }";
// Lit: the first directional light's colour, along its direction onto the face normal, plus the ambient light.
const char* const kLitVertex =
    "attribute vec4 a_position; attribute vec3 a_normal; varying vec3 v_normal;"
    "void main() { v_normal = a_normal; gl_Position = GE_MVPMatrix * a_position; }";
const char* const kLitFragment =
    "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
    "uniform vec3 u_DirLightSourceColor[1]; uniform vec3 u_DirLightSourceDirection[1];"
    "uniform vec3 u_AmbientLightSourceColor; varying vec3 v_normal;"
    "void main() { vec3 lit = u_DirLightSourceColor[0] * -u_DirLightSourceDirection[0].z + u_AmbientLightSourceColor;"
    " gl_FragColor = vec4(lit * v_normal.z, 1.0); }";

// An 8-bit colour read back from the framebuffer, held as ints so near can subtract channels
// without unsigned wrap.
struct Rgb {
    int r, g, b;
};

// A mesh command drawing one front-facing triangle over the bottom-left corner of
// the 320 x 480 view, with and without vertex array objects.
class MeshCommandTest : public test::DirectorFixture, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        test::DirectorFixture::SetUp();
        // The suite parameter decides whether vertex array objects may be used; TearDown sets this
        // back to allowed.
        Configuration::getInstance()->setVertexArrayObjectsAllowed(GetParam());
        // Position (x, y, z) and normal per vertex.
        const GLfloat vertices[] = {0, 0, 0, 0, 0, 1, 200, 0, 0, 0, 0, 1, 0, 200, 0, 0, 0, 1};
        // Vertices are (0,0), (200,0) and (0,200), all with normal (0,0,1), so the tests expect
        // pixel (20,20) inside the triangle and (300,300) outside it.
        const GLushort indices[] = {0, 1, 2};
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
        // Both targets are unbound so that later state comes only from the command under test.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

        // An offscreen colour and depth target of the view's size.
        glGenTextures(1, &colour);
        glBindTexture(GL_TEXTURE_2D, colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 320, 480, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 320, 480);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, 320, 480);
        // The framebuffer and texture were bound with raw GL calls, so the cache is cleared to
        // keep it from trusting stale bindings.
        invalidateStateCache();
        director->setProjection(Director::Projection::_2D);
    }
    void TearDown() override {
        // The command is released first, while the buffers it was initialised with still exist.
        command.reset();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &colour);
        invalidateStateCache();
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        // Cull, depth and write-mask state is put back to GL defaults because the tests change it
        // directly.
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        Configuration::getInstance()->setVertexArrayObjectsAllowed(true);
        test::DirectorFixture::TearDown();
    }

    GLProgramState* stateFor(const char* vertex, const char* fragment, bool withNormal) {
        GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment);
        EXPECT_NE(program, nullptr);
        GLProgramState* state = GLProgramState::getOrCreateWithGLProgram(program);
        // A stride of 24 is six floats of 4 bytes each: position then normal.
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        if (withNormal) {
            // The normal starts 12 bytes into each vertex, after the three position floats.
            state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_NORMAL, 3, GL_FLOAT, GL_FALSE, 24,
                                          reinterpret_cast<void*>(12));
        }
        return state;
    }

    void prepare(GLProgramState* state) {
        command.reset(new MeshCommand());
        // Both element buffers from SetUp are used; three GL_UNSIGNED_SHORT indices make a single
        // triangle.
        command->init(0, 0, state, BlendFunc::DISABLE, vbo, ibo, GL_TRIANGLES, GL_UNSIGNED_SHORT, 3, Mat4::IDENTITY, 0);
    }

    // Draws alone or as a one-command batch.
    void draw(bool batched) {
        glClearColor(0, 0, 0, 1);
        glClearDepthf(1);
        GLboolean mask = GL_FALSE;
        // glClear obeys the depth write mask, so the mask is forced on for the clear and then
        // restored, leaving the test's prior state intact for the restore checks.
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(mask);
        if (batched) {
            // The batched path splits one draw into setup, draw and teardown, and these must be
            // called in this order.
            command->preBatchDraw();
            command->batchDraw();
            command->postBatchDraw();
        } else {
            command->execute();
        }
    }

    static Rgb pixel(int x, int y) {
        GLubyte rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // Each channel may differ by up to 2 to absorb rounding, for example 0.5 x 255 = 127.5 read
    // back as 128.
    static ::testing::AssertionResult near(Rgb seen, Rgb expected) {
        if (std::abs(seen.r - expected.r) <= 2 && std::abs(seen.g - expected.g) <= 2 &&
            std::abs(seen.b - expected.b) <= 2) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "seen (" << seen.r << ", " << seen.g << ", " << seen.b << ")";
    }

    GLuint vbo = 0;
    GLuint ibo = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    GLuint framebuffer = 0;
    std::unique_ptr<MeshCommand> command;
};

TEST_P(MeshCommandTest, SetsItsCullAndDepthStateForTheDrawAndRestoresTheFormer) {
    GLProgramState* state = stateFor(kUnlitVertex, kUnlitFragment, false);
    prepare(state);
    command->setDisplayColor(Vec4(1, 1, 1, 1));

    struct Case {
        bool cull;
        GLenum face;
        bool depthTest, depthWrite;
        bool drawn;
    };
    // The triangle faces the viewer, so culling GL_FRONT or GL_FRONT_AND_BACK removes it; culling
    // only back faces, or not culling, leaves it drawn white.
    const Case commands[] = {
        {false, GL_BACK, false, false, true},
        {true, GL_BACK, true, true, true},  // the triangle faces the viewer
        {true, GL_FRONT, false, true, false},
        {true, GL_FRONT_AND_BACK, true, false, false},
    };
    // The GL state before each draw differs from every command case, so the checks below can tell
    // restored state apart from the command's own state.
    const Case before[] = {
        {false, GL_BACK, false, true, true},
        {true, GL_FRONT, true, false, true},
    };
    for (bool batched : {false, true}) {
        for (const Case& was : before) {
            for (const Case& c : commands) {
                // The conditional expression only chooses which void GL call to make.
                was.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
                glCullFace(was.face);
                was.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
                glDepthMask(was.depthWrite);
                command->setCullFaceEnabled(c.cull);
                command->setCullFace(c.face);
                command->setDepthTestEnabled(c.depthTest);
                command->setDepthWriteEnabled(c.depthWrite);

                Renderer* renderer = director->getRenderer();
                renderer->setDrawnBatches(0);
                renderer->setDrawnVertices(0);
                draw(batched);
                SCOPED_TRACE(::testing::Message() << "batched " << batched << " cull " << c.cull << " face " << c.face
                                                  << " was cull " << was.cull);
                EXPECT_TRUE(near(pixel(20, 20), c.drawn ? Rgb{255, 255, 255} : Rgb{0, 0, 0}));
                EXPECT_TRUE(near(pixel(300, 300), Rgb{0, 0, 0}));
                // A culled triangle still counts as one batch of 3 vertices, because counting does
                // not depend on what reaches the pixels.
                EXPECT_EQ(renderer->getDrawnBatches(), 1);
                EXPECT_EQ(renderer->getDrawnVertices(), 3);

                GLint face = 0;
                glGetIntegerv(GL_CULL_FACE_MODE, &face);
                GLboolean mask = GL_FALSE;
                glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
                // After every draw, cull and depth state must match the prior case and not the
                // command's settings.
                EXPECT_EQ(glIsEnabled(GL_CULL_FACE) != GL_FALSE, was.cull);
                EXPECT_EQ(static_cast<GLenum>(face), was.face);
                EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) != GL_FALSE, was.depthTest);
                EXPECT_EQ(mask != GL_FALSE, was.depthWrite);
            }
        }
    }
    // The command holds a vertex array object exactly when the configuration reports shareable VAO
    // support.
    EXPECT_EQ(command->getVAO() != 0, Configuration::getInstance()->supportsShareableVAO());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(MeshCommandTest, UnlitMeshTakesTheAmbientLightsOfItsMaskOnly) {
    GLProgramState* state = stateFor(kUnlitVertex, kUnlitFragment, false);
    prepare(state);
    command->setDisplayColor(Vec4(1, 0.5f, 1, 1));

    Scene* scene = Scene::create();
    runScene(scene);
    draw(GetParam());
    // With no lights in the scene, the output is the display colour: 0.5 x 255 gives 128.
    EXPECT_TRUE(near(pixel(20, 20), {255, 128, 255})) << "no lights: the display colour";

    AmbientLight* ambient = AmbientLight::create(Color3B(128, 200, 64));
    ambient->setLightFlag(LightFlag::LIGHT1);
    scene->addChild(ambient);
    AmbientLight* other = AmbientLight::create(Color3B(255, 255, 255));
    other->setLightFlag(LightFlag::LIGHT2);
    scene->addChild(other);
    ASSERT_EQ(scene->getLights().size(), 2u);

    // Only the LIGHT1 ambient counts, so the expected colour is (1, 0.5, 1) times (128, 200, 64),
    // which is (128, 100, 64); the white LIGHT2 ambient is ignored.
    command->setLightMask(static_cast<unsigned>(LightFlag::LIGHT1));
    draw(GetParam());
    EXPECT_TRUE(near(pixel(20, 20), {128, 100, 64}));

    // Lights present, none in the mask: nothing lights the mesh.
    command->setLightMask(static_cast<unsigned>(LightFlag::LIGHT3));
    draw(GetParam());
    EXPECT_TRUE(near(pixel(20, 20), {0, 0, 0}));

    // The lights are removed so that the scene's light list ends empty.
    scene->removeChild(ambient);
    scene->removeChild(other);
    EXPECT_TRUE(scene->getLights().empty());
}

TEST_P(MeshCommandTest, LitMeshTakesOneDirectionalLightAndTheAmbientSum) {
    GLProgramState* state = stateFor(kLitVertex, kLitFragment, true);
    prepare(state);

    Scene* scene = Scene::create();
    DirectionLight* red = DirectionLight::create(Color3B(255, 0, 0));
    DirectionLight* green = DirectionLight::create(Color3B(0, 255, 0));
    AmbientLight* blue = AmbientLight::create(Color3B(0, 0, 255));
    blue->setIntensity(0.5f);
    scene->addChild(red);
    scene->addChild(green);
    scene->addChild(blue);
    runScene(scene);

    draw(GetParam());
    // The shader has one directional slot, filled here by red: red colour x -(-1) plus ambient
    // blue 255 x 0.5, all times normal z = 1, gives (255, 0, 128).
    EXPECT_TRUE(near(pixel(20, 20), {255, 0, 128})) << "the second directional light is beyond the maximum of one";

    // With red disabled, green takes the only directional slot.
    red->setEnabled(false);
    draw(GetParam());
    EXPECT_TRUE(near(pixel(20, 20), {0, 255, 128}));

    EXPECT_EQ(red->getDirectionInWorld(), Vec3(0, 0, -1));
    // Scaling the scene by 2 doubles the world direction's length to (0,0,-2); the message states
    // that the uniform is normalised while this direction is not.
    scene->setScale(2);
    EXPECT_EQ(red->getDirectionInWorld(), Vec3(0, 0, -2)) << "the uniform is normalised, the direction is not";
}

INSTANTIATE_TEST_SUITE_P(VertexArrays, MeshCommandTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Names the two instances after the parameter so failures show which
                             // VAO mode ran.
                             return info.param ? "WithVAO" : "WithoutVAO";
                         });

}  // namespace
}  // namespace ge

namespace ge {
namespace {

// Mesh commands queued on the renderer: consecutive ones of one material share one
// bound state, a skip-batching one draws alone, and every state change is undone
// once the renderer is done with them.
TEST_P(MeshCommandTest, RendererDrawsQueuedMeshCommandsAndRestoresTheState) {
    GLProgramState* state = stateFor(kUnlitVertex, kUnlitFragment, false);
    prepare(state);
    command->setDisplayColor(Vec4(1, 1, 1, 1));
    command->setCullFaceEnabled(true);
    command->setCullFace(GL_BACK);
    MeshCommand second;
    second.init(0, 0, state, BlendFunc::DISABLE, vbo, ibo, GL_TRIANGLES, GL_UNSIGNED_SHORT, 3, Mat4::IDENTITY, 0);
    second.setDisplayColor(Vec4(1, 1, 1, 1));
    second.setCullFaceEnabled(true);
    second.setCullFace(GL_BACK);
    // The shared material ID is a precondition for the renderer to treat the first two commands as
    // one material.
    ASSERT_EQ(second.getMaterialID(), command->getMaterialID());
    MeshCommand alone;
    alone.init(0, 0, state, BlendFunc::DISABLE, vbo, ibo, GL_TRIANGLES, GL_UNSIGNED_SHORT, 3, Mat4::IDENTITY, 0);
    // Skip batching makes this command draw on its own even though it shares the same material
    // inputs.
    alone.setSkipBatching(true);

    // Culling is off before rendering, so the final check shows the renderer undid the commands'
    // culling.
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Renderer* renderer = director->getRenderer();
    renderer->setDrawnBatches(0);
    renderer->setDrawnVertices(0);
    renderer->addCommand(command.get());
    renderer->addCommand(&second);
    renderer->addCommand(&alone);
    renderer->render();

    EXPECT_TRUE(near(pixel(20, 20), Rgb{255, 255, 255}));
    EXPECT_TRUE(near(pixel(300, 300), Rgb{0, 0, 0}));
    // Three commands of 3 vertices each give 3 batches and 9 vertices.
    EXPECT_EQ(renderer->getDrawnBatches(), 3);
    EXPECT_EQ(renderer->getDrawnVertices(), 9);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace ge
