/*
 * Tests the file service: the candidate paths it tries, how it normalises search paths and
 * resolution folders, its path cache, whole-file and ZIP member reads, the filename lookup
 * dictionary, and directory operations. Each test runs on a fresh singleton pointed at its own
 * temporary bundle folder by the fixture. RecordingFileUtils wraps the Apple implementation and
 * logs every directory and filename pair it is asked to try, so the search order can be compared
 * as a list.
 */
#include "platform/FileUtils.h"
#include "platform/host/Folders.h"
#include "platform/ios/FileUtilsApple.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ge::FileUtils;

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // caller reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh file service over a bundle folder of the test's own.
class FileUtilsTest : public testing::Test {
  protected:
    void SetUp() override {
        // The bundle directory is set before getInstance, so the new instance searches the new
        // folder; destroying first drops an instance left over from another test.
        bundle = ge::test::makeTempDir("bundle");
        ge::host::Folders::setBundleDirectory(bundle.string());
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
    }
    void TearDown() override {
        // Resetting the bundle directory to empty keeps a deleted temporary folder out of later
        // tests.
        FileUtils::destroyInstance();
        ge::host::Folders::setBundleDirectory("");
    }

    fs::path bundle;
    FileUtils* files = nullptr;
};

// Records every directory/name pair the search asks about.
class RecordingFileUtils : public ge::FileUtilsApple {
  public:
    // Calls init itself, since this object is built directly rather than through getInstance.
    RecordingFileUtils() { init(); }
    // Mutable because the const lookup override appends to it.
    mutable std::vector<std::string> asked;

  protected:
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override {
        // Each entry is "directory|filename", the form the cases below expect.
        asked.push_back(directory + "|" + filename);
        return FileUtilsApple::getFullPathForDirectoryAndFilename(directory, filename);
    }
};

TEST_F(FileUtilsTest, CandidatesComeSearchPathFirstThenResolutionOrder) {
    struct Case {
        std::vector<std::string> searchPaths;
        std::vector<std::string> resolutions;
        std::vector<std::string> expected;
    };
    // Directories tried are search path, then the name's own folder, then the resolution folder;
    // an empty search path is appended last unless already listed, and an empty resolution
    // likewise.
    const Case cases[] = {
        {{}, {"HD"}, {"a/HD/|b.png", "a/|b.png"}},
        {{"S1", "S2"},
         {"R1"},
         {"S1/a/R1/|b.png", "S1/a/|b.png", "S2/a/R1/|b.png", "S2/a/|b.png", "a/R1/|b.png", "a/|b.png"}},
        {{"/abs"}, {"", "HD"}, {"/abs/a/|b.png", "/abs/a/HD/|b.png", "a/|b.png", "a/HD/|b.png"}},
    };
    for (const Case& c : cases) {
        RecordingFileUtils recording;
        if (!c.searchPaths.empty()) recording.setSearchPaths(c.searchPaths);
        recording.setSearchResolutionsOrder(c.resolutions);
        // No file exists in the bundle, so every candidate is tried and the result is empty.
        EXPECT_EQ(recording.fullPathForFilename("a/b.png"), "");
        EXPECT_EQ(recording.asked, c.expected);
    }
}

TEST_F(FileUtilsTest, ListsAreNormalisedAsTheyAreSet) {
    EXPECT_EQ(files->getSearchPaths(), std::vector<std::string>{""});
    EXPECT_EQ(files->getSearchResolutionsOrder(), std::vector<std::string>{""});
    files->setSearchPaths({"res"});
    // A trailing slash is added and the empty path is appended when it is missing.
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"res/", ""}));
    files->setSearchPaths({"", "/abs/"});
    // When "" is already present nothing is appended and the given order is kept.
    EXPECT_EQ(files->getSearchPaths(), (std::vector<std::string>{"", "/abs/"}));
    files->setSearchResolutionsOrder({"HD"});
    EXPECT_EQ(files->getSearchResolutionsOrder(), (std::vector<std::string>{"HD/", ""}));
    files->setSearchResolutionsOrder({"", "HD/"});
    EXPECT_EQ(files->getSearchResolutionsOrder(), (std::vector<std::string>{"", "HD/"}));
    // With true the entry goes to the front; by default it is appended at the end.
    files->addSearchResolutionsOrder("SD", true);
    files->addSearchResolutionsOrder("XL");
    EXPECT_EQ(files->getSearchResolutionsOrder(), (std::vector<std::string>{"SD/", "", "HD/", "XL/"}));
}

