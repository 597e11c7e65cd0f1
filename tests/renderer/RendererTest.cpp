/*
 * Drives Renderer end to end in a real GL context, once with vertex array objects allowed and once
 * without. It checks pixels read back from a 32 by 32 offscreen renderbuffer as well as the
 * renderer's counts of drawn batches and vertices. Each test queues commands with addCommand,
 * calls render, then reads pixels. Quad and custom commands live in fixture deques so their
 * addresses stay valid for the whole test. Together the expectations fix the batching rules:
 * consecutive quads of one material share a draw call, while a material change, a command that is
 * not a quad, skipped batching or a full batch each start a new one.
 */
#include "foundation/Mat4.h"
#include "renderer/BatchCommand.h"
#include "renderer/Configuration.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/GroupCommand.h"
#include "renderer/IndexBuffer.h"
#include "renderer/Primitive.h"
#include "renderer/PrimitiveCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TrianglesCommand.h"
#include "renderer/VertexBuffer.h"
#include "renderer/VertexData.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Clip x from -1 to 0 covers pixel columns 0 to 15, and 0 to 1 covers 16 to 31. Probes at 4, 8, 24
// and 28 therefore sit well inside one half.
constexpr int kSize = 32;

// Channels are held as int so that EXPECT_EQ and EXPECT_NEAR compare and print numbers rather than
// characters.
struct Pixel {
    int r, g, b, a;
};

