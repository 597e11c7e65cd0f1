#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velloria {

// The fields of a form body ("a=1&b=2", percent and plus decoded). Malformed
// bodies give nothing: a broken percent escape, a field without "=", an empty
// name, or a name given twice.
std::optional<std::map<std::string, std::string>> parseForm(const std::string& body);

// The fields the form must have, no more and no fewer.
bool hasExactly(const std::map<std::string, std::string>& form, std::initializer_list<const char*> names);

// An installation UUID, 36 characters of hexadecimal in groups 8-4-4-4-12 joined
// by "-", in upper case; nothing for any other text.
std::optional<std::string> normaliseUuid(const std::string& text);

// A user or gift number: plain decimal digits without sign or leading zero,
// 1 to kMaxNumber; nothing for any other text.
std::optional<int64_t> parseNumber(const std::string& text);

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(const std::string& text);

// The longest gift title and message, in bytes, an operator may hand out.
constexpr size_t kMaxGiftTitleBytes = 200;
constexpr size_t kMaxGiftMessageBytes = 2000;

// What the operator may hand out: coins 1 to kMaxNumber, a title of 1 to
// kMaxGiftTitleBytes on one line, a message of 1 to kMaxGiftMessageBytes whose
// only control characters are line feeds, both UTF-8. The reason when the gift is refused, else "".
std::string checkGift(int64_t coins, const std::string& title, const std::string& message);

}  // namespace velloria
