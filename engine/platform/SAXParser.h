#pragma once

#include <cstddef>
#include <string>

namespace ge {

// Receives a document as events, in document order. Every string is a
// NUL-terminated UTF-8 C string owned by the parser and valid only during the
// call; the context is the SAXParser running the parse.
class SAXDelegator {
  public:
    virtual ~SAXDelegator() = default;
    // attributes: name, value, name, value, ..., ended by a null pointer (only
    // the null pointer when the element has none).
    virtual void startElement(void* context, const char* name, const char** attributes) = 0;
    virtual void endElement(void* context, const char* name) = 0;
    // Once per text node, whitespace preserved; length in bytes.
    virtual void textHandler(void* context, const char* text, std::size_t length) = 0;
};

// An event-style front end over tinyxml2: the document is parsed whole, then
// walked depth first with calls to the delegator.
class SAXParser {
  public:
    // The encoding is taken from the document itself; always true.
    bool init(const char* encoding);
    // Not owned.
    void setDelegator(SAXDelegator* delegator) { _delegator = delegator; }
    SAXDelegator* getDelegator() const { return _delegator; }

    // Reads the file through FileUtils; false when it is missing, empty or not
    // well-formed XML.
    bool parse(const std::string& filename);
    // False, with one log line and no delegator calls, when the bytes are not
    // well-formed XML: a half-built document would be read as a truncated one.
    bool parseBuffer(const char* xmlData, std::size_t dataLength);

  private:
    SAXDelegator* _delegator = nullptr;
};

}  // namespace ge