// The renderer drawing into a small framebuffer of its own; the batch programs
// take positions straight as clip coordinates (no projection is loaded).
class RendererTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        ge::Configuration* configuration = ge::Configuration::getInstance();
        configuration->gatherGPUInfo();
        configuration->setVertexArrayObjectsAllowed(GetParam());
        ge::invalidateStateCache();

        // The framebuffer stays bound for the whole test, so both render and glReadPixels use this
        // renderbuffer.
        glGenFramebuffers(1, &_framebuffer);
        glGenRenderbuffers(1, &_colour);
        glBindRenderbuffer(GL_RENDERBUFFER, _colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _colour);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        // Drawn through a white texel, a quad shows its vertex colour. The black texture marks a
        // stale texture binding.
        _white = makeTexture(255);
        _black = makeTexture(0);
        _state =
            ge::GLProgramState::getOrCreateWithGLProgramName(ge::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
        _uniformState =
            ge::GLProgramState::getOrCreateWithGLProgramName(ge::GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR);
        ASSERT_NE(_state, nullptr);
        ASSERT_NE(_uniformState, nullptr);

        _renderer = std::make_unique<ge::Renderer>();
        _renderer->initGLView();
        ASSERT_EQ(_renderer->isUsingVAO(), GetParam());
    }

    // The renderer goes first, before the textures and framebuffer it may still reference. VAOs
    // are allowed again so later tests start that way, and glGetError catches any error the test
    // left behind.
    void TearDown() override {
        _renderer.reset();
        ge::deleteTexture(_white);
        ge::deleteTexture(_black);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &_colour);
        glDeleteFramebuffers(1, &_framebuffer);
        ge::Configuration::getInstance()->setVertexArrayObjectsAllowed(true);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Leaves the new texture bound through ge::bindTexture2D. GL_NEAREST for the min filter makes
    // the single-level texture complete without mipmaps.
    static GLuint makeTexture(unsigned char value) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        ge::bindTexture2D(texture);
        const unsigned char pixel[4] = {value, value, value, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    // A quad over clip coordinates x0..x1, y0..y1.
    static ge::V3F_C4B_T2F_Quad quad(float x0, float y0, float x1, float y1, ge::Color4B colour) {
        // Texture coordinates run 0 to 1 across the quad. tl sits at (x0, y1) and br at (x1, y0).
        ge::V3F_C4B_T2F_Quad q;
        q.tl = {ge::Vec3(x0, y1, 0), colour, {0, 1}};
        q.bl = {ge::Vec3(x0, y0, 0), colour, {0, 0}};
        q.tr = {ge::Vec3(x1, y1, 0), colour, {1, 1}};
        q.br = {ge::Vec3(x1, y0, 0), colour, {1, 0}};
        return q;
    }

    // A new quad command kept alive by the fixture.
    ge::QuadCommand* quadCommand(GLuint texture, ge::GLProgramState* state, ge::BlendFunc blend,
                                 ge::V3F_C4B_T2F_Quad* quads, ssize_t count, float z = 0) {
        // std::deque never moves existing elements on emplace_back, so pointers handed out earlier
        // stay valid.
        _quadCommands.emplace_back();
        _quadCommands.back().init(z, texture, state, blend, quads, count, ge::Mat4::IDENTITY, 0);
        return &_quadCommands.back();
    }
    ge::CustomCommand* customCommand(float z, std::function<void()> func) {
        _customCommands.emplace_back();
        _customCommands.back().init(z, ge::Mat4::IDENTITY, 0);
        // The command keeps a moved copy of func, which it runs when drawn.
        _customCommands.back().func = std::move(func);
        return &_customCommands.back();
    }

    // glReadPixels counts y from the bottom, so y 4 probes the lower half and y 28 the upper half.
    static Pixel pixel(int x, int y) {
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

    GLuint _framebuffer = 0, _colour = 0, _white = 0, _black = 0;
    ge::GLProgramState* _state = nullptr;
    ge::GLProgramState* _uniformState = nullptr;
    std::unique_ptr<ge::Renderer> _renderer;
    std::deque<ge::QuadCommand> _quadCommands;
    std::deque<ge::CustomCommand> _customCommands;
};

const ge::BlendFunc kAlpha = ge::BlendFunc::ALPHA_NON_PREMULTIPLIED;

// All three quads share texture, program and blend, so one batch of 3 × 6 = 18 counted vertices is
// expected. (4,16) is in the red left quad, (28,4) in the blue lower right one, and (28,28) in the
// green upper right one.
TEST_P(RendererTest, BatchedQuadsOfOneMaterialDrawTheirOwnColours) {
    std::vector<ge::V3F_C4B_T2F_Quad> left{quad(-1, -1, 0, 1, ge::Color4B(255, 0, 0, 255))};
    std::vector<ge::V3F_C4B_T2F_Quad> right{quad(0, -1, 1, 0, ge::Color4B(0, 0, 255, 255)),
                                            quad(0, 0, 1, 1, ge::Color4B(0, 255, 0, 255))};
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, left.data(), 1));
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, right.data(), 2));
    _renderer->render();

    EXPECT_EQ(_renderer->getDrawnBatches(), 1);
    EXPECT_EQ(_renderer->getDrawnVertices(), 18);
    Pixel l = pixel(4, 16), bottomRight = pixel(28, 4), topRight = pixel(28, 28);
    EXPECT_EQ(l.r, 255);
    EXPECT_EQ(l.b, 0);
    EXPECT_EQ(bottomRight.b, 255);
    EXPECT_EQ(bottomRight.r, 0);
    EXPECT_EQ(topRight.g, 255);
    EXPECT_EQ(topRight.b, 0);
}

TEST_P(RendererTest, HalfAlphaQuadBlendsOverWhatIsBelow) {
    std::vector<ge::V3F_C4B_T2F_Quad> below{quad(-1, -1, 1, 1, ge::Color4B(0, 0, 255, 255))};
    std::vector<ge::V3F_C4B_T2F_Quad> above{quad(-1, -1, 1, 1, ge::Color4B(255, 0, 0, 128))};
    // The half-alpha quad is added first with order 1, and the opaque blue one after it with order
    // -1. Negative orders are drawn first, so blue still lands below. Red comes out at 255 ×
    // 128/255 ≈ 128 and blue at 255 × 127/255 = 127.
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, above.data(), 1, 1));
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, below.data(), 1, -1));
    _renderer->render();
    Pixel p = pixel(16, 16);
    EXPECT_NEAR(p.r, 128, 2);
    EXPECT_NEAR(p.b, 127, 2);
}

