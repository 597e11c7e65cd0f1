/*
 * Parses a whole XML buffer with tinyxml2, then replays it as events. parseBuffer builds the
 * document, and a visitor walks it depth first, calling the parser's current delegator for each
 * element start, element end and text node. Declarations, comments and unknown nodes are passed
 * over. The delegator is looked up again on every event, so with none set that event is just
 * skipped. Every callback returns true, so the walk is never cut short.
 */
#include "platform/SAXParser.h"

#include "foundation/Log.h"
#include "platform/FileUtils.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

namespace ge {

// Turns tinyxml2's visit into delegator calls for one parse.
class XmlSaxHander : public tinyxml2::XMLVisitor {
  public:
    explicit XmlSaxHander(SAXParser* parser) : _parser(parser) {}

    bool VisitEnter(const tinyxml2::XMLDocument&) override { return true; }
    bool VisitExit(const tinyxml2::XMLDocument&) override { return true; }

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override {
        // Cleared for each element so one element's pairs never carry into the next. The pointers
        // point into the parsed document, which lives until parseBuffer returns.
        _attributes.clear();
        for (const tinyxml2::XMLAttribute* attribute = first; attribute; attribute = attribute->Next()) {
            _attributes.push_back(attribute->Name());
            _attributes.push_back(attribute->Value());
        }
        // The closing null pointer; for an element with no attributes the array holds only this.
        _attributes.push_back(nullptr);
        if (SAXDelegator* delegator = _parser->getDelegator()) {
            delegator->startElement(_parser, element.Value(), _attributes.data());
        }
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        if (SAXDelegator* delegator = _parser->getDelegator()) delegator->endElement(_parser, element.Value());
        return true;
    }

    bool Visit(const tinyxml2::XMLDeclaration&) override { return true; }

    bool Visit(const tinyxml2::XMLText& text) override {
        if (SAXDelegator* delegator = _parser->getDelegator()) {
            const char* value = text.Value();
            // The length comes from strlen, so it ends at the first NUL in the text.
            delegator->textHandler(_parser, value, std::strlen(value));
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLComment&) override { return true; }
    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

  private:
    SAXParser* _parser;
    std::vector<const char*> _attributes;
};

bool SAXParser::init(const char*) {
    return true;
}

bool SAXParser::parse(const std::string& filename) {
    FileUtils* files = FileUtils::getInstance();
    if (!files) return false;
    Data data = files->getDataFromFile(filename);
    if (data.isNull()) return false;
    // An empty file reaches parseBuffer with length zero and is refused there.
    return parseBuffer(reinterpret_cast<const char*>(data.getBytes()), static_cast<std::size_t>(data.getSize()));
}

bool SAXParser::parseBuffer(const char* xmlData, std::size_t dataLength) {
    if (!xmlData || dataLength == 0) {
        ge::log("SAXParser: parse: empty document");
        return false;
    }
    // The first argument has tinyxml2 process entities; PRESERVE_WHITESPACE keeps text nodes
    // exactly as written.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xmlData, dataLength) != tinyxml2::XML_SUCCESS) {
        ge::log("SAXParser: parse: %s", document.ErrorStr());
        return false;
    }
    XmlSaxHander handler(this);
    // Accept returns the visitor's verdict; since every callback returns true, a document that
    // parsed gives true.
    return document.Accept(&handler);
}

}  // namespace ge
