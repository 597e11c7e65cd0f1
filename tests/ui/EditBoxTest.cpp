#include "foundation/ScriptEngineManager.h"
#include "integration/RunningEngine.h"
#include "platform/host/DrawableLayer.h"
#include "ui/EditBox.h"
#include "ui/EditBoxDelegate.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ge::test {
namespace {

// Writes down every notice of the edit box, in order.
struct Recorder : public ui::EditBoxDelegate {
    std::vector<std::string> seen;
    ui::EditBox* box = nullptr;
    void editBoxEditingDidBegin(ui::EditBox* editBox) override { note("began", editBox); }
    void editBoxEditingDidEnd(ui::EditBox* editBox) override { note("ended", editBox); }
    void editBoxTextChanged(ui::EditBox* editBox, const std::string& text) override {
        note("changed:" + text, editBox);
    }
    void editBoxReturn(ui::EditBox* editBox) override { note("return", editBox); }
    void note(const std::string& what, ui::EditBox* editBox) {
        seen.push_back(editBox == box ? what : what + "(other box)");
    }
};

// Events go into SDL's queue as the desktop would put them there; the window
// reads them at the next refresh.
void typeText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    SDL_PushEvent(&event);
}

void compose(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    std::strncpy(event.edit.text, utf8, sizeof(event.edit.text) - 1);
    SDL_PushEvent(&event);
}

void pressKey(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

class EditBoxTest : public RunningEngine {
  protected:
    void SetUp() override {
        start(320, 480, ResolutionPolicy::SHOW_ALL);
        box = ui::EditBox::create(Rect(20, 100, 200, 30));
        ASSERT_NE(box, nullptr);
        box->retain();
        recorder.box = box;
        box->setDelegate(&recorder);
    }
    void TearDown() override {
        if (box) box->release();
        box = nullptr;
        RunningEngine::TearDown();
    }
    UICustomUITextField* field() { return box->getNativeView()->textField(); }

    ui::EditBox* box = nullptr;
    Recorder recorder;
};

// Opening the keyboard lays the field over the GL view and starts editing; text,
// input-method composition, Backspace and Return come through the host window's
// event queue and reach the field and the delegate.
TEST_F(EditBoxTest, KeyboardInputThroughTheHostWindowReachesTheFieldAndItsDelegate) {
    host::Window* window = host::Window::instance();
    typeText("lost");
    tick();
    EXPECT_STREQ(box->getText(), "");

    box->openKeyboard();
    EXPECT_TRUE(box->isEditing());
    EXPECT_TRUE(view->subviews().contains(field()));
    EXPECT_EQ(window->keyboardResponder(), field());
    EXPECT_TRUE(window->isTextInputActive());

    typeText("ab");
    typeText("c");
    tick();
    EXPECT_STREQ(box->getText(), "abc");
    pressKey(SDLK_BACKSPACE);
    tick();
    EXPECT_STREQ(box->getText(), "ab");
    // A composition shows in the field but is text only once committed.
    compose(u8"か");
    tick();
    EXPECT_EQ(field()->markedText(), u8"か");
    EXPECT_STREQ(box->getText(), "ab");
    compose("");
    typeText(u8"か");
    tick();
    EXPECT_EQ(field()->markedText(), "");
    EXPECT_STREQ(box->getText(), u8"abか");

    pressKey(SDLK_RETURN);
    tick();
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(view->subviews().contains(field()));
    EXPECT_EQ(window->keyboardResponder(), nullptr);
    EXPECT_FALSE(window->isTextInputActive());
    EXPECT_STREQ(box->getText(), u8"abか");
    std::vector<std::string> expected = {"began",       "changed:ab", "changed:abc", "changed:ab",
                                         u8"changed:abか", "ended",      "return"};
    EXPECT_EQ(recorder.seen, expected);

    // Once editing is over, typing reaches nobody.
    typeText("z");
    pressKey(SDLK_BACKSPACE);
    tick();
    EXPECT_STREQ(box->getText(), u8"abか");
    EXPECT_EQ(recorder.seen.size(), expected.size());
}

// The limit counts UTF-16 code units: a character outside the basic plane counts two.
TEST_F(EditBoxTest, LengthLimitCountsUtf16Units) {
    const char* emoji = "\xF0\x9F\x98\x80";  // U+1F600, two code units
    struct Case {
        const char* name;
        std::string before;
        TextRange range;
        std::string replacement;
        bool accepted;
    } cases[] = {
        {"one more at four", "abcd", {4, 0}, "e", true},
        {"two more at four", "abcd", {4, 0}, "ef", false},
        {"three for two selected at four", "abcd", {1, 2}, "xyz", true},
        {"a surrogate pair at four", "abcd", {4, 0}, emoji, false},
        {"a surrogate pair at three", "abc", {3, 0}, emoji, true},
        {"a pair counts two already", std::string("ab") + emoji, {4, 0}, "c", true},
        {"and refuses two more", std::string("ab") + emoji, {4, 0}, "cd", false},
    };
    box->setMaxLength(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field()->setText(c.before);
        EXPECT_EQ(box->getNativeView()->textFieldShouldChangeCharactersInRange(field(), c.range, c.replacement),
                  c.accepted);
    }
    // No limit at all when negative.
    box->setMaxLength(-1);
    field()->setText("abcdefgh");
    EXPECT_TRUE(box->getNativeView()->textFieldShouldChangeCharactersInRange(field(), {8, 0}, "ijkl"));

    // Typed: a refused change leaves the text as it was and tells nobody.
    box->setMaxLength(5);
    field()->setText("");
    box->openKeyboard();
    typeText("abcd");
    tick();
    typeText(emoji);
    tick();
    EXPECT_STREQ(box->getText(), "abcd");
    typeText("e");
    tick();
    EXPECT_STREQ(box->getText(), "abcde");
    // Backspace takes a whole pair away.
    field()->setText(std::string("abc").append(emoji).c_str());
    pressKey(SDLK_BACKSPACE);
    tick();
    EXPECT_STREQ(box->getText(), "abc");
    std::vector<std::string> expected = {"began", "changed:abcd", "changed:abcde", "changed:abc"};
    EXPECT_EQ(recorder.seen, expected);
}

// A script engine that writes down the common events it is sent.
struct RecordingScriptEngine : public ScriptEngineProtocol {
    std::vector<std::string>* log;
    explicit RecordingScriptEngine(std::vector<std::string>* out) : log(out) {}
    int sendEvent(ScriptEvent* event) override {
        if (event->type != kCommonEvent) return 0;
        auto* data = static_cast<CommonScriptData*>(event->data);
        log->push_back(std::to_string(data->handler) + ":" + data->eventName);
        return 1;
    }
};

// Closing the keyboard ends editing: the delegate hears "ended" and then
// "return"; a script handler hears the same after the delegate.
TEST_F(EditBoxTest, ClosingTellsTheDelegateAndTheScriptHandler) {
    std::vector<std::string> scripts;
    ScriptEngineManager::getInstance()->setScriptEngine(new RecordingScriptEngine(&scripts));
    box->registerScriptEditBoxHandler(7);
    box->openKeyboard();
    typeText("x");
    tick();
    box->closeKeyboard();
    ScriptEngineManager::destroyInstance();
    std::vector<std::string> expected = {"began", "changed:x", "ended", "return"};
    EXPECT_EQ(recorder.seen, expected);
    std::vector<std::string> expectedScripts = {"7:began", "7:changed", "7:ended", "7:return"};
    EXPECT_EQ(scripts, expectedScripts);
    EXPECT_FALSE(view->subviews().contains(field()));
}

// Without a delegate or a script handler the field still edits; only the editing
// state follows.
TEST_F(EditBoxTest, WithoutListenersOnlyTheEditingStateFollows) {
    box->setDelegate(nullptr);
    box->openKeyboard();
    EXPECT_TRUE(box->getNativeView()->isEditState());
    typeText("q");
    tick();
    EXPECT_STREQ(box->getText(), "q");
    pressKey(SDLK_RETURN);
    tick();
    EXPECT_FALSE(box->getNativeView()->isEditState());
    EXPECT_TRUE(recorder.seen.empty());
}

// A second box that starts editing ends the first one's editing first.
TEST_F(EditBoxTest, OneBoxEditsAtATime) {
    ui::EditBox* second = ui::EditBox::create(Rect(20, 200, 200, 30));
    ASSERT_NE(second, nullptr);
    second->retain();
    Recorder other;
    other.box = second;
    second->setDelegate(&other);
    box->openKeyboard();
    second->openKeyboard();
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(second->isEditing());
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"began", "ended", "return"}));
    typeText("2");
    tick();
    EXPECT_STREQ(second->getText(), "2");
    EXPECT_STREQ(box->getText(), "");
    second->closeKeyboard();
    EXPECT_EQ(other.seen, (std::vector<std::string>{"began", "changed:2", "ended", "return"}));
    second->release();
}