TEST_F(FileUtilsTest, FindsTheHighResolutionFileFirstAndCachesTheAnswer) {
    writeFile(bundle / "a" / "b.png", "low");
    writeFile(bundle / "a" / "HD" / "b.png", "high");
    files->setSearchResolutionsOrder({"HD"});
    EXPECT_EQ(files->fullPathForFilename("a/b.png"), (bundle / "a/HD/b.png").string());
    EXPECT_EQ(files->getStringFromFile("a/b.png"), "high");

    fs::remove(bundle / "a" / "HD" / "b.png");
    // The cached path is returned even though the file was deleted.
    EXPECT_EQ(files->fullPathForFilename("a/b.png"), (bundle / "a/HD/b.png").string());  // not revalidated
    // Clearing the cache makes the next lookup search again and find the low-resolution copy.
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("a/b.png"), (bundle / "a/b.png").string());
}

TEST_F(FileUtilsTest, EmptyAbsoluteAndMissingNames) {
    EXPECT_EQ(files->fullPathForFilename(""), "");
    // An absolute name is returned unchanged, whether or not the file exists.
    EXPECT_EQ(files->fullPathForFilename("/no/such/file.png"), "/no/such/file.png");
    EXPECT_EQ(files->fullPathForFilename("late.png"), "");
    // The earlier empty result is not cached, so the file created here is found on the next call.
    writeFile(bundle / "late.png", "x");  // a failed search is not remembered
    EXPECT_EQ(files->fullPathForFilename("late.png"), (bundle / "late.png").string());
    EXPECT_TRUE(files->isFileExist("late.png"));
    EXPECT_FALSE(files->isFileExist("/no/such/file.png"));
    EXPECT_EQ(files->searchFullPathForFilename("/no/such/file.png"), "/no/such/file.png");
}

TEST_F(FileUtilsTest, ReadsWholeFilesAsTextBytesAndRawBuffers) {
    writeFile(bundle / "text.txt", std::string("before\0after", 12));
    // The string read stops at the embedded NUL, while the Data read below keeps all 12 bytes.
    EXPECT_EQ(files->getStringFromFile("text.txt"), "before");
    ge::Data data = files->getDataFromFile("text.txt");
    ASSERT_EQ(data.getSize(), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), 12), std::string("before\0after", 12));

    ssize_t size = -1;
    unsigned char* raw = files->getFileData("text.txt", "rb", &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(size, 12);
    // The caller owns the returned buffer and frees it with std::free.
    std::free(raw);

    writeFile(bundle / "empty.txt", "");
    fs::create_directories(bundle / "folder");
    // Stdout is captured so the failure messages for the missing and empty files can be checked.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(files->getDataFromFile("missing.txt").isNull());
    // An empty file counts as a failed read, just as a missing one does.
    EXPECT_TRUE(files->getDataFromFile("empty.txt").isNull());
    // A folder opens like a file but has no bytes to read.
    for (const std::string& folder : {std::string("folder"), bundle.string(), (bundle / "folder/").string()}) {
        EXPECT_TRUE(files->getDataFromFile(folder).isNull()) << folder;
        EXPECT_EQ(files->getStringFromFile(folder), "") << folder;
        // Size starts at 5 so the check below shows the call resets it to 0.
        size = 5;
        EXPECT_EQ(files->getFileData(folder, "rb", &size), nullptr) << folder;
        EXPECT_EQ(size, 0) << folder;
    }
    EXPECT_EQ(files->getStringFromFile(""), "");
    size = 5;
    EXPECT_EQ(files->getFileData("missing.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Get data from file(missing.txt) failed!"), std::string::npos);
    EXPECT_NE(log.find("Get data from file(empty.txt) failed!"), std::string::npos);
}

