/*
 * Reads and writes XML property lists as PlistObject trees with tinyxml2. parse checks the bytes,
 * takes the value inside <plist> (or a bare root element) and hands it to Reader, which builds the
 * tree recursively and records the first failure as text. serialize drives PlistPrinter through
 * writeObject, which emits one element per value and escapes strings so that they read back
 * unchanged. Integers, reals and booleans are converted here; date and data values are carried as
 * their element text without decoding.
 */
#include "platform/host/PropertyList.h"

#include "platform/host/FileManager.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ge::host {
namespace {

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

// Joins the element's text nodes in order and skips child elements, so <string>a<b/>c</string>
// gives "ac".
std::string elementText(const XMLElement* element) {
    std::string text;
    for (const XMLNode* node = element->FirstChild(); node; node = node->NextSibling()) {
        if (const auto* piece = node->ToText()) text += piece->Value();
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Takes an optional sign, then an optional 0x or 0X prefix for base 16, else base 10; for example
// " -0x10 " trims to "-0x10", start moves to 1 and then 3, the magnitude is 16 and the value -16.
bool parseInteger(const std::string& raw, std::int64_t& value) {
    std::string text = trimmed(raw);
    if (text.empty()) return false;
    bool negative = text[0] == '-';
    std::size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    int base = 10;
    if (text.compare(start, 2, "0x") == 0 || text.compare(start, 2, "0X") == 0) {
        base = 16;
        start += 2;
    }
    // Requires a digit right after the sign and prefix, because strtoull would itself accept
    // blanks or a second sign there; a hex letter in base 10 passes this test but stops strtoull,
    // and the end check then fails.
    if (start >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[start]))) return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long magnitude = std::strtoull(text.c_str() + start, &end, base);
    // ERANGE means the digits exceed 2^64 - 1; any character left unread fails the whole text.
    if (errno == ERANGE || *end != '\0') return false;
    if (negative) {
        // Magnitudes up to 2^63 are allowed, so "-9223372036854775808" wraps through 0 - magnitude
        // to INT64_MIN.
        if (magnitude > static_cast<unsigned long long>(INT64_MAX) + 1ULL) return false;
        value = static_cast<std::int64_t>(0ULL - magnitude);
    } else {
        // Unsigned 64-bit values are valid in the format; they keep their bits.
        value = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

// strtod also takes nan, inf and infinity with a sign, so the nan and +infinity that writeObject
// emits read back; trailing characters make it fail.
bool parseReal(const std::string& raw, double& value) {
    std::string text = trimmed(raw);
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

class Reader {
  public:
    std::string error;

    // Dispatches on the element name; on failure it returns false at once with error already set
    // by fail, and out may then hold a partial value.
    bool read(const XMLElement* element, PlistObject& out) {
        const char* name = element->Name();
        if (std::strcmp(name, "string") == 0) {
            out = PlistObject::makeString(elementText(element));
        } else if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            // Only the names true and false reach this branch, so the first letter decides.
            out = PlistObject::makeBoolean(name[0] == 't');
        } else if (std::strcmp(name, "integer") == 0) {
            std::int64_t value = 0;
            if (!parseInteger(elementText(element), value)) return fail(element, "bad integer");
            out = PlistObject::makeInteger(value);
        } else if (std::strcmp(name, "real") == 0) {
            double value = 0;
            if (!parseReal(elementText(element), value)) return fail(element, "bad real");
            out = PlistObject::makeReal(value);
        } else if (std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0) {
            out = PlistObject();
            out.kind = std::strcmp(name, "date") == 0 ? PlistObject::Kind::Date : PlistObject::Kind::Data;
            out.text = elementText(element);
        } else if (std::strcmp(name, "dict") == 0) {
            out = PlistObject::makeDictionary();
            // Walks the children in pairs, each a key element followed by its value element;
            // duplicate keys are all kept, in document order.
            for (const XMLElement* key = element->FirstChildElement(); key; key = key->NextSiblingElement()) {
                if (std::strcmp(key->Name(), "key") != 0) return fail(key, "expected a key");
                const XMLElement* valueElement = key->NextSiblingElement();
                if (!valueElement) return fail(key, "key without a value");
                PlistObject value;
                if (!read(valueElement, value)) return false;
                out.entries.emplace_back(elementText(key), std::move(value));
                // Moves the cursor onto the value, so the loop's NextSiblingElement lands on the
                // next key.
                key = valueElement;
            }
        } else if (std::strcmp(name, "array") == 0) {
            out = PlistObject::makeArray();
            for (const XMLElement* item = element->FirstChildElement(); item; item = item->NextSiblingElement()) {
                PlistObject value;
                if (!read(item, value)) return false;
                out.items.push_back(std::move(value));
            }
        } else {
            return fail(element, "unknown element");
        }
        return true;
    }

  private:
    bool fail(const XMLElement* element, const char* reason) {
        error = std::string(reason) + " <" + element->Name() + "> at line " + std::to_string(element->GetLineNum());
        return false;
    }
};

// The XML reader drops text made only of whitespace and reads a carriage return
// as a line feed. Such characters are written as character references, so that
// every string and key reads back exactly as it was written.
class PlistPrinter : public tinyxml2::XMLPrinter {
  public:
    // Ordinary text goes through PushText, which escapes it; otherwise every character is escaped
    // here, so a carriage return becomes &#13; and a string of two spaces becomes &#32;&#32;.
    void pushString(const std::string& text) {
        const bool allBlank = !text.empty() && text.find_first_not_of(" \t\n\r\v\f") == std::string::npos;
        if (!allBlank && text.find('\r') == std::string::npos) {
            PushText(text.c_str());
            return;
        }
        std::string escaped;
        for (char c : text) {
            if (c == '&') {
                escaped += "&amp;";
            } else if (c == '<') {
                escaped += "&lt;";
            } else if (c == '>') {
                escaped += "&gt;";
            } else if (c == '\r' || allBlank) {
                escaped += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
            } else {
                escaped += c;
            }
        }
        // Finishes the just-opened start tag with its '>' so that the raw bytes land in the
        // element's content.
        SealElementIfJustOpened();
        Write(escaped.data(), escaped.size());
        // Marks the raw write, so the next CloseElement writes its end tag compactly.
        _rawText = true;
    }

    // After raw text the closing tag must follow at once: an indent there would
    // become part of the string.
    void CloseElement(bool compactMode = false) override {
        XMLPrinter::CloseElement(compactMode || _rawText);
        _rawText = false;
    }

  private:
    bool _rawText = false;
};

void writeObject(PlistPrinter& printer, const PlistObject& object) {
    // Writes one element holding escaped text; used for every scalar and for dictionary keys.
    auto simple = [&printer](const char* name, const std::string& text) {
        printer.OpenElement(name);
        printer.pushString(text);
        printer.CloseElement();
    };
    switch (object.kind) {
        case PlistObject::Kind::String:
            simple("string", object.text);
            break;
        case PlistObject::Kind::Boolean:
            printer.OpenElement(object.boolean ? "true" : "false");
            printer.CloseElement();
            break;
        case PlistObject::Kind::Integer:
            simple("integer", std::to_string(object.integer));
            break;
        case PlistObject::Kind::Real: {
            // 40 bytes hold any %.17g output, which is at most 24 characters.
            char buffer[40];
            if (std::isnan(object.real)) {
                std::snprintf(buffer, sizeof(buffer), "nan");
            } else if (std::isinf(object.real)) {
                std::snprintf(buffer, sizeof(buffer), object.real > 0 ? "+infinity" : "-infinity");
            } else {
                // 17 significant digits let every finite double read back bit for bit through
                // strtod.
                std::snprintf(buffer, sizeof(buffer), "%.17g", object.real);
            }
            simple("real", buffer);
            break;
        }
        case PlistObject::Kind::Date:
            simple("date", object.text);
            break;
        case PlistObject::Kind::Data:
            simple("data", object.text);
            break;
        case PlistObject::Kind::Dictionary:
            printer.OpenElement("dict");
            // Entries go out in stored order, each as a key element followed by its value, the
            // pairing Reader expects.
            for (const auto& [key, value] : object.entries) {
                simple("key", key);
                writeObject(printer, value);
            }
            printer.CloseElement();
            break;
        case PlistObject::Kind::Array:
            printer.OpenElement("array");
            for (const auto& item : object.items) writeObject(printer, item);
            printer.CloseElement();
            break;
    }
}

}  // namespace

// Each factory sets kind and the one field that kind uses; other fields keep their defaults.
PlistObject PlistObject::makeString(std::string value) {
    PlistObject object;
    object.kind = Kind::String;
    object.text = std::move(value);
    return object;
}

PlistObject PlistObject::makeBoolean(bool value) {
    PlistObject object;
    object.kind = Kind::Boolean;
    object.boolean = value;
    return object;
}

PlistObject PlistObject::makeInteger(std::int64_t value) {
    PlistObject object;
    object.kind = Kind::Integer;
    object.integer = value;
    return object;
}

PlistObject PlistObject::makeReal(double value) {
    PlistObject object;
    object.kind = Kind::Real;
    object.real = value;
    return object;
}

PlistObject PlistObject::makeDictionary() {
    PlistObject object;
    object.kind = Kind::Dictionary;
    return object;
}

PlistObject PlistObject::makeArray() {
    PlistObject object;
    object.kind = Kind::Array;
    return object;
}

// On failure writes the reason into *error when error is given and leaves root unchanged; root is
// assigned only after the whole tree has been read.
bool PropertyList::parse(const char* bytes, std::size_t size, PlistObject& root, std::string* error) {
    auto failWith = [error](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    if (!bytes || size == 0) return failWith("empty");
    // Binary lists start with the six bytes "bplist" and are refused before XML parsing.
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0) return failWith("binary property lists are not supported");

    // PRESERVE_WHITESPACE keeps spaces inside strings as written; the first argument turns on
    // entity processing, so &#13; becomes a carriage return again.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes, size) != tinyxml2::XML_SUCCESS) {
        return failWith(std::string("not an XML property list: ") + document.ErrorStr());
    }
    const XMLElement* top = document.RootElement();
    if (!top) return failWith("no root element");
    // A <plist> wrapper contributes only its first child element, and later siblings are ignored;
    // any other root element is read as the value itself.
    if (std::strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
        if (!top) return failWith("empty <plist>");
    }
    Reader reader;
    PlistObject result;
    if (!reader.read(top, result)) return failWith(reader.error);
    root = std::move(result);
    return true;
}

bool PropertyList::parseFile(const std::string& path, PlistObject& root, std::string* error) {
    // The unique_ptr closes the file on every return path.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        if (error) *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) bytes.append(chunk, got);
    // A read error fails even after some bytes were read; a clean end of file goes on to parse.
    if (std::ferror(file.get())) {
        if (error) *error = "read error";
        return false;
    }
    // An empty file reaches parse and fails there as "empty".
    return parse(bytes.data(), bytes.size(), root, error);
}

std::string PropertyList::serialize(const PlistObject& root) {
    PlistPrinter printer;
    // Writes the XML declaration without a byte order mark.
    printer.PushHeader(false, true);
    printer.OpenElement("plist");
    printer.PushAttribute("version", "1.0");
    writeObject(printer, root);
    printer.CloseElement();
    // CStrSize counts the terminating null, which is dropped from the result.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
}

// Serializes first, then stores the text through FileManager::writeFileAtomically and returns its
// result.
bool PropertyList::writeFile(const std::string& path, const PlistObject& root) {
    std::string text = serialize(root);
    return FileManager::writeFileAtomically(path, text.data(), text.size());
}

}  // namespace ge::host
