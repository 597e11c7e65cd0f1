#pragma once

#include <string>
#include <vector>

namespace ge::host {

// The user's preferred languages, most preferred first, as identifiers such as
// "ja", "th" or "zh-Hant" (bare languages, Chinese by script, as the device lists them),
// read from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). Never empty:
// "en" when nothing is set.
std::vector<std::string> preferredLanguages();

// The language part of an identifier: "pt" for "pt-BR", "zh" for "zh-Hant".
std::string languageCode(const std::string& identifier);

}  // namespace ge::host
