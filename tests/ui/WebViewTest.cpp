#include "integration/RunningEngine.h"
#include "network/TestHttpServer.h"
#include "platform/host/Bundle.h"
#include "platform/host/DrawableLayer.h"
#include "support/TestEnvironment.h"
#include "ui/ios/UIWebViewWrapper.h"

#include <SDL2/SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ge::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Our child processes whose program name contains the text.
int childProcesses(const std::string& name) {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    std::string parent = std::to_string(getpid());
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string comm = line.substr(open + 1, close - open - 1);
        std::string rest = line.substr(close + 2);
        std::string state, ppid;
        std::istringstream fields(rest);
        fields >> state >> ppid;
        if (ppid == parent && state != "Z" && comm.find(name) != std::string::npos) ++count;
    }
    closedir(proc);
    return count;
}

class WebViewTest : public RunningEngine {
  protected:
    void SetUp() override {
        start(320, 480, ResolutionPolicy::SHOW_ALL);
        web = UIWebViewWrapper::webViewWrapper();
        ASSERT_NE(web, nullptr);
        web->retain();
        web->didFinishLoading = [this](const std::string& url) { finished.push_back(url); };
        web->didFailLoading = [this](const std::string& url) { failed.push_back(url); };
        web->onJsCallback = [this](const std::string& url) { calls.push_back(url); };
        dir = makeTempDir("pages");
    }
    void TearDown() override {
        if (web) web->release();
        web = nullptr;
        tick();
        RunningEngine::TearDown();
    }

    // Refreshes (which also turns WebKit's main context) until the condition
    // holds; the page's processes work in real time. False after a generous limit.
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    bool waitForCall(const std::string& prefix) {
        return waitFor([&] {
            for (const auto& call : calls) {
                if (call.rfind(prefix, 0) == 0) return true;
            }
            return false;
        });
    }
    std::string callStartingWith(const std::string& prefix) {
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) return call;
        }
        return "";
    }

    std::vector<int> pixelAt(float x, float y) {
        host::DrawableLayer* layer = view->layer();
        int px = static_cast<int>(x * 2), py = static_cast<int>(y * 2);
        const uint8_t* p = &layer->presentedFrame()[(static_cast<size_t>(py) * layer->presentedWidth() + px) * 4];
        return {p[0], p[1], p[2]};
    }
    bool showsColour(float x, float y, int r, int g, int b) {
        auto p = pixelAt(x, y);
        return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
    }

    UIWebViewWrapper* web = nullptr;
    fs::path dir;
    std::vector<std::string> finished, failed, calls;
};

// A local file loads, the finished callback names it, and the page's background
// shows in the presented frame inside the view's frame only.
TEST_F(WebViewTest, ALocalFileLoadsAndShowsItsBackground) {
    fs::path page = dir / "orange.html";
    writeFile(page, "<html><body style='background:#ff8000'>hello</body></html>");
    web->setFrameWithX(20, 100, 200, 150);
    ASSERT_NE(web->uiWebView(), nullptr);
    EXPECT_TRUE(view->subviews().contains(web->uiWebView()));
    web->loadFile(page.string());
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, (std::vector<std::string>{"file://" + page.string()}));
    EXPECT_TRUE(failed.empty());
    ASSERT_TRUE(waitFor([&] { return showsColour(120, 175, 255, 128, 0); }));
    EXPECT_TRUE(showsColour(22, 102, 255, 128, 0));
    EXPECT_TRUE(showsColour(10, 175, 0, 0, 0));
    EXPECT_TRUE(showsColour(120, 260, 0, 0, 0));

    web->setVisible(false);
    tick();
    EXPECT_TRUE(showsColour(120, 175, 0, 0, 0));
}