// Bright pixels of the presented frame inside a rectangle of device pixels.
int brightPixels(const host::DrawableLayer* layer, int left, int top, int right, int bottom) {
    const auto& frame = layer->presentedFrame();
    int width = layer->presentedWidth();
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++count;
        }
    }
    return count;
}

// The field draws its white text and caret into the presented frame, inside its
// frame (20, 100, 200 x 30 points, twice that in pixels), over the black scene.
TEST_F(EditBoxTest, TheFieldDrawsItsTextInsideItsFrame) {
    host::DrawableLayer* layer = view->layer();
    tick();
    ASSERT_EQ(layer->presentedWidth(), 640);
    EXPECT_EQ(brightPixels(layer, 0, 0, 640, 1136), 0);

    box->openKeyboard();
    tick();
    // The caret alone, at the start of the text area.
    int caret = brightPixels(layer, 40, 200, 440, 260);
    EXPECT_GT(caret, 0);
    typeText("WWWW");
    tick();
    int withText = brightPixels(layer, 40, 200, 440, 260);
    EXPECT_GT(withText, caret * 4);
    // Nothing outside the frame.
    EXPECT_EQ(brightPixels(layer, 0, 0, 640, 200), 0);
    EXPECT_EQ(brightPixels(layer, 0, 260, 640, 1136), 0);

    box->closeKeyboard();
    tick();
    EXPECT_EQ(brightPixels(layer, 0, 0, 640, 1136), 0);
}

}  // namespace
}  // namespace ge::test
