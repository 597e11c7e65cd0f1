/*
 * Checks PropertyList parsing and writing of XML property lists as PlistObject trees. A parsed
 * element becomes an object whose kind selects the field that holds its value: text, boolean,
 * integer, real, items for arrays and ordered key and value pairs in entries for dictionaries.
 * Malformed input must be refused with an error, and a tree written with writeFile must read back
 * unchanged through parseFile, including strings made only of whitespace or carriage returns.
 */
#include "platform/host/PropertyList.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using ge::host::PlistObject;
using ge::host::PropertyList;
using Kind = PlistObject::Kind;

// Adds the XML declaration and the plist root around one element, so cases state only the element.
std::string wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Parses from a pointer and length; error, when given, receives the reason for a refusal.
bool parseText(const std::string& text, PlistObject& out, std::string* error = nullptr) {
    return PropertyList::parse(text.data(), text.size(), out, error);
}

TEST(PropertyListTest, ElementsBecomeObjectsOfTheirKind) {
    struct Case {
        const char* element;
        Kind kind;
    };
    const Case cases[] = {
        {"<string> a &amp; b </string>", Kind::String},
        {"<true/>", Kind::Boolean},
        {"<false/>", Kind::Boolean},
        {"<integer>-7</integer>", Kind::Integer},
        {"<real>0.5</real>", Kind::Real},
        {"<date>2014-01-01T00:00:00Z</date>", Kind::Date},
        {"<data>AAEC</data>", Kind::Data},
        {"<dict/>", Kind::Dictionary},
        {"<array/>", Kind::Array},
    };
    for (const Case& c : cases) {
        PlistObject object;
        ASSERT_TRUE(parseText(wrap(c.element), object)) << c.element;
        EXPECT_EQ(object.kind, c.kind) << c.element;
    }
    PlistObject object;
    ASSERT_TRUE(parseText(wrap("<string> a &amp; b </string>"), object));
    // The entity is decoded and the spaces around the text are kept as part of the string.
    EXPECT_EQ(object.text, " a & b ");
}

TEST(PropertyListTest, NumbersKeepTheirValues) {
    struct Case {
        const char* element;
        std::int64_t integer;
    };
    // Integers may carry surrounding spaces or a 0x prefix and exceed 32 bits;
    // 18446744073709551615 is 2^64 - 1, which fits unsigned 64-bit and is stored as its
    // two's-complement int64 value, -1.
    const Case cases[] = {{"<integer>7</integer>", 7},
                          {"<integer> -12 </integer>", -12},
                          {"<integer>0x10</integer>", 16},
                          {"<integer>4294967298</integer>", 4294967298LL},
                          {"<integer>18446744073709551615</integer>", -1}};
    for (const Case& c : cases) {
        PlistObject object;
        ASSERT_TRUE(parseText(wrap(c.element), object)) << c.element;
        EXPECT_EQ(object.integer, c.integer) << c.element;
    }
    PlistObject real;
    ASSERT_TRUE(parseText(wrap("<real>-2.25e1</real>"), real));
    EXPECT_DOUBLE_EQ(real.real, -22.5);
}

TEST(PropertyListTest, DictionariesAndArraysNestInDocumentOrder) {
    PlistObject root;
    // Entries keep document order, b before a, rather than sorted order, and the comment between
    // them is skipped.
    ASSERT_TRUE(parseText(wrap("<dict><key>b</key><array><integer>1</integer><string>x</string></array>"
                               "<!-- note --><key>a</key><dict><key>c</key><true/></dict></dict>"),
                          root));
    ASSERT_EQ(root.kind, Kind::Dictionary);
    ASSERT_EQ(root.entries.size(), 2u);
    EXPECT_EQ(root.entries[0].first, "b");
    ASSERT_EQ(root.entries[0].second.items.size(), 2u);
    EXPECT_EQ(root.entries[0].second.items[1].text, "x");
    EXPECT_EQ(root.entries[1].first, "a");
    EXPECT_TRUE(root.entries[1].second.entries.at(0).second.boolean);
}