// After a flush the next batch applies its material again, even when its id is
// the one drawn last: the command in between may have changed GL state.
TEST_P(RendererTest, MaterialIsAppliedAgainAfterAnotherCommandRan) {
    std::vector<ge::V3F_C4B_T2F_Quad> first{quad(-1, -1, 0, 1, ge::Color4B::WHITE)};
    std::vector<ge::V3F_C4B_T2F_Quad> second{quad(0, -1, 1, 1, ge::Color4B::WHITE)};
    ge::QuadCommand* alone = quadCommand(_white, _state, ge::BlendFunc::DISABLE, first.data(), 1);
    // alone is drawn on its own. The second quad has the same material id, so it only samples
    // white if the renderer rebinds white after the custom command bound black.
    alone->setSkipBatching(true);
    _renderer->addCommand(alone);
    _renderer->addCommand(customCommand(0, [this] { ge::bindTexture2D(_black); }));
    _renderer->addCommand(quadCommand(_white, _state, ge::BlendFunc::DISABLE, second.data(), 1));
    _renderer->render();

    EXPECT_EQ(pixel(8, 16).r, 255);
    EXPECT_EQ(pixel(24, 16).r, 255) << "the second quad drew with the texture the custom command bound";
}

TEST_P(RendererTest, CommandWithMoreQuadsThanOneBatchIsDrawnWhole) {
    // With MAX_QUADS_PER_BATCH + 1 quads the command needs two batches: a full one, then one
    // holding the last, green, full-screen quad. Both count six vertices per quad.
    const ssize_t count = ge::Renderer::MAX_QUADS_PER_BATCH + 1;
    // Every quad but the last is off screen; the last covers the framebuffer.
    std::vector<ge::V3F_C4B_T2F_Quad> quads(count, quad(2, 2, 3, 3, ge::Color4B::RED));
    quads.back() = quad(-1, -1, 1, 1, ge::Color4B::GREEN);
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, quads.data(), count));
    _renderer->render();

    EXPECT_EQ(_renderer->getDrawnBatches(), 2);
    EXPECT_EQ(_renderer->getDrawnVertices(), count * 6);
    EXPECT_EQ(pixel(16, 16).g, 255);
}

// The oversized command's vertex count exceeds VBO_SIZE. It is expected to be dropped whole,
// leaving one batch of the fitting command's 3 vertices.
TEST_P(RendererTest, TrianglesCommandLargerThanOneBatchIsRefused) {
    std::vector<ge::V3F_C4B_T2F> vertices(ge::Renderer::VBO_SIZE + 1);
    std::vector<unsigned short> indices{0, 1, 2};
    ge::TrianglesCommand tooLarge;
    tooLarge.init(0, _white, _state, kAlpha,
                  {vertices.data(), indices.data(), static_cast<ssize_t>(vertices.size()), 3}, ge::Mat4::IDENTITY, 0);
    // Corners at (-1,-1), (3,-1) and (-1,3) make one triangle that covers the whole clip square,
    // so the centre pixel must be green.
    ge::V3F_C4B_T2F triangle[3] = {{ge::Vec3(-1, -1, 0), ge::Color4B::GREEN, {0, 0}},
                                   {ge::Vec3(3, -1, 0), ge::Color4B::GREEN, {1, 0}},
                                   {ge::Vec3(-1, 3, 0), ge::Color4B::GREEN, {0, 1}}};
    ge::TrianglesCommand fitting;
    fitting.init(0, _white, _state, kAlpha, {triangle, indices.data(), 3, 3}, ge::Mat4::IDENTITY, 0);
    _renderer->addCommand(&tooLarge);
    _renderer->addCommand(&fitting);
    _renderer->render();

    EXPECT_EQ(_renderer->getDrawnBatches(), 1);
    EXPECT_EQ(_renderer->getDrawnVertices(), 3);
    EXPECT_EQ(pixel(16, 16).g, 255);
}

