#include "foundation/ScriptEngineManager.h"
#include "integration/RunningEngine.h"
#include "platform/host/DrawableLayer.h"
#include "ui/EditBox.h"
#include "ui/EditBoxDelegate.h"
#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ge::test {
namespace {

namespace fs = std::filesystem;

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

// A running engine on a 320x480 screen with one edit box, its notices written
// down by the recorder.
class EditBoxFixture : public RunningEngine {
  protected:
    void startWithBox() {
        start(320, 480, ResolutionPolicy::SHOW_ALL);
        box = ui::EditBox::create(Rect(20, 100, 200, 30));
        ASSERT_NE(box, nullptr);
        box->retain();
        recorder.box = box;
        box->setDelegate(&recorder);
    }
    void releaseBox() {
        if (box) box->release();
        box = nullptr;
    }

    ui::EditBox* box = nullptr;
    Recorder recorder;
};

class EditBoxTest : public EditBoxFixture {
  protected:
    void SetUp() override { startWithBox(); }
    void TearDown() override {
        releaseBox();
        RunningEngine::TearDown();
    }
    UICustomUITextField* field() { return box->getNativeView()->textField(); }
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

// Typing on a real X display with a German keyboard layout, key by key through
// the X server as a person types: the test starts a virtual display of its own,
// sets the layout there and runs itself again in a second process, which opens
// the host window on that display and the edit box in it, and has xdotool press
// the keys. (The host window of this process is headless and stays so.)
class EditBoxLayoutTest : public EditBoxFixture {
  protected:
    static constexpr const char* kWindowProcess = "GE_TEST_EDIT_BOX_WINDOW";

    void TearDown() override {
        releaseBox();
        if (std::getenv(kWindowProcess)) RunningEngine::TearDown();
    }

    // Refreshes until the condition holds; false after a generous bound, which
    // only a machine far too loaded for the test reaches.
    bool refreshUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(120)) {
        auto until = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            tick();
        }
        return true;
    }

    // Runs a program to its end while the window goes on taking events; its exit status.
    int runWhileRefreshing(const std::vector<std::string>& args) {
        fs::path log = makeTempDir("tool") / "out.txt";
        pid_t pid = spawnProgram(args, log, environmentWithout({}));
        if (pid <= 0) return -1;
        int status = -1;
        bool ended = refreshUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << args[0] << " did not end: " << readWholeFile(log);
            return -1;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << args[0] << ": " << readWholeFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The second process: the window on the display, the keys, the checks.
    void typeInARealWindow() {
        host::HostOptions options;
        options.mode = host::HostOptions::Mode::Window;
        options.screenWidth = 320;
        options.screenHeight = 480;
        options.contentScale = 1.0f;
        ASSERT_TRUE(host::Window::open(options));
        ASSERT_FALSE(host::Window::instance()->isHeadless());
        ASSERT_NO_FATAL_FAILURE(startWithBox());
        box->openKeyboard();
        ASSERT_TRUE(host::Window::instance()->isTextInputActive());

        auto* window = static_cast<SDL_Window*>(host::Window::instance()->nativeHandle());
        ASSERT_EQ(runWhileRefreshing({"xdotool", "search", "--sync", "--name", "^velloria$", "windowfocus", "--sync"}),
                  0);
        ASSERT_TRUE(refreshUntil([&] { return SDL_GetKeyboardFocus() == window; }));

        // Keys of the German layout (ü, ö; Ü with Shift), the dead acute before
        // e, and a compose sequence (Compose a e) on the Menu key.
        ASSERT_EQ(runWhileRefreshing({"xdotool", "key", "--delay", "40", "udiaeresis", "odiaeresis", "shift+udiaeresis",
                                      "dead_acute", "e", "Multi_key", "a", "e"}),
                  0);
        const std::string expected = u8"üöÜéæ";
        EXPECT_TRUE(refreshUntil([&] { return box->getText() == expected; }, std::chrono::seconds(60)))
            << "the field has \"" << box->getText() << "\"";
        std::vector<std::string> seen = {"began", u8"changed:ü", u8"changed:üö", u8"changed:üöÜ", u8"changed:üöÜé",
                                         u8"changed:üöÜéæ"};
        EXPECT_EQ(recorder.seen, seen);
    }
};

TEST_F(EditBoxLayoutTest, GermanKeysDeadKeysAndComposeReachTheFieldAndItsDelegate) {
    if (std::getenv(kWindowProcess)) {
        typeInARealWindow();
        return;
    }
    for (const char* program : {"Xvfb", "xdotool", "setxkbmap"}) {
        if (!programOnPath(program))
            GTEST_SKIP() << program << " is not installed (packages xvfb, xdotool, x11-xkb-utils)";
    }
    VirtualDisplay display;
    VirtualDisplay::Options screen;
    screen.screen = "320x480x24";
    // The layout is set by one client and used by the next.
    screen.keepStateWithoutClients = true;
    std::string error;
    ASSERT_TRUE(display.start(screen, error)) << error;
    fs::path dir = makeTempDir("layout");
    std::vector<std::string> env =
        environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XMODIFIERS", "GTEST_TOTAL_SHARDS",
                            "GTEST_SHARD_INDEX", "GTEST_OUTPUT"});
    env.push_back("DISPLAY=" + display.name());
    pid_t layout = spawnProgram({"setxkbmap", "-layout", "de", "-option", "compose:menu"}, dir / "setxkbmap.txt", env);
    ASSERT_GT(layout, 0);
    ASSERT_EQ(waitForExit(layout, std::chrono::seconds(120)), 0) << readWholeFile(dir / "setxkbmap.txt");
    // Without the layout in place xdotool would type through keys it maps for a
    // moment only, which is no test of the layout.
    pid_t query = spawnProgram({"setxkbmap", "-query"}, dir / "query.txt", env);
    ASSERT_GT(query, 0);
    ASSERT_EQ(waitForExit(query, std::chrono::seconds(120)), 0);
    std::string layoutQuery = readWholeFile(dir / "query.txt");
    ASSERT_NE(layoutQuery.find("layout:     de"), std::string::npos) << layoutQuery;

    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back(std::string(kWindowProcess) + "=1");
    expectThisTestPassesInAChild(env, dir / "window.txt", std::chrono::seconds(300));
}

}  // namespace
}  // namespace ge::test
