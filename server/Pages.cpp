/*
 * Serves pages from the compiled-in file table, found by a linear scan on name.
 */
#include "Pages.h"


namespace velloria::pages {

namespace {

std::string file(const std::string& name) {
    for (size_t i = 0; i < kFileCount; ++i) {
        if (name == kFiles[i].name) return std::string(kFiles[i].data, kFiles[i].size);
    }
    // An unknown name gives an empty page, not an error.
    return "";
}

}  // namespace

std::string support(const std::string& lang) {
    // Only listed codes build a file name; anything else gets the English page.
    static const char* const kLanguages[] = {"en", "ja", "han", "cns", "kr", "th"};
    for (const char* known : kLanguages) {
        if (lang == known) return file("support-" + lang + ".html");
    }
    return file("support-en.html");
}

std::string credit() {
    return file("credit.html");
}

}  // namespace velloria::pages
