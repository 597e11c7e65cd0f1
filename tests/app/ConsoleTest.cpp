/*
 * Tests the console's commands by calling each callback with one end of a Unix socket pair as the
 * client descriptor, and reading the answer from the other end. A nonblocking read collects
 * whatever was answered at once. The tests cover the command table and the layout of the help
 * text, fixed answers to good and bad arguments, and the copying of log lines. They also show that
 * engine commands wait for the next drawScene, that touch commands reach touch listeners, that
 * upload decodes data into the writable folder and rejects bad file names, and that exit closes
 * the client.
 */
#include "app/Console.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/Touch.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/Layer.h"
#include "scenegraph/Scene.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ge {
namespace {

// The console answers on a client descriptor; here one end of a socket pair, the
// test reading and writing the other end.
class ConsoleTest : public test::DirectorFixture {
  protected:
    void SetUp() override {
        test::DirectorFixture::SetUp();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // Only the test's end is nonblocking, so answer() stops at "nothing more" instead of
        // waiting.
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        console = director->getConsole();
        ASSERT_NE(console, nullptr);
    }
    void TearDown() override {
        // The exit test sets fds[0] to -1 after the console has closed it, so it is not closed
        // twice.
        if (fds[0] >= 0) close(fds[0]);
        close(fds[1]);
        // This switches off any log forwarding a test turned on.
        console->setSendDebugStrings(false);
        test::DirectorFixture::TearDown();
    }

    // Runs a command and returns what it answered at once.
    std::string run(const std::string& name, const std::string& args = "") {
        // at() throws for a command name that is not in the table, failing the test.
        console->getCommands().at(name).callback(fds[0], args);
        return answer();
    }
    std::string answer() {
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(fds[1], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
        return text;
    }
    void peerWrites(const std::string& text) {
        // All the text must go through in one write call for the peer's data to be complete.
        ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
    }

    int fds[2] = {-1, -1};
    Console* console = nullptr;
};

TEST_F(ConsoleTest, TableHoldsTheFifteenCommandsAndHelpListsThemByName) {
    std::vector<std::string> names;
    for (const auto& entry : console->getCommands()) names.push_back(entry.first);
    // The names come back in alphabetical order, so the table is iterated sorted by name.
    EXPECT_EQ(names, (std::vector<std::string>{"allocator", "config", "debugmsg", "director", "exit", "fileutils",
                                               "fps", "help", "projection", "resolution", "scenegraph", "texture",
                                               "touch", "upload", "version"}));

    const std::string help = run("help");
    ASSERT_EQ(help.rfind("\nAvailable commands:\n", 0), 0u) << help;
    // 21 is the length of the "\nAvailable commands:\n" heading.
    std::istringstream lines(help.substr(21));
    std::vector<std::string> listed;
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    ASSERT_EQ(listed.size(), 15u);
    // Names shorter than 8 get three tabs, 8 to 15 characters two.
    EXPECT_EQ(listed[0], "\tallocator\t\tDisplay allocator diagnostics for all allocators");
    EXPECT_EQ(listed[6], "\tfps\t\t\tTurn on / off the FPS. Args: [on | off] ");
    EXPECT_EQ(listed[8], "\tprojection\t\tChange or print the current projection. Args: [2d | 3d]");
}

TEST_F(ConsoleTest, FixedAnswers) {
    struct Case {
        const char *name, *args, *expected;
    };
    const Case cases[] = {
        {"version", "", "ge 3.5\n"},
        {"allocator", "",
         "allocator diagnostics not available. GE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in geConfig"},
        {"fileutils", "list", "Unsupported argument: 'list'. Supported arguments: 'flush' or nothing"},
        {"texture", "x", "Unsupported argument: 'x'. Supported arguments: 'flush' or nothing"},
        {"projection", "4d", "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n"},
        {"projection", "", "Current projection: 2d\n"},
        {"fps", "", "FPS is: off\n"},
        {"debugmsg", "maybe", "Debug message is: off\n"},
        {"touch", "tap 1", "touch: invalid arguments.\n"},
        {"touch", "tap 1 2x", "touch: invalid arguments.\n"},
        {"touch", "swipe 1 2 3", "touch: invalid arguments.\n"},
        {"touch", "poke 1 2", "touch: invalid arguments.\n"},
        {"director", "jump", ""},
        {"resolution", "",
         "Window Size:\n\t320 x 480 (points)\n\t320 x 480 (pixels)\n\t320 x 480 (design resolution)\n"
         "Resolution Policy: 0\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 320 x 480\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.name, c.args), c.expected) << c.name << " " << c.args;
    EXPECT_NE(run("director", "-h").find("\tresume, resume all scheduled timers\n"), std::string::npos);
    EXPECT_NE(run("touch", "help").find("\tswipe x1 y1 x2 y2:"), std::string::npos);
}

TEST_F(ConsoleTest, DebugMsgSwitchesTheCopyOfLogLines) {
    log("before forwarding");
    EXPECT_EQ(run("debugmsg", "on"), "");
    // Only the line logged while forwarding was on is copied, with a newline added to it.
    log("coin => %d", 5);
    EXPECT_EQ(run("debugmsg", "?"), "Debug message is: on\n");
    run("debugmsg", "off");
    log("after forwarding");
    EXPECT_EQ(console->takeDebugStrings(), (std::vector<std::string>{"coin => 5\n"}));
}

TEST_F(ConsoleTest, EngineCommandsActOnTheMainThreadInTheNextFrame) {
    Scene* scene = Scene::create();
    Layer* layer = Layer::create();
    layer->addChild(Node::create());
    scene->addChild(layer);
    runScene(scene);

    // These commands answer nothing and leave the director unchanged until the next frame is
    // drawn.
    EXPECT_EQ(run("fps", "on"), "");
    EXPECT_EQ(run("projection", "3d"), "");
    EXPECT_EQ(run("scenegraph"), "");
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::Projection::_2D);

    director->drawScene();
    EXPECT_TRUE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::Projection::_3D);
    // The scene also holds its default camera, printed like any child.
    const std::string tree = answer();
    EXPECT_EQ(tree.rfind("\n " + scene->getDescription() + "\n-", 0), 0u) << tree;
    EXPECT_NE(
        tree.find("\n- " + layer->getDescription() + "\n-- " + layer->getChildren().at(0)->getDescription() + "\n"),
        std::string::npos)
        << tree;
    // Besides the scene's own children, the layer and the camera, the count includes the scene
    // itself and the layer's one child, and the answer ends with the "> " prompt.
    const std::string total = "Total Nodes: " + std::to_string(2 + scene->getChildrenCount()) + "\n> ";
    EXPECT_EQ(tree.substr(tree.size() - total.size()), total) << tree;

    run("director", "pause");
    EXPECT_FALSE(director->isPaused());
    director->drawScene();
    // Unlike resume, pause waits for the next frame.
    EXPECT_TRUE(director->isPaused());
    run("director", "resume");
    EXPECT_FALSE(director->isPaused()) << "resume acts at once";
}

TEST_F(ConsoleTest, TouchTapAndSwipeReachTouchListenersThroughTheView) {
    std::vector<std::string> seen;
    auto* listener = EventListenerTouchOneByOne::create();
    auto record = [&seen](const char* phase, Touch* touch) {
        char text[64];
        snprintf(text, sizeof text, "%s %.2f %.2f", phase, touch->getLocationInView().x, touch->getLocationInView().y);
        seen.emplace_back(text);
    };
    listener->onTouchBegan = [&](Touch* t, Event*) {
        record("began", t);
        return true;
    };
    listener->onTouchMoved = [&](Touch* t, Event*) { record("moved", t); };
    listener->onTouchEnded = [&](Touch* t, Event*) { record("ended", t); };
    dispatcher->addEventListenerWithFixedPriority(listener, 1);

    EXPECT_EQ(run("touch", "tap 30 40.5"), "");
    EXPECT_TRUE(seen.empty());
    director->drawScene();
    // The tap is queued, and on the next frame it gives a begin and an end at the same point.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 30.00 40.50", "ended 30.00 40.50"}));

    seen.clear();
    run("touch", "swipe 10 10 15 12");
    director->drawScene();
    // The shorter axis takes its share of what is left, so the path stays on the line.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 10.00 10.00", "moved 11.00 10.40", "moved 12.00 10.80",
                                              "moved 13.00 11.20", "moved 14.00 11.60", "ended 15.00 12.00"}));
    dispatcher->removeEventListener(listener);
}

