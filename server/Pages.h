#pragma once

#include <cstddef>
#include <string>

namespace velloria::pages {

// The support page for a language code of the game ("en", "ja", "han", "cns",
// "kr", "th"); any other code gives the English page. HTML in UTF-8.
std::string support(const std::string& lang);
// The credits: the fonts and libraries the game uses, with their licences.
std::string credit();

// The files of server/pages, compiled into the library.
struct EmbeddedFile {
    const char* name;
    const char* data;
    size_t size;
};
extern const EmbeddedFile kFiles[];
extern const size_t kFileCount;

}  // namespace velloria::pages
