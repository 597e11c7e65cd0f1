#pragma once

#include <string>
#include <vector>

namespace ge::host {

// The user's preferred languages, most preferred first, as identifiers such as
// "ja", "pt-BR" or "zh-Hant" (Chinese is named by script, as the device does),
// read from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Never empty:
// "en" when nothing is set.
std::vector<std::string> preferredLanguages();

// The language part of an identifier: "pt" for "pt-BR", "zh" for "zh-Hant".
std::string languageCode(const std::string& identifier);

}  // namespace ge::host
