#include "platform/host/Locale.h"

#include <cctype>
#include <cstdlib>

namespace ge::host {

namespace {

// Turns a POSIX locale name into a language identifier of the kind the device
// lists: the bare language ("pt_BR.UTF-8@euro" -> "pt", "th_TH" -> "th"), Chinese
// by script ("zh_TW" -> "zh-Hant", "zh_CN" -> "zh-Hans"), and the two regional
// variants the device names apart ("en-GB", "pt-PT"). "C" and "POSIX" name no language.
std::string identifierFromLocale(const std::string& locale) {
    std::string id = locale.substr(0, locale.find_first_of(".@"));
    if (id.empty() || id == "C" || id == "POSIX") return "";
    for (char& c : id) {
        if (c == '_') c = '-';
    }
    std::string language = id.substr(0, id.find('-'));
    if (language == "zh") {
        bool traditional = id.find("Hant") != std::string::npos || id == "zh-TW" || id == "zh-HK" || id == "zh-MO";
        return traditional ? "zh-Hant" : "zh-Hans";
    }
    if (id == "en-GB" || id == "pt-PT") return id;
    return language;
}

}  // namespace

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> result;
    // LANGUAGE is a priority list, but only counts with a real locale selected.
    const char* language = std::getenv("LANGUAGE");
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string locale;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (language && *language && !identifierFromLocale(locale).empty()) {
        std::string list = language;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string id = identifierFromLocale(list.substr(start, end - start));
            if (!id.empty()) result.push_back(id);
            start = end + 1;
        }
    }
    std::string id = identifierFromLocale(locale);
    if (!id.empty()) result.push_back(id);
    if (result.empty()) result.push_back("en");
    return result;
}

std::string languageCode(const std::string& identifier) {
    std::string code = identifier.substr(0, identifier.find_first_of("-_"));
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

}  // namespace ge::host
