/*
 * Exercises FileUtils' property-list reading and writing and its path lookup against a fresh
 * temporary bundle directory. The fixture points the host bundle folder at that directory and
 * recreates the FileUtils singleton. Tests then write plist XML there with writeFile and plist and
 * read it back by relative name. Covered are the mapping from plist elements to Value kinds,
 * elements that are dropped, a write-then-read round trip, unreadable input, and which folders
 * relative names resolve against.
 */
#include "platform/host/Folders.h"
#include "platform/ios/FileUtilsApple.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ge::FileUtils;
using ge::Value;
using ge::ValueMap;
using ge::ValueVector;

// Creates missing parent folders first, then writes the bytes in binary mode so they reach the
// file unchanged; an existing file is overwritten.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Wraps a body in the XML declaration and plist root element, with no DOCTYPE.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

class FileUtilsAppleTest : public testing::Test {
  protected:
    // The bundle folder is set before the singleton is destroyed, so getInstance builds a new
    // instance after the change instead of reusing one left over from an earlier test.
    void SetUp() override {
        bundle = ge::test::makeTempDir("bundle");
        ge::host::Folders::setBundleDirectory(bundle.string());
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
    }
    // Drops the singleton and clears the bundle folder so later tests do not see this test's
    // temporary directory.
    void TearDown() override {
        FileUtils::destroyInstance();
        ge::host::Folders::setBundleDirectory("");
    }

    fs::path bundle;
    FileUtils* files = nullptr;
};

TEST_F(FileUtilsAppleTest, PropertyListElementsMapToValueKinds) {
    struct Case {
        const char* element;
        Value::Type type;
        std::string text;  // asString of the value
    };
    const Case cases[] = {
        {"<string>hi</string>", Value::Type::STRING, "hi"},
        {"<true/>", Value::Type::BOOLEAN, "true"},
        {"<false/>", Value::Type::BOOLEAN, "false"},
        {"<integer>7</integer>", Value::Type::INTEGER, "7"},
        {"<integer>4294967298</integer>", Value::Type::INTEGER, "2"},  // cut to 32 bits
        {"<integer>-1</integer>", Value::Type::INTEGER, "-1"},
        {"<real>0.5</real>", Value::Type::DOUBLE, ""},
        {"<dict><key>x</key><integer>1</integer></dict>", Value::Type::MAP, ""},
        {"<array><integer>1</integer></array>", Value::Type::VECTOR, ""},
    };
    for (const Case& c : cases) {
        // Every case rewrites the same file, with the element under the single key k.
        writeFile(bundle / "one.plist", plist(std::string("<dict><key>k</key>") + c.element + "</dict>"));
        ValueMap map = files->getValueMapFromFile("one.plist");
        ASSERT_EQ(map.count("k"), 1u) << c.element;
        EXPECT_EQ(map["k"].getType(), c.type) << c.element;
        // An empty expected text skips the string check; real, dict and array values are checked
        // only by type, and the real is also checked by value below.
        if (!c.text.empty()) {
            EXPECT_EQ(map["k"].asString(), c.text) << c.element;
        }
        if (c.type == Value::Type::DOUBLE) {
            EXPECT_EQ(map["k"].asDouble(), 0.5);
        }
    }
}

// Date and data elements are skipped both as dictionary values and inside arrays, so only list
// survives and it holds just the string.
TEST_F(FileUtilsAppleTest, DatesAndDataAreLeftOut) {
    writeFile(bundle / "mixed.plist",
              plist("<dict><key>when</key><date>2014-01-01T00:00:00Z</date><key>blob</key><data>AAE=</data>"
                    "<key>list</key><array><data>AAE=</data><string>kept</string></array></dict>"));
    ValueMap map = files->getValueMapFromFile("mixed.plist");
    EXPECT_EQ(map.size(), 1u);
    ASSERT_EQ(map["list"].asValueVector().size(), 1u);
    EXPECT_EQ(map["list"].asValueVector()[0].asString(), "kept");
}

