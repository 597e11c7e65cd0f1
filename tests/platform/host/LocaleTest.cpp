/*
 * Checks how preferredLanguages turns the locale environment variables into language tags.
 * LocaleEnvironment clears the four variables it names when built and restores them when
 * destroyed, so each case sees only what it sets and the process environment is left as it was
 * found.
 */
#include "platform/host/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets LANGUAGE/LC_ALL/LC_MESSAGES/LANG for one case and puts the old values back.
class LocaleEnvironment {
public:
    // Records each variable and whether it was set at all, then unsets it; _had keeps an empty
    // value apart from an absent one, so the destructor restores either exactly.
    LocaleEnvironment() {
        for (int i = 0; i < 4; ++i) {
            const char* value = std::getenv(kNames[i]);
            _saved[i] = value ? value : "";
            _had[i] = value != nullptr;
            unsetenv(kNames[i]);
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 4; ++i) {
            if (_had[i]) setenv(kNames[i], _saved[i].c_str(), 1);
            else unsetenv(kNames[i]);
        }
    }

private:
    // All four are cleared, so only the variables a case sets can affect the result.
    static constexpr const char* kNames[4] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string _saved[4];
    bool _had[4] = {};
};

TEST(Locale, FirstPreferredLanguageFollowsTheLocale) {
    struct Case {
        const char* lang;
        const char* expected;
    } cases[] = {
        {"en_US.UTF-8", "en"},     {"ja_JP.UTF-8", "ja"},      {"ko_KR.UTF-8", "ko"},
        {"th_TH.UTF-8", "th"},     {"th", "th"},               {"fr_FR.UTF-8@euro", "fr"},
        {"zh_TW.UTF-8", "zh-Hant"}, {"zh_HK.UTF-8", "zh-Hant"}, {"zh_MO", "zh-Hant"},
        {"zh_CN.UTF-8", "zh-Hans"}, {"zh_SG.UTF-8", "zh-Hans"}, {"zh", "zh-Hans"},
        {"en_GB.UTF-8", "en-GB"},  {"pt_PT.UTF-8", "pt-PT"},   {"pt_BR.UTF-8", "pt"},
        {"C", "en"},               {"POSIX", "en"},
    };
    // A fresh environment per case, so one case's LANG never carries into the next.
    for (const Case& c : cases) {
        LocaleEnvironment environment;
        setenv("LANG", c.lang, 1);
        // Region is dropped except where it picks a variant (en-GB, pt-PT); Chinese regions choose
        // a script; codeset and @ modifier are ignored; C and POSIX give en.
        EXPECT_EQ(ge::host::preferredLanguages().front(), c.expected) << c.lang;
    }
}

TEST(Locale, LanguageListComesFirstWhenALocaleIsSet) {
    LocaleEnvironment environment;
    setenv("LANG", "en_US.UTF-8", 1);
    // A colon-separated list whose entries convert like LANG values, zh_TW becoming zh-Hant.
    setenv("LANGUAGE", "zh_TW:ja", 1);
    auto languages = ge::host::preferredLanguages();
    // At least three, since the list may go on after LANG's language.
    ASSERT_GE(languages.size(), 3u);
    EXPECT_EQ(languages[0], "zh-Hant");
    EXPECT_EQ(languages[1], "ja");
    EXPECT_EQ(languages[2], "en");
}

}  // namespace
