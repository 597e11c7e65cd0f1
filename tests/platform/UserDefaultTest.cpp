#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ge::UserDefault;

fs::path legacyPath() {
    return fs::path(ge::host::Folders::cachesDirectory()) / "UserDefault.xml";
}

void writeLegacy(const std::string& children) {
    std::ofstream(legacyPath()) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<userDefaultRoot>" << children
                                << "</userDefaultRoot>\n";
}

std::string readLegacy() {
    std::ifstream in(legacyPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts as a first launch: no settings file, no legacy file.
class UserDefaultTest : public testing::Test {
  protected:
    void SetUp() override { reset(true); }
    void TearDown() override { reset(true); }

    // Drops every in-memory object, as a new process would start; optionally
    // deletes the files too.
    void reset(bool wipe) {
        UserDefault::destroyInstance();
        ge::host::UserDefaults::resetStandard();
        ge::FileUtils::destroyInstance();
        if (wipe) {
            fs::remove(ge::host::Folders::configDirectory() + "/UserDefaults.plist");
            fs::remove(legacyPath());
        }
        settings = UserDefault::getInstance();
    }

    UserDefault* settings = nullptr;
};

TEST_F(UserDefaultTest, ValuesPersistAcrossANewProcess) {
    EXPECT_FALSE(settings->getBoolForKey("se", false));
    EXPECT_EQ(settings->getIntegerForKey("coin", 100), 100);
    EXPECT_EQ(settings->getStringForKey("name"), "");
    EXPECT_EQ(settings->getStringForKey("name", "guest"), "guest");

    settings->setBoolForKey("se", true);
    settings->setIntegerForKey("coin", 1234);
    settings->setStringForKey("name", "Velloria");
    settings->flush();
    reset(false);

    EXPECT_TRUE(settings->getBoolForKey("se", false));
    EXPECT_EQ(settings->getIntegerForKey("coin", 0), 1234);
    EXPECT_EQ(settings->getStringForKey("name"), "Velloria");
}

TEST_F(UserDefaultTest, LegacyKeysMoveIntoTheStoreOneByOne) {
    writeLegacy("<lang>3</lang><bgm>true</bgm><se>TRUE</se><name>Vel</name><empty/><other>1</other>");

    struct Case {
        const char* key;
        std::string expected;
    };
    EXPECT_EQ(settings->getIntegerForKey("lang", 0), 3);
    EXPECT_TRUE(settings->getBoolForKey("bgm", false));
    EXPECT_FALSE(settings->getBoolForKey("se", true));  // only "true" is true
    EXPECT_EQ(settings->getStringForKey("name", "x"), "Vel");
    EXPECT_EQ(settings->getStringForKey("empty", "fallback"), "fallback");  // no text: dropped, store asked
    std::string remaining = readLegacy();
    for (const char* gone : {"lang", "bgm", "<se>", "name", "empty"}) {
        EXPECT_EQ(remaining.find(gone), std::string::npos) << gone;
    }
    EXPECT_NE(remaining.find("<other>1</other>"), std::string::npos);

    // Migrated values are already on disk, without any flush.
    reset(false);
    EXPECT_EQ(settings->getIntegerForKey("lang", 0), 3);
    EXPECT_FALSE(settings->getBoolForKey("se", true));
    EXPECT_EQ(settings->getStringForKey("name"), "Vel");

    // Writing a key drops it from the legacy file without reading it; the next
    // lookup finds the root empty and deletes the file.
    settings->setIntegerForKey("other", 9);
    EXPECT_TRUE(fs::exists(legacyPath()));
    EXPECT_EQ(settings->getIntegerForKey("other", 0), 9);
    EXPECT_FALSE(fs::exists(legacyPath()));
}

TEST_F(UserDefaultTest, LegacyValueStaysInItsFileUntilTheStoreHasSavedIt) {
    settings->setBoolForKey("opened", true);  // the store is loaded before the way is blocked
    writeLegacy("<lang>4</lang>");
    // A folder where the settings file should be makes every store write fail.
    fs::path blocked = fs::path(ge::host::Folders::configDirectory()) / "UserDefaults.plist";
    fs::create_directories(blocked / "x");
    EXPECT_EQ(settings->getIntegerForKey("lang", 0), 4);
    EXPECT_NE(readLegacy().find("<lang>4</lang>"), std::string::npos);
    settings->setIntegerForKey("lang", 5);
    EXPECT_NE(readLegacy().find("<lang>4</lang>"), std::string::npos);

    fs::remove_all(blocked);
    EXPECT_EQ(settings->getIntegerForKey("lang", 0), 4);  // read again from the legacy file, now moved
    EXPECT_EQ(readLegacy().find("lang"), std::string::npos);
    reset(false);
    EXPECT_EQ(settings->getIntegerForKey("lang", 0), 4);
}

TEST_F(UserDefaultTest, UnreadableLegacyFileLeavesTheStoreInCharge) {
    settings->setIntegerForKey("coin", 5);
    for (const std::string& content : {std::string(""), std::string("not xml at all")}) {
        std::ofstream(legacyPath()) << content;
        testing::internal::CaptureStdout();
        EXPECT_EQ(settings->getIntegerForKey("coin", 0), 5);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(log.find("can not read xml file") != std::string::npos ||
                    log.find("read root node error") != std::string::npos)
            << log;
    }
}

}  // namespace