TEST_F(FileUtilsAppleTest, WrittenMapReadsBackWithItsKindsAndOrder) {
    ValueMap inner;
    inner["depth"] = Value(2);
    ValueMap map;
    map["flag"] = Value(true);
    map["count"] = Value(-4);
    // A float comes back as DOUBLE; 0.25 survives exactly because it is representable in a float.
    map["ratio"] = Value(0.25f);
    map["precise"] = Value(0.1);
    // UTF-8 text plus &, < and >, which must be escaped in the XML and come back unchanged.
    map["name"] = Value("caf\xc3\xa9 & <co>");
    map["list"] = Value(ValueVector{Value(3), Value("b"), Value(false), Value(ValueMap(inner))});
    map["inner"] = Value(inner);
    // Null and unsigned-char values are not written, so 9 entries go in and 7 come back.
    map["none"] = Value();
    map["byte"] = Value(static_cast<unsigned char>(9));

    // An absolute path outside the bundle, which getValueMapFromFile then reads directly.
    std::string path = (ge::test::makeTempDir("write") / "out.plist").string();
    ASSERT_TRUE(files->writeToFile(map, path));
    ValueMap back = files->getValueMapFromFile(path);
    EXPECT_EQ(back.size(), 7u);
    EXPECT_EQ(back.count("none"), 0u);
    EXPECT_EQ(back.count("byte"), 0u);
    EXPECT_EQ(back["flag"].getType(), Value::Type::BOOLEAN);
    EXPECT_TRUE(back["flag"].asBool());
    EXPECT_EQ(back["count"].asInt(), -4);
    EXPECT_EQ(back["ratio"].getType(), Value::Type::DOUBLE);
    EXPECT_EQ(back["ratio"].asDouble(), 0.25);
    EXPECT_EQ(back["precise"].asDouble(), 0.1);
    EXPECT_EQ(back["name"].asString(), "caf\xc3\xa9 & <co>");
    const ValueVector& list = back["list"].asValueVector();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].getType(), Value::Type::INTEGER);
    EXPECT_EQ(list[1].asString(), "b");
    EXPECT_EQ(list[2].getType(), Value::Type::BOOLEAN);
    EXPECT_EQ(list[3].asValueMap().at("depth").asInt(), 2);
    EXPECT_EQ(back["inner"].asValueMap().at("depth").asInt(), 2);

    // Writing into folders that do not exist fails; writeToFile does not create them.
    EXPECT_FALSE(files->writeToFile(map, (ge::test::makeTempDir("write") / "no/such/dir/out.plist").string()));
}

// Each getter gives an empty result when the root is the wrong kind, the XML is cut short, the
// file is in binary or old text format, or it does not exist.
TEST_F(FileUtilsAppleTest, UnreadablePropertyListsGiveEmptyResults) {
    writeFile(bundle / "array.plist", plist("<array><integer>1</integer><string>two</string></array>"));
    writeFile(bundle / "broken.plist", plist("<dict><key>a</key>"));
    // The length 11 is given explicitly so the string holds exactly these bytes.
    writeFile(bundle / "binary.plist", std::string("bplist00\xd1\x01\x02", 11));
    writeFile(bundle / "text.plist", "{ a = 1; }");
    writeFile(bundle / "dict.plist", plist("<dict><key>a</key><integer>1</integer></dict>"));

    for (const char* name : {"array.plist", "broken.plist", "binary.plist", "text.plist", "missing.plist"}) {
        EXPECT_TRUE(files->getValueMapFromFile(name).empty()) << name;
    }
    for (const char* name : {"dict.plist", "broken.plist", "binary.plist", "missing.plist"}) {
        EXPECT_TRUE(files->getValueVectorFromFile(name).empty()) << name;
    }
    // An array root that the map getter rejected reads normally as a vector.
    ValueVector array = files->getValueVectorFromFile("array.plist");
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1].asString(), "two");

    std::string data = plist("<dict><key>a</key><integer>1</integer></dict>");
    // Parsing from memory follows the same rules; a negative size or a null pointer gives an empty
    // map.
    EXPECT_EQ(files->getValueMapFromData(data.data(), static_cast<int>(data.size())).at("a").asInt(), 1);
    std::string arrayData = plist("<array/>");
    EXPECT_TRUE(files->getValueMapFromData(arrayData.data(), static_cast<int>(arrayData.size())).empty());
    EXPECT_TRUE(files->getValueMapFromData(data.data(), -1).empty());
    EXPECT_TRUE(files->getValueMapFromData(nullptr, 10).empty());
}

// Relative names resolve only against the bundle, never the writable folder, though absolute paths
// into it still work.
TEST_F(FileUtilsAppleTest, RelativeNamesComeOnlyFromTheBundle) {
    std::string documents = files->getWritablePath();
    // The writable path is the documents folder with a trailing slash.
    EXPECT_EQ(documents, ge::host::Folders::documentsDirectory() + "/");
    writeFile(fs::path(documents) / "only-in-documents.txt", "x");
    EXPECT_FALSE(files->isFileExist("only-in-documents.txt"));
    EXPECT_TRUE(files->isFileExist(documents + "only-in-documents.txt"));

    // A set writable path is returned as given.
    files->setWritablePath("/elsewhere/");
    EXPECT_EQ(files->getWritablePath(), "/elsewhere/");
    // The documents folder is not a per-test temporary directory, so the file is removed by hand.
    fs::remove(fs::path(documents) / "only-in-documents.txt");
}

}  // namespace