TEST_P(RendererTest, NothingIsDrawnBeforeTheGLViewAndTheQueuesStillEmpty) {
    // fresh shares the test's GL context but has had no initGLView yet. Its first render must draw
    // nothing, and the second render, after initGLView, must not draw the quad queued before it
    // either.
    ge::Renderer fresh;
    std::vector<ge::V3F_C4B_T2F_Quad> quads{quad(-1, -1, 1, 1, ge::Color4B::RED)};
    fresh.addCommand(quadCommand(_white, _state, kAlpha, quads.data(), 1));
    fresh.render();
    fresh.initGLView();
    fresh.render();
    EXPECT_EQ(fresh.getDrawnBatches(), 0);
    EXPECT_EQ(pixel(16, 16).r, 0);
}

// Draw calls for command sequences: A and B are quad commands of two materials,
// S an A quad that skips batching, 0 a quad whose program has a uniform value of
// its own (never batched), C a custom command that draws nothing.
struct Sequence {
    // One letter per command, as the comment above describes.
    const char* commands;
    // The expected value of getDrawnBatches after render.
    int drawCalls;
};

TEST_P(RendererTest, DrawCallsForCommandSequences) {
    // A material change flushes, so "ABA" takes 3. A custom command also ends a run, so "ACA" and
    // "AACAA" take 2 each. Quads with material id 0 are never merged, so "00" takes 2. "C" and ""
    // take none.
    const Sequence table[] = {
        {"AA", 1}, {"AAAA", 1}, {"AB", 2},  {"ABA", 3}, {"ACA", 2}, {"AACAA", 2},
        {"00", 2}, {"A0A", 3},  {"ASA", 3}, {"SS", 2},  {"C", 0},   {"", 0},
    };
    std::vector<ge::V3F_C4B_T2F_Quad> quads(1, quad(-1, -1, 1, 1, ge::Color4B::WHITE));
    for (const Sequence& row : table) {
        SCOPED_TRACE(row.commands);
        // Both counters are zeroed per row so each row's totals stand alone.
        _renderer->setDrawnBatches(0);
        _renderer->setDrawnVertices(0);
        int quadsQueued = 0;
        for (const char* c = row.commands; *c; ++c) {
            switch (*c) {
                case 'A':
                case 'S': {
                    ge::QuadCommand* command = quadCommand(_white, _state, kAlpha, quads.data(), 1);
                    command->setSkipBatching(*c == 'S');
                    _renderer->addCommand(command);
                    break;
                }
                case 'B':
                    _renderer->addCommand(quadCommand(_white, _state, ge::BlendFunc::ADDITIVE, quads.data(), 1));
                    break;
                case '0':
                    _renderer->addCommand(quadCommand(_white, _uniformState, kAlpha, quads.data(), 1));
                    break;
                case 'C':
                    _renderer->addCommand(customCommand(0, [] {}));
                    // continue skips the ++quadsQueued below, since a custom command adds no
                    // vertices.
                    continue;
            }
            ++quadsQueued;
        }
        _renderer->render();
        EXPECT_EQ(_renderer->getDrawnBatches(), row.drawCalls);
        EXPECT_EQ(_renderer->getDrawnVertices(), quadsQueued * 6);
    }
}

TEST_P(RendererTest, BatchSplitsBeforeTheQuadThatWouldOverflowIt) {
    // full-1 quads plus one more exactly fill a batch. The third command's quad would overflow it
    // and starts a second batch, for (full-1+1+1) × 6 = (full+1) × 6 vertices.
    const ssize_t full = ge::Renderer::MAX_QUADS_PER_BATCH;
    std::vector<ge::V3F_C4B_T2F_Quad> quads(full, quad(2, 2, 3, 3, ge::Color4B::WHITE));
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, quads.data(), full - 1));
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, quads.data(), 1));
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, quads.data(), 1));
    _renderer->render();
    EXPECT_EQ(_renderer->getDrawnBatches(), 2);
    EXPECT_EQ(_renderer->getDrawnVertices(), (full + 1) * 6);
}