// A navigation to the JavaScript interface scheme goes to onJsCallback with the
// whole URL and loads nothing; evaluateJS runs script in the page, read back
// through the same scheme; the navigation policy callback can refuse a load.
TEST_F(WebViewTest, TheSchemeReachesOnJsCallbackAndScriptChangesThePage) {
    fs::path page = dir / "script.html";
    writeFile(page,
              "<html><body style='background:#ffffff'><a id='next' href='second.html'>next</a>"
              "<script>window.onload = function() { location.href = 'gecall://loaded?x=1'; };</script>"
              "</body></html>");
    writeFile(dir / "second.html", "<html><body>second</body></html>");
    web->setJavascriptInterfaceScheme("gecall");
    std::vector<std::string> asked;
    web->shouldStartLoading = [&](const std::string& url) {
        asked.push_back(url);
        return url.find("second.html") == std::string::npos;
    };
    web->setFrameWithX(0, 0, 200, 200);
    web->loadFile(page.string());
    ASSERT_TRUE(waitForCall("gecall://loaded"));
    EXPECT_EQ(callStartingWith("gecall://loaded"), "gecall://loaded?x=1");
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
    std::string pageURL = "file://" + page.string();
    EXPECT_EQ(web->uiWebView()->currentURL(), pageURL);
    // The scheme never reaches the navigation policy callback.
    for (const auto& url : asked) EXPECT_EQ(url.find("gecall:"), std::string::npos) << url;

    web->evaluateJS("document.body.style.background = 'rgb(0, 0, 255)'; document.title = 'changed';");
    web->evaluateJS("location.href = 'gecall://title/' + document.title + '/' + "
                    "getComputedStyle(document.body).backgroundColor.replace(/ /g, '');");
    ASSERT_TRUE(waitForCall("gecall://title/"));
    EXPECT_EQ(callStartingWith("gecall://title/"), "gecall://title/changed/rgb(0,0,255)");
    ASSERT_TRUE(waitFor([&] { return showsColour(100, 150, 0, 0, 255); }));

    // The policy refuses the second page: following the link loads nothing.
    web->evaluateJS("document.getElementById('next').click(); location.href = 'gecall://clicked';");
    ASSERT_TRUE(waitForCall("gecall://clicked"));
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_NE(std::find_if(asked.begin(), asked.end(),
                           [](const std::string& url) { return url.find("second.html") != std::string::npos; }),
              asked.end());
    EXPECT_EQ(web->uiWebView()->currentURL(), pageURL);
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_TRUE(failed.empty());
}

// The fixed base URL: an absolute path as it is, anything else inside the
// resource folder; spaces escaped; a trailing "/". HTML loaded with it finds
// the files beside it.
TEST_F(WebViewTest, TheBaseUrlIsFixedAndRelativeFilesResolveAgainstIt) {
    const std::string resources = host::Bundle::mainBundle().resourcePath();
    struct Case {
        std::string base;
        std::string fixed;
    } cases[] = {
        {"", resources + "/"},
        {"/tmp/my pages", "/tmp/my%20pages/"},
        {"/tmp/pages/", "/tmp/pages/"},
        {"web", resources + "/web/"},
        {"web pages/a b", resources + "/web%20pages/a%20b/"},
    };
    for (const Case& c : cases) EXPECT_EQ(UIWebViewWrapper::fixedBaseURL(c.base), c.fixed) << c.base;

    // Loading HTML text does not make the web view; the frame does.
    web->loadHTMLString("<html></html>", "");
    EXPECT_EQ(web->uiWebView(), nullptr);

    fs::path folder = dir / "my pages";
    fs::create_directories(folder);
    writeFile(folder / "style.css", "body { background: rgb(0, 160, 0); }");
    web->setFrameWithX(0, 0, 100, 100);
    web->loadHTMLString("<html><head><link rel='stylesheet' href='style.css'></head><body></body></html>",
                        folder.string());
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
    EXPECT_EQ(finished[0], "file://" + dir.string() + "/my%20pages/");
    ASSERT_TRUE(waitFor([&] { return showsColour(50, 50, 0, 160, 0); }));

    // Data with a MIME type and encoding, against the same base.
    finished.clear();
    web->loadData("<html><body style='background:rgb(160,0,0)'></body></html>", "text/html", "utf-8",
                  folder.string());
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
    ASSERT_TRUE(waitFor([&] { return showsColour(50, 50, 160, 0, 0); }));
}

// Setting the same frame again leaves the view alone.
TEST_F(WebViewTest, TheSameFrameTwiceChangesTheViewOnce) {
    web->setFrameWithX(10, 20, 100, 50);
    ASSERT_NE(web->uiWebView(), nullptr);
    int changes = web->uiWebView()->frameChangeCount();
    web->setFrameWithX(10, 20, 100, 50);
    EXPECT_EQ(web->uiWebView()->frameChangeCount(), changes);
    web->setFrameWithX(10, 20, 100, 60);
    EXPECT_EQ(web->uiWebView()->frameChangeCount(), changes + 1);
    EXPECT_EQ(web->uiWebView()->frame().size.height, 60);
}

// Touches that begin in the view and keys after it are the page's; the GL view
// does not see them.
TEST_F(WebViewTest, TouchesAndKeysReachThePage) {
    fs::path page = dir / "input.html";
    writeFile(page,
              "<html><body style='margin:0'><script>"
              "document.onmousedown = function(e) { location.href = 'gecall://down/' + e.clientX + ',' + e.clientY; };"
              "document.onkeydown = function(e) { location.href = 'gecall://key/' + e.key; };"
              "</script></body></html>");
    web->setJavascriptInterfaceScheme("gecall");
    web->setFrameWithX(40, 100, 200, 200);
    web->loadFile(page.string());
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));

    host::Window* window = host::Window::instance();
    // Points of the GL view: 30 and 40 points into the web view.
    view->touchesBegan({{1, 70, 140}});
    view->touchesEnded({{1, 70, 140}});
    ASSERT_TRUE(waitForCall("gecall://down/"));
    EXPECT_EQ(callStartingWith("gecall://down/"), "gecall://down/30,40");
    EXPECT_EQ(window->keyboardResponder(), web->uiWebView());

    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_q;
    SDL_PushEvent(&event);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    SDL_PushEvent(&event);
    ASSERT_TRUE(waitForCall("gecall://key/"));
    EXPECT_EQ(callStartingWith("gecall://key/"), "gecall://key/q");

    // The view is the keyboard responder no longer once it is gone.
    web->release();
    web = nullptr;
    tick();
    EXPECT_EQ(window->keyboardResponder(), nullptr);
}

