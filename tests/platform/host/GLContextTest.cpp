/*
 * Checks how the host GL context turns a drawable layer into renderbuffer storage and presents it
 * back. makeSurface gives a renderbuffer storage from a layer and attaches it to a framebuffer. A
 * test then draws with clears and calls presentRenderbuffer on the bound renderbuffer, which
 * copies its pixels into the layer's kept frame, or onto the window when the window is not
 * headless. All tests share the one context from ge::test::glContext() and its GL state, so each
 * sets the scissor and clear state it relies on and checks that presenting leaves the engine's
 * bindings as they were.
 */
#include "platform/host/DrawableLayer.h"
#include "platform/host/GLContext.h"
#include "platform/host/Window.h"
#include "support/GLTestContext.h"
#include "support/TestEnvironment.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace {

// Owns one framebuffer name and one renderbuffer name for a test and deletes both when the test
// ends; names still 0 because the helper stopped early are ignored by the GL delete calls.
struct Surface {
    GLuint framebuffer = 0;
    GLuint color = 0;
    ~Surface() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &color);
    }
};

// Generates the two names, binds both and asks the shared context to back the bound renderbuffer
// with the layer's pixels, then attaches it as colour 0. Both stay bound on return, and callers
// rely on that: presentRenderbuffer and the size queries act on the current GL_RENDERBUFFER
// binding.
void makeSurface(Surface& s, ge::host::DrawableLayer& layer) {
    ge::host::GLContext* context = ge::test::glContext();
    ASSERT_NE(context, nullptr);
    glGenFramebuffers(1, &s.framebuffer);
    glGenRenderbuffers(1, &s.color);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s.color);
    ASSERT_TRUE(context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, &layer));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.color);
    // A complete framebuffer shows the layer-backed storage has a usable size and format before
    // anything is drawn into it.
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

TEST(GLContextTest, DrawableStorageHasTheLayersPixelSize) {
    ge::host::DrawableLayer layer;
    // Bounds are in points and the scale multiplies them: 320 x 568 at scale 2 should give 640 x
    // 1136 pixels of storage.
    layer.setBounds(320, 568);
    layer.setContentsScale(2);
    Surface s;
    makeSurface(s, layer);
    GLint width = 0, height = 0;
    // Reads the renderbuffer still bound by makeSurface.
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 1136);
}

TEST(GLContextTest, PresentKeepsTheFrameTopRowFirstAndLeavesBindingsAlone) {
    ge::host::DrawableLayer layer;
    layer.setBounds(8, 6);
    Surface s;
    makeSurface(s, layer);
    // The scissor state is shared with every other test on the context, so it is switched off
    // explicitly before a full clear.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top row (GL's last) in red.
    glEnable(GL_SCISSOR_TEST);
    // GL counts rows from the bottom, so in a surface 6 rows high, y = 5 with height 1 is the
    // topmost row.
    glScissor(0, 5, 8, 1);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    ASSERT_TRUE(ge::test::glContext()->presentRenderbuffer(GL_RENDERBUFFER));
    ASSERT_EQ(layer.presentedWidth(), 8);
    ASSERT_EQ(layer.presentedHeight(), 6);
    const auto& frame = layer.presentedFrame();
    // The presented frame must start with the top row: its first pixel is the red row even though
    // GL stores that row last.
    EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Row 5 of the frame starts 5 rows x 8 pixels x 4 bytes = 160 bytes in; it is GL's bottom row,
    // still blue.
    size_t lastRow = 5 * 8 * 4;
    EXPECT_EQ(std::vector<uint8_t>(frame.begin() + lastRow, frame.begin() + lastRow + 4),
              (std::vector<uint8_t>{0, 0, 255, 255}));

    // Whatever presenting binds along the way, the engine's own framebuffer must be bound again
    // afterwards.
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(static_cast<GLuint>(framebuffer), s.framebuffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Nothing shows through an opaque layer: its kept frame is opaque whatever alpha
// was drawn, while a translucent layer keeps the alpha as drawn.
TEST(GLContextTest, OpaqueLayerKeepsAnOpaqueFrame) {
    // The same drawing is done once with an opaque layer and once with a translucent one;
    // SCOPED_TRACE names the pass a failure came from.
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "translucent");
        ge::host::DrawableLayer layer;
        layer.setBounds(4, 4);
        layer.setOpaque(opaque);
        Surface s;
        makeSurface(s, layer);
        glDisable(GL_SCISSOR_TEST);
        // Green with alpha 0: the colour channels must survive in both passes, and only alpha
        // depends on the layer.
        glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(ge::test::glContext()->presentRenderbuffer(GL_RENDERBUFFER));
        const auto& frame = layer.presentedFrame();
        ASSERT_EQ(frame.size(), 4u * 4u * 4u);
        // The frame is 4 x 4 pixels of RGBA bytes, so stepping by 4 visits each pixel; offset 1 is
        // green and offset 3 is alpha.
        for (size_t i = 0; i < frame.size(); i += 4) {
            ASSERT_EQ(frame[i + 1], 255) << i;
            ASSERT_EQ(frame[i + 3], opaque ? 255 : 0) << i;
        }
    }
}