TEST_P(RendererTest, GroupQueueIsDrawnWhereTheGroupCommandSits) {
    std::string order;
    // Each call returns a closure that appends its letter to order when the custom command runs.
    auto mark = [&order](char c) { return [&order, c] { order += c; }; };
    ge::GroupCommand group(_renderer->getGroupCommandManager());
    group.init(0);
    _renderer->addCommand(customCommand(0, mark('a')));
    _renderer->addCommand(&group);
    // Between pushGroup and popGroup, addCommand files commands into the group's own queue instead
    // of the main one.
    _renderer->pushGroup(group.getRenderQueueID());
    _renderer->addCommand(customCommand(1, mark('z')));
    _renderer->addCommand(customCommand(0, mark('g')));
    _renderer->popGroup();
    _renderer->addCommand(customCommand(0, mark('b')));
    _renderer->addCommand(customCommand(-1, mark('n')));
    _renderer->render();
    // n, with order -1, is drawn first. Then come the order-0 commands a, the group and b in
    // arrival order. Inside the group, g (order 0) precedes z (order 1).
    EXPECT_EQ(order, "nagzb");
}

TEST_P(RendererTest, GroupQueueIdsAreReusedAfterTheirCommandsGo) {
    int first = 0;
    {
        ge::GroupCommand a(_renderer->getGroupCommandManager());
        ge::GroupCommand b(_renderer->getGroupCommandManager());
        first = a.getRenderQueueID();
        // Live group commands must hold distinct queue ids.
        EXPECT_NE(first, b.getRenderQueueID());
    }
    ge::GroupCommand c(_renderer->getGroupCommandManager());
    ge::GroupCommand d(_renderer->getGroupCommandManager());
    // After a and b are destroyed, c and d are expected to take back first and first + 1. For
    // example, with first = 1 the ids 1 and 2 sum to 3, while fresh larger ids would not.
    EXPECT_EQ(c.getRenderQueueID() + d.getRenderQueueID(), first + first + 1) << "new queues were made";
}

TEST_P(RendererTest, MaterialIdCoversProgramTextureAndBlendButNeverUniformValues) {
    ge::V3F_C4B_T2F_Quad q = quad(0, 0, 1, 1, ge::Color4B::WHITE);
    ge::QuadCommand* a = quadCommand(_white, _state, kAlpha, &q, 1);
    ge::QuadCommand* same = quadCommand(_white, _state, kAlpha, &q, 1);
    ge::QuadCommand* otherBlend = quadCommand(_white, _state, {GL_SRC_ALPHA, GL_ONE}, &q, 1);
    ge::QuadCommand* otherTexture = quadCommand(_black, _state, kAlpha, &q, 1);
    ge::QuadCommand* withUniform = quadCommand(_white, _uniformState, kAlpha, &q, 1);
    EXPECT_NE(a->getMaterialID(), 0u);
    EXPECT_EQ(a->getMaterialID(), same->getMaterialID());
    EXPECT_NE(a->getMaterialID(), otherBlend->getMaterialID());
    EXPECT_NE(a->getMaterialID(), otherTexture->getMaterialID());
    // A program state with a uniform value of its own yields id 0, so its quads are never batched,
    // as the "00" row shows.
    EXPECT_EQ(withUniform->getMaterialID(), 0u);
}