TEST_F(FileUtilsTest, LookupDictionaryAppliesOnlyForVersionOne) {
    writeFile(bundle / "real.png", "r");
    // Builds a plist whose metadata version is the given number, with extra entries after the
    // metadata.
    auto dictionary = [](const std::string& version, const std::string& extra) {
        return "<plist version=\"1.0\"><dict><key>metadata</key><dict><key>version</key><integer>" + version +
               "</integer></dict>" + extra + "</dict></plist>";
    };
    const std::string filenames = "<key>filenames</key><dict><key>alias.png</key><string>real.png</string></dict>";
    writeFile(bundle / "v2.plist", dictionary("2", filenames));
    writeFile(bundle / "v1-no-names.plist", dictionary("1", ""));
    writeFile(bundle / "no-meta.plist", "<plist version=\"1.0\"><dict>" + filenames + "</dict></plist>");
    writeFile(bundle / "v1.plist", dictionary("1", filenames));

    // Version 2, version 1 without filenames, no metadata and a missing file all leave the alias
    // unknown.
    for (const char* ignored : {"v2.plist", "v1-no-names.plist", "no-meta.plist", "missing.plist"}) {
        files->loadFilenameLookupDictionaryFromFile(ignored);
        EXPECT_EQ(files->fullPathForFilename("alias.png"), "") << ignored;
    }
    files->loadFilenameLookupDictionaryFromFile("v1.plist");
    EXPECT_EQ(files->fullPathForFilename("alias.png"), (bundle / "real.png").string());
    // The alias is mapped to real.png and joined to the folder of the relative file.
    EXPECT_EQ(files->fullPathFromRelativeFile("alias.png", "/maps/stage01.tmx"), "/maps/real.png");
    // A relative file with no folder leaves the name unchanged.
    EXPECT_EQ(files->fullPathFromRelativeFile("x.png", "stage01.tmx"), "x.png");
}

TEST_F(FileUtilsTest, DirectoryOperations) {
    auto root = ge::test::makeTempDir("dirs");
    std::string abc = (root / "a/b/c").string();
    // Creates every missing level in one call.
    EXPECT_TRUE(files->createDirectory(abc));
    EXPECT_TRUE(files->isDirectoryExist(abc));
    // An existing directory still counts as success.
    EXPECT_TRUE(files->createDirectory(abc));  // already there
    std::string single = (root / "single").string();
    EXPECT_TRUE(files->createDirectory(single + "/"));
    EXPECT_TRUE(fs::is_directory(single));

    writeFile(root / "a/b/c/file", "12345");
    // An absolute file reports its size and an absolute missing one -1, but a relative name that
    // is not found reports 0.
    EXPECT_EQ(files->getFileSize((root / "a/b/c/file").string()), 5);
    EXPECT_EQ(files->getFileSize((root / "a/b/c/none").string()), -1);
    EXPECT_EQ(files->getFileSize("none-relative"), 0);
    writeFile(bundle / "sized", "123");
    EXPECT_EQ(files->getFileSize("sized"), 3);

    // Without a trailing slash removal fails and the tree stays; with one, the whole tree is
    // removed.
    EXPECT_FALSE(files->removeDirectory((root / "a").string()));
    EXPECT_TRUE(fs::exists(root / "a/b/c/file"));
    EXPECT_TRUE(files->removeDirectory((root / "a").string() + "/"));
    EXPECT_FALSE(fs::exists(root / "a"));

    std::string dir = (root / "dir").string();
    writeFile(root / "dir" / "x", "1");
    writeFile(root / "dirx", "2");
    // Path and names are joined without adding a slash, so "dir/" with "x" names dir/x.
    EXPECT_TRUE(files->renameFile(dir + "/", "x", "y"));
    EXPECT_TRUE(fs::exists(root / "dir" / "y"));
    EXPECT_TRUE(files->renameFile(dir, "x", "y"));  // plain concatenation: dirx to diry
    EXPECT_TRUE(fs::exists(root / "diry"));
    EXPECT_TRUE(files->removeFile((root / "diry").string()));
    // A second removal fails because the file is already gone.
    EXPECT_FALSE(files->removeFile((root / "diry").string()));
}