TEST(PropertyListTest, MalformedOrForeignInputIsRefused) {
    // Empty input, a binary plist header, an old-style text plist, a key with no value, a missing
    // closing dict, a string where a key belongs, letters after an integer, an integer below the
    // int64 range, a non-numeric real, an unknown element and a plist with no root object; each
    // refusal must also fill the error text.
    const std::string cases[] = {
        "",
        "bplist00\x01\x02",
        "{ key = value; }",
        wrap("<dict><key>a</key>"),
        wrap("<dict><key>a</key><string>b</string>"),  // unclosed
        wrap("<dict><string>a</string><string>b</string></dict>"),
        wrap("<integer>12abc</integer>"),
        wrap("<integer>-99999999999999999999</integer>"),
        wrap("<real>fast</real>"),
        wrap("<widget/>"),
        "<plist version=\"1.0\"></plist>",
    };
    for (const std::string& text : cases) {
        PlistObject object;
        std::string error;
        EXPECT_FALSE(parseText(text, object, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PropertyListTest, WrittenFileReadsBackTheSameTree) {
    // The tree mixes every kind the writer must handle, including XML-special characters, a line
    // feed with indentation, an empty string and an extreme real.
    PlistObject root = PlistObject::makeDictionary();
    root.entries.emplace_back("text", PlistObject::makeString("<a & \"b\">\n  indented"));
    root.entries.emplace_back("flag", PlistObject::makeBoolean(true));
    root.entries.emplace_back("count", PlistObject::makeInteger(-3));
    root.entries.emplace_back("ratio", PlistObject::makeReal(0.1));
    PlistObject list = PlistObject::makeArray();
    list.items.push_back(PlistObject::makeString(""));
    list.items.push_back(PlistObject::makeReal(1e300));
    root.entries.emplace_back("list", list);

    auto path = (ge::test::makeTempDir("plist") / "out.plist").string();
    ASSERT_TRUE(PropertyList::writeFile(path, root));
    PlistObject back;
    ASSERT_TRUE(PropertyList::parseFile(path, back));
    ASSERT_EQ(back.entries.size(), 5u);
    EXPECT_EQ(back.entries[0].second.text, "<a & \"b\">\n  indented");
    EXPECT_TRUE(back.entries[1].second.boolean);
    EXPECT_EQ(back.entries[2].second.integer, -3);
    // Exact equality for 0.1 and 1e300 requires the writer to emit enough digits for each double
    // to read back to the same value.
    EXPECT_EQ(back.entries[3].second.real, 0.1);
    ASSERT_EQ(back.entries[4].second.items.size(), 2u);
    EXPECT_EQ(back.entries[4].second.items[0].kind, Kind::String);
    EXPECT_EQ(back.entries[4].second.items[1].real, 1e300);
}

TEST(PropertyListTest, StringsAndKeysReadBackExactly) {
    // Whitespace-only text and carriage returns are what an XML reader changes.
    const std::string cases[] = {
        "", " ", "   ", "\t", "\n", " \r\n ", "\r", "a\r\nb", "a\rb", "  lead", "trail  ", "<&>", " & ", "line\nnext",
    };
    // Each case overwrites the same file.
    auto path = (ge::test::makeTempDir("plist") / "strings.plist").string();
    for (const std::string& text : cases) {
        PlistObject root = PlistObject::makeDictionary();
        // The same text is used as a key, a dictionary value and an array item, the three places
        // text is written.
        root.entries.emplace_back(text, PlistObject::makeString(text));
        PlistObject list = PlistObject::makeArray();
        list.items.push_back(PlistObject::makeString(text));
        root.entries.emplace_back("list", list);
        ASSERT_TRUE(PropertyList::writeFile(path, root));
        PlistObject back;
        // On failure the serialized form is printed, to show what was written for the case.
        ASSERT_TRUE(PropertyList::parseFile(path, back)) << PropertyList::serialize(root);
        ASSERT_EQ(back.entries.size(), 2u);
        EXPECT_EQ(back.entries[0].first, text) << PropertyList::serialize(root);
        EXPECT_EQ(back.entries[0].second.text, text) << PropertyList::serialize(root);
        ASSERT_EQ(back.entries[1].second.items.size(), 1u);
        EXPECT_EQ(back.entries[1].second.items[0].text, text) << PropertyList::serialize(root);
    }
}

TEST(PropertyListTest, MissingFileIsAnError) {
    PlistObject object;
    std::string error;
    // The error text must name the failure to open the file.
    EXPECT_FALSE(PropertyList::parseFile((ge::test::makeTempDir("plist") / "none.plist").string(), object, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