// A load ends in exactly one callback: the failure alone for a missing file, a
// refused connection, a host that does not resolve or a port that is never loaded
// from, directly or by a redirect (with the failing URL and a log line), the finish
// alone for a page that loads (over HTTP: the next test).
TEST_F(WebViewTest, ALoadEndsInEitherTheFailureOrTheFinishAlone) {
    web->setFrameWithX(0, 0, 100, 100);
    std::string missing = (dir / "missing.html").string();
    fs::path present = dir / "present.html";
    writeFile(present, "<html><body>here</body></html>");
    std::string closed = "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/page.html";
    // The reserved top-level domain never resolves, with or without a network.
    std::string unknownHost = "http://no-such-host.invalid/page.html";
    // Ports that browsers never load from (discard, mail), whether anything listens there or not.
    std::string discardPort = "http://127.0.0.1:9/page.html";
    std::string mailPort = "http://127.0.0.1:25/page.html";
    TestHttpServer redirecting([&mailPort](const ServerRequest&) {
        ServerReply reply;
        reply.status = 302;
        reply.reason = "Found";
        reply.headers.push_back({"Location", mailPort});
        return reply;
    });
    std::string redirected = redirecting.url("/moved.html");
    struct Case {
        const char* name;
        std::function<void()> load;
        std::vector<std::string> failures;
        std::vector<std::string> finishes;
    } cases[] = {
        {"missing file", [&] { web->loadFile(missing); }, {"file://" + missing}, {}},
        {"refused connection", [&] { web->loadUrl(closed); }, {closed}, {}},
        {"unknown host", [&] { web->loadUrl(unknownHost); }, {unknownHost}, {}},
        {"restricted port 9", [&] { web->loadUrl(discardPort); }, {discardPort}, {}},
        {"restricted port 25", [&] { web->loadUrl(mailPort); }, {mailPort}, {}},
        {"redirect to a restricted port", [&] { web->loadUrl(redirected); }, {mailPort}, {}},
        {"file that exists", [&] { web->loadFile(present.string()); }, {}, {"file://" + present.string()}},
        // The page WebKit puts in the place of a restricted port's is no failure when asked for.
        {"blank page", [&] { web->loadUrl("about:blank"); }, {}, {"about:blank"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failed.clear();
        finished.clear();
        testing::internal::CaptureStdout();
        c.load();
        bool done = waitFor([&] { return !failed.empty() || !finished.empty(); });
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        // WebKit reports the end of a load at once after its failure; a few
        // more refreshes would show anything that came later still.
        for (int i = 0; i < 20; ++i) tick();
        EXPECT_EQ(failed, c.failures);
        EXPECT_EQ(finished, c.finishes);
        EXPECT_EQ(out.find("web page: cannot load") != std::string::npos, !c.failures.empty()) << out;
        if (std::string(c.name).find("restricted port") != std::string::npos) {
            EXPECT_NE(out.find(": Not allowed to use restricted network port"), std::string::npos) << out;
        }
    }
    // A text that is no URL at all loads nothing and breaks nothing.
    web->loadUrl("::not a url::");
    for (int i = 0; i < 20; ++i) tick();
    // The page works on afterwards.
    finished.clear();
    web->loadHTMLString("<html><body>fine</body></html>", dir.string());
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
}

// A page over HTTP loads; once the web view is gone its web process ends too.
TEST_F(WebViewTest, AnHttpPageLoadsAndTheWebProcessEndsWithTheView) {
    TestHttpServer server([](const ServerRequest&) {
        ServerReply reply;
        reply.headers.push_back({"Content-Type", "text/html"});
        reply.body = "<html><body style='background:rgb(0,200,200)'></body></html>";
        return reply;
    });
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/page.html";
    web->setFrameWithX(0, 0, 100, 100);
    web->loadUrl(url);
    ASSERT_TRUE(waitFor([&] { return !finished.empty(); }));
    ASSERT_TRUE(waitFor([&] { return showsColour(50, 50, 0, 200, 200); }));
    EXPECT_EQ(finished, std::vector<std::string>{url});
    EXPECT_TRUE(failed.empty());
    EXPECT_GE(childProcesses("WPEWebProcess"), 1);

    web->release();
    web = nullptr;
    EXPECT_TRUE(waitFor([&] { return childProcesses("WPEWebProcess") == 0; }));
}

}  // namespace
}  // namespace ge::test