// A renderbuffer given ordinary storage has no layer behind it, so presenting it must fail rather
// than copy anywhere.
TEST(GLContextTest, PresentRefusesARenderbufferWithoutDrawableStorage) {
    ASSERT_NE(ge::test::glContext(), nullptr);
    GLuint plain = 0;
    glGenRenderbuffers(1, &plain);
    glBindRenderbuffer(GL_RENDERBUFFER, plain);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 4, 4);
    EXPECT_FALSE(ge::test::glContext()->presentRenderbuffer(GL_RENDERBUFFER));
    glDeleteRenderbuffers(1, &plain);
}

TEST(GLContextTest, SavedFrameIsAPngOfThePresentedPixels) {
    ge::host::DrawableLayer layer;
    // Before any present the layer holds no frame, so saving has nothing to write and returns
    // false.
    EXPECT_FALSE(layer.savePresentedFrame((ge::test::makeTempDir("png") / "none.png").string()));

    layer.setBounds(4, 3);
    Surface s;
    makeSurface(s, layer);
    // The colour is incidental; the checks below read only the file's header and dimensions.
    glClearColor(176 / 255.0f, 232 / 255.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(ge::test::glContext()->presentRenderbuffer(GL_RENDERBUFFER));
    auto path = ge::test::makeTempDir("png") / "frame.png";
    ASSERT_TRUE(layer.savePresentedFrame(path.string()));

    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The eight-byte PNG signature is followed by the IHDR chunk's four-byte length and four-byte
    // type, and its width and height end at byte 23, so a shorter file cannot hold them.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    // IHDR width and height, big-endian.
    EXPECT_EQ(bytes[19], 4);
    // Width fills bytes 16 to 19 and height bytes 20 to 23; values this small sit wholly in the
    // last byte of each.
    EXPECT_EQ(bytes[23], 3);
    // The path runs through a directory named missing that nothing here creates, so the file
    // cannot be opened and saving reports failure.
    EXPECT_FALSE(layer.savePresentedFrame((ge::test::makeTempDir("png") / "missing" / "x.png").string()));
}

}  // namespace

namespace {

TEST(GLContextTest, PresentingToTheWindowScalesTheFrameToFitAndKeepsTheEnginesState) {
    ge::host::DrawableLayer layer;
    layer.setBounds(32, 64);  // taller than the 16 x 16 window: bars left and right
    Surface s;
    makeSurface(s, layer);
    auto* window = ge::host::Window::instance();
    // Viewport, scissor box and colour mask are set to values unlike any a full-window draw would
    // use, so reading them back shows whether presenting restored them.
    glViewport(0, 0, 32, 64);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    // The clear comes before the mask turns green writes off, so the layer holds full green.
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(1, 2, 3, 4);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);

    // Headless mode is off only around the one call and back on before any assertion, so a failing
    // check cannot leave the window live for later tests.
    window->setHeadless(false);
    bool presented = ge::test::glContext()->presentRenderbuffer(GL_RENDERBUFFER);
    window->setHeadless(true);
    ASSERT_TRUE(presented);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The engine's framebuffer, scissor, mask and viewport are as they were.
    GLint binding = 0, viewport[4] = {}, box[4] = {};
    GLboolean mask[4] = {};
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(static_cast<GLuint>(binding), s.framebuffer);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // box[2] is the scissor width, viewport[3] the viewport height and mask[1] the green write
    // flag turned off above.
    EXPECT_EQ(box[2], 3);
    EXPECT_EQ(viewport[3], 64);
    EXPECT_FALSE(mask[1]);
    // Back to the defaults that the other tests on the shared context assume.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // The window's surface: green in the middle, black bars at the sides.
    int width = 0, height = 0;
    window->drawableSize(width, height);
    ge::host::FitRect place = window->screenPlacement();
    // A placement narrower than the surface means column 0 lies in a bar and can be sampled as
    // one.
    ASSERT_LT(place.width, width);
    // Framebuffer 0 is the window's surface; reads ignore scissor and mask, and s.framebuffer is
    // bound again afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    unsigned char centre[4] = {}, side[4] = {};
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(0, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, side);
    glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(side[1], 0);
}

}  // namespace