// An indexed primitive from its own buffers draws between the batches around it.
TEST_P(RendererTest, PrimitiveDrawsFromItsOwnBuffers) {
    // Two triangles over clip x 0 to 1 paint the right half blue, while the quads before and after
    // paint the left half red.
    ge::V3F_C4B_T2F vertices[4] = {{ge::Vec3(0, -1, 0), ge::Color4B::BLUE, {0, 0}},
                                   {ge::Vec3(1, -1, 0), ge::Color4B::BLUE, {1, 0}},
                                   {ge::Vec3(0, 1, 0), ge::Color4B::BLUE, {0, 1}},
                                   {ge::Vec3(1, 1, 0), ge::Color4B::BLUE, {1, 1}}};
    const unsigned short indices[6] = {0, 1, 2, 3, 2, 1};
    ge::VertexBuffer* vertexBuffer = ge::VertexBuffer::create(sizeof(ge::V3F_C4B_T2F), 4);
    ge::IndexBuffer* indexBuffer = ge::IndexBuffer::create(ge::IndexBuffer::IndexType::INDEX_TYPE_SHORT_16, 6);
    ASSERT_TRUE(vertexBuffer->updateVertices(vertices, 4, 0));
    ASSERT_TRUE(indexBuffer->updateIndices(indices, 6, 0));
    // Offset 1 plus 6 indices would end one past the buffer's 6 slots, so the write must be
    // refused.
    EXPECT_FALSE(indexBuffer->updateIndices(indices, 6, 1)) << "wrote past the buffer";
    ge::VertexData* data = ge::VertexData::create();
    data->setStream(vertexBuffer, {false, 0, 0, GL_FLOAT, 3});
    data->setStream(vertexBuffer, {true, 12, 1, GL_UNSIGNED_BYTE, 4});
    data->setStream(vertexBuffer, {false, 16, 2, GL_FLOAT, 2});
    ge::Primitive* primitive = ge::Primitive::create(data, indexBuffer, GL_TRIANGLES);
    primitive->setCount(6);
    ge::PrimitiveCommand command;
    command.init(0, _white, _state, kAlpha, primitive, ge::Mat4::IDENTITY, 0);

    std::vector<ge::V3F_C4B_T2F_Quad> left{quad(-1, -1, 0, 1, ge::Color4B::RED)};
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, left.data(), 1));
    _renderer->addCommand(&command);
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, left.data(), 1));
    _renderer->render();

    // The primitive splits the two same-material quads into separate batches: 3 draw calls, and 6
    // + 6 + 6 = 18 vertices.
    EXPECT_EQ(_renderer->getDrawnBatches(), 3);
    EXPECT_EQ(_renderer->getDrawnVertices(), 18);
    EXPECT_EQ(pixel(8, 16).r, 255);
    EXPECT_EQ(pixel(24, 16).b, 255);
}

TEST_P(RendererTest, BatchCommandDrawsItsAtlasBetweenTheQuadBatches) {
    auto* texture = new ge::Texture2D();
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(texture->initWithData(white, 4, ge::Texture2D::PixelFormat::RGBA8888, 1, 1, ge::Size(1, 1)));
    auto* atlas = new ge::TextureAtlas();
    ASSERT_TRUE(atlas->initWithTexture(texture, 1));
    ge::V3F_C4B_T2F_Quad right = quad(0, -1, 1, 1, ge::Color4B::GREEN);
    atlas->insertQuad(&right, 0);
    ge::BatchCommand command;
    command.init(0, ge::GLProgramCache::getInstance()->getGLProgram(ge::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR),
                 ge::BlendFunc::DISABLE, atlas, ge::Mat4::IDENTITY, 0);
    // The command takes its texture id from the atlas's texture.
    EXPECT_EQ(command.getTextureID(), texture->getName());

    std::vector<ge::V3F_C4B_T2F_Quad> left{quad(-1, -1, 0, 1, ge::Color4B::RED)};
    _renderer->addCommand(quadCommand(_white, _state, kAlpha, left.data(), 1));
    _renderer->addCommand(&command);
    _renderer->render();
    EXPECT_EQ(pixel(8, 16).r, 255);
    EXPECT_EQ(pixel(24, 16).g, 255);
    // Blending is disabled, so the green atlas quad fully replaces the pixel and red must read 0.
    EXPECT_EQ(pixel(24, 16).r, 0);
    atlas->release();
    texture->release();
}

// Every TEST_P runs twice, named WithVAO and WithoutVAO, with GetParam true and false.
INSTANTIATE_TEST_SUITE_P(VertexArrays, RendererTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithVAO" : "WithoutVAO");
                         });

}  // namespace