TEST_F(ConsoleTest, UploadWritesDecodedDataIntoTheWritableFolderOnly) {
    const std::string folder = FileUtils::getInstance()->getWritablePath();
    auto contents = [&](const std::string& name) {
        std::ifstream in(folder + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    // Upload reads a file name, a space and base64 data from the client, ended by a newline.
    peerWrites("note.txt aGVsbG8gd29ybGQh\n");
    EXPECT_EQ(run("upload"), "");
    EXPECT_EQ(contents("note.txt"), "hello world!");

    // A trailing group without four characters is dropped.
    peerWrites("part.bin aGVsbG8");
    // Closing the test's writing side ends the data without a newline.
    shutdown(fds[1], SHUT_WR);
    EXPECT_EQ(run("upload"), "");
    // The seven characters hold one full group of four, which decodes to three bytes.
    EXPECT_EQ(contents("part.bin"), "hel");

    for (const char* name : {"../escape.txt", "a\\b", "c:d", "what?", "100%", "star*", "<in", "\"q\"", "pipe|x"}) {
        close(fds[0]);
        close(fds[1]);
        // Each attempt gets a fresh pair, so bytes left unread by one rejected upload do not reach
        // the next.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        peerWrites(std::string(name) + " aGVsbG8=\n");
        EXPECT_EQ(run("upload"), "upload: invalid file name!\n") << name;
    }
    // The writable path ends with a separator, so the first parent_path only drops it and the
    // second reaches the folder that "../" would name.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path().parent_path() / "escape.txt"));

    ASSERT_TRUE(std::filesystem::create_directories(folder + "taken"));
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    peerWrites("taken aGVsbG8=\n");
    // A directory already under the name makes creating the file fail.
    EXPECT_EQ(run("upload"), "can't create file!\n");
}

TEST_F(ConsoleTest, ExitClosesTheClientDescriptor) {
    run("exit");
    char byte;
    // Reading 0 bytes means the console closed its end; fds[0] is then set to -1 so TearDown does
    // not close it again.
    EXPECT_EQ(read(fds[1], &byte, 1), 0) << "the peer sees the end of the stream";
    fds[0] = -1;
}

}  // namespace
}  // namespace ge
