/*
 * Drives SAXParser with a Recorder delegate that turns each callback into one text line, then
 * compares the lines with the expected event order. Buffers are parsed after setDelegator. The
 * cases show that entities in attribute values are decoded, and that the comment and XML
 * declaration produce no calls. The listed malformed inputs return false without a single
 * callback. The file test covers parse on good, empty, missing and empty-name paths.
 */
#include "platform/FileUtils.h"
#include "platform/SAXParser.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records each call as one line, e.g. "start map [a=1 b=2]", "text [ x ]", "end map".
class Recorder : public ge::SAXDelegator {
  public:
    std::vector<std::string> calls;
    void* context = nullptr;

    // Attributes arrive as a null-terminated array of name and value pairs, hence the step of two.
    void startElement(void* ctx, const char* name, const char** attributes) override {
        // Kept so the test can check which object the parser passes as context.
        context = ctx;
        std::string line = std::string("start ") + name + " [";
        for (const char** a = attributes; *a; a += 2) {
            if (a != attributes) line += " ";
            line += std::string(a[0]) + "=" + a[1];
        }
        calls.push_back(line + "]");
    }
    void endElement(void*, const char* name) override { calls.push_back(std::string("end ") + name); }
    // Built from pointer and length, so the recorded text is exactly the span the parser reports,
    // spaces and newline included.
    void textHandler(void*, const char* text, std::size_t length) override {
        calls.push_back("text [" + std::string(text, length) + "]");
    }
};

TEST(SAXParserTest, WalksTheDocumentInOrder) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<!-- c --><map a=\"1\" b=\"2\"><layer name=\"x &amp; y\"/>"
        "<data> 1,2\n3 </data></map>";
    ge::SAXParser parser;
    ASSERT_TRUE(parser.init("UTF-8"));
    Recorder recorder;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parseBuffer(xml.data(), xml.size()));
    const std::vector<std::string> expected = {"start map [a=1 b=2]",
                                               "start layer [name=x & y]",
                                               "end layer",
                                               "start data []",
                                               "text [ 1,2\n3 ]",
                                               "end data",
                                               "end map"};
    EXPECT_EQ(recorder.calls, expected);
    // The parser passes itself as the context pointer.
    EXPECT_EQ(recorder.context, &parser);
}

TEST(SAXParserTest, MalformedOrEmptyInputMakesNoCalls) {
    // The four cases are empty input, an unclosed element, an unquoted attribute and text with no
    // root element; init is not called here.
    const std::string cases[] = {"", "<map><layer></map>", "<map a=1/>", "just text"};
    for (const std::string& xml : cases) {
        ge::SAXParser parser;
        Recorder recorder;
        parser.setDelegator(&recorder);
        EXPECT_FALSE(parser.parseBuffer(xml.data(), xml.size())) << xml;
        EXPECT_TRUE(recorder.calls.empty()) << xml;
    }
}

TEST(SAXParserTest, ParsesFilesAndRefusesMissingOrEmptyOnes) {
    auto folder = ge::test::makeTempDir("sax");
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before parse reads it.
    std::ofstream(folder / "map.tmx") << "<map><layer/></map>";
    std::ofstream(folder / "empty.tmx");
    ge::SAXParser parser;
    Recorder recorder;
    parser.setDelegator(&recorder);
    EXPECT_TRUE(parser.parse((folder / "map.tmx").string()));
    // The four calls are start map, start layer, end layer and end map.
    EXPECT_EQ(recorder.calls.size(), 4u);
    recorder.calls.clear();
    EXPECT_FALSE(parser.parse((folder / "empty.tmx").string()));
    EXPECT_FALSE(parser.parse((folder / "missing.tmx").string()));
    EXPECT_FALSE(parser.parse(""));
    EXPECT_TRUE(recorder.calls.empty());
    // Releases the FileUtils instance so the next test starts without it.
    ge::FileUtils::destroyInstance();
}

}  // namespace
