#include "platform/host/Locale.h"

#include <cctype>
#include <cstdlib>

namespace ge::host {

namespace {

// "pt_BR.UTF-8@euro" -> "pt-BR"; "C" and "POSIX" name no language.
std::string identifierFromLocale(const std::string& locale) {
    std::string id = locale.substr(0, locale.find_first_of(".@"));
    if (id.empty() || id == "C" || id == "POSIX") return "";
    for (char& c : id) {
        if (c == '_') c = '-';
    }
    // The device names Chinese by script, not by region: "zh-Hant" for the
    // traditional characters of Taiwan, Hong Kong and Macau, "zh-Hans" otherwise.
    if (id == "zh" || id.rfind("zh-", 0) == 0) {
        if (id.find("Hant") != std::string::npos || id == "zh-TW" || id == "zh-HK" || id == "zh-MO") return "zh-Hant";
        return "zh-Hans";
    }
    return id;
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