TEST_F(FileUtilsTest, RelativeDirectoriesFindResolutionFoldersInsideThem) {
    auto root = ge::test::makeTempDir("reldirs");
    fs::create_directories(root / "maps" / "HD");
    fs::create_directories(root / "tilesHD");
    files->setSearchPaths({root.string()});
    files->setSearchResolutionsOrder({"HD"});
    EXPECT_TRUE(files->isDirectoryExist("maps"));
    // The resolution is tried as a subfolder, "tiles/HD/", never as the suffix "tilesHD".
    EXPECT_FALSE(files->isDirectoryExist("tiles"));  // "tilesHD" is another folder
    EXPECT_FALSE(files->isDirectoryExist("absent"));
}

// A ZIP written with minizip: "a.txt" deflated, "B.txt" stored.
fs::path makeZip(const fs::path& folder, const std::string& big) {
    fs::path path = folder / "pack.zip";
    // Creates a new archive file, replacing the one at that path.
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    struct Member {
        const char* name;
        // Points at strings that outlive the loop below: big is a parameter and small is declared
        // before the loop.
        const std::string* bytes;
        int method;
    };
    std::string small = "stored text";
    // Method 0 stores B.txt uncompressed, so its text shows up as-is in the archive bytes.
    for (const Member& m : {Member{"a.txt", &big, Z_DEFLATED}, Member{"B.txt", &small, 0}}) {
        // Zeroed, so the members carry no time stamp or attributes.
        zip_fileinfo info{};
        EXPECT_EQ(
            zipOpenNewFileInZip(zip, m.name, &info, nullptr, 0, nullptr, 0, nullptr, m.method, Z_DEFAULT_COMPRESSION),
            ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zip, m.bytes->data(), static_cast<unsigned>(m.bytes->size())), ZIP_OK);
        EXPECT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    EXPECT_EQ(zipClose(zip, nullptr), ZIP_OK);
    return path;
}

std::string readMember(FileUtils* files, const std::string& zip, const std::string& name, ssize_t* size) {
    unsigned char* raw = files->getFileDataFromZip(zip, name, size);
    // The member bytes are copied using the size the call reports, then the buffer is freed; a
    // null result gives an empty string.
    std::string bytes = raw ? std::string(reinterpret_cast<char*>(raw), static_cast<std::size_t>(*size)) : "";
    std::free(raw);
    return bytes;
}

TEST_F(FileUtilsTest, ReadsZipMembersAndRefusesDamagedOnes) {
    std::string big(100000, 'z');
    // Every seventh byte differs, so the deflated member is more than one long run of 'z'.
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    auto folder = ge::test::makeTempDir("zip");
    std::string zip = makeZip(folder, big).string();

    ssize_t size = -1;
    EXPECT_EQ(readMember(files, zip, "a.txt", &size), big);
    EXPECT_EQ(size, static_cast<ssize_t>(big.size()));
    // The stored member is read back as well as the deflated one.
    EXPECT_EQ(readMember(files, zip, "B.txt", &size), "stored text");

    for (const auto& [archive, member] : std::vector<std::pair<std::string, std::string>>{
             {zip, "b.txt"}, {zip, "missing"}, {"", "a.txt"}, {(folder / "none.zip").string(), "a.txt"}}) {
        size = 3;
        EXPECT_EQ(files->getFileDataFromZip(archive, member, &size), nullptr) << archive << " " << member;
        EXPECT_EQ(size, 0);
    }

    // Damage the stored member's bytes: its CRC no longer matches.
    std::string bytes;
    {
        std::ifstream in(zip, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Because B.txt is stored, its plain text can be located and changed in place.
    auto at = bytes.find("stored text");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'S';
    std::string damaged = (folder / "damaged.zip").string();
    std::ofstream(damaged, std::ios::binary) << bytes;
    size = 3;
    EXPECT_EQ(files->getFileDataFromZip(damaged, "B.txt", &size), nullptr);
    EXPECT_EQ(size, 0);
    // Cut the archive inside the deflated member: the reader must stop, not run off the end.
    std::string cut = bytes.substr(0, 200) + bytes.substr(bytes.size() - 300);
    std::string truncated = (folder / "cut.zip").string();
    std::ofstream(truncated, std::ios::binary) << cut;
    EXPECT_EQ(files->getFileDataFromZip(truncated, "a.txt", &size), nullptr);
}

}  // namespace
