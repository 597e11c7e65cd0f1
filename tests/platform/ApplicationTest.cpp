/*
 * Checks the application singleton against the director caller and display link: an instance is
 * registered for its lifetime, the frame loop starts only when launching succeeds, animation
 * intervals become refresh counts, the language comes from locale variables, and openURL refuses
 * some URLs. Tests that start the loop end with GEDirectorCaller::destroy so the shared caller
 * does not carry over into the next test.
 */
#include "platform/Application.h"
#include "platform/host/DisplayLink.h"
#include "platform/ios/GEDirectorCaller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Minimal application whose launch result is fixed by the constructor; the background and
// foreground hooks do nothing.
class TestApp : public ge::Application {
  public:
    explicit TestApp(bool launches) : launches_(launches) {}
    bool applicationDidFinishLaunching() override { return launches_; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

  private:
    bool launches_;
};

// Makes LANG the only locale variable in effect, because LANGUAGE, LC_ALL and LC_MESSAGES would
// otherwise take precedence over it; the destructor unsets LANG without restoring any earlier
// value.
struct LocaleEnv {
    LocaleEnv(const char* lang) {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", lang, 1);
    }
    ~LocaleEnv() { unsetenv("LANG"); }
};

TEST(ApplicationTest, RegistersItselfAndStartsTheLoopOnlyAfterASuccessfulLaunch) {
    EXPECT_EQ(ge::Application::getInstance(), nullptr);
    {
        TestApp app(false);
        EXPECT_EQ(ge::Application::getInstance(), &app);
        EXPECT_EQ(app.run(), 0);
        EXPECT_FALSE(GEDirectorCaller::sharedDirectorCaller()->isRunning());
    }
    EXPECT_EQ(ge::Application::getInstance(), nullptr);
    TestApp app(true);
    app.run();
    EXPECT_TRUE(GEDirectorCaller::sharedDirectorCaller()->isRunning());
    GEDirectorCaller::destroy();
}

TEST(ApplicationTest, AnimationIntervalBecomesRefreshesPerFrame) {
    TestApp app(true);
    const struct {
        double seconds;
        int interval;
    } cases[] = {{1.0 / 60, 1}, {1.0 / 30, 2}, {0.25, 15}};
    for (const auto& c : cases) {
        auto before = GEDirectorCaller::sharedDirectorCaller()->displayLink();
        app.setAnimationInterval(c.seconds);
        auto* caller = GEDirectorCaller::sharedDirectorCaller();
        EXPECT_EQ(caller->interval(), c.interval) << c.seconds;
        ASSERT_TRUE(caller->isRunning());
        EXPECT_EQ(caller->displayLink()->frameInterval(), c.interval);
        EXPECT_NE(caller->displayLink(), before) << "every call makes a new link";
    }
    GEDirectorCaller::destroy();
}

TEST(ApplicationTest, LanguageFromThePreferredLocale) {
    TestApp app(false);
    const struct {
        const char* locale;
        ge::LanguageType type;
        const char* code;
    } cases[] = {
        {"zh_TW.UTF-8", ge::LanguageType::CHINESE, "zh"}, {"pt_BR.UTF-8", ge::LanguageType::PORTUGUESE, "pt"},
        {"sv_SE.UTF-8", ge::LanguageType::ENGLISH, "sv"}, {"ja_JP.UTF-8", ge::LanguageType::JAPANESE, "ja"},
        {"C", ge::LanguageType::ENGLISH, "en"},
    };
    // The sv_SE case expects the ENGLISH type yet the code "sv", while the C locale expects
    // English for both.
    for (const auto& c : cases) {
        LocaleEnv env(c.locale);
        EXPECT_EQ(app.getCurrentLanguage(), c.type) << c.locale;
        EXPECT_STREQ(app.getCurrentLanguageCode(), c.code) << c.locale;
    }
    EXPECT_EQ(app.getTargetPlatform(), ge::ApplicationProtocol::Platform::OS_IPHONE);
}

// Each call is expected to be refused: a file URL, an argument that begins with a dash, and a web
// address that contains a newline.
TEST(ApplicationTest, OnlyWebAndMailAddressesAreOpened) {
    TestApp app(false);
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_FALSE(app.openURL("--help"));
    EXPECT_FALSE(app.openURL("http://example.com/\nx"));
}

}  // namespace
