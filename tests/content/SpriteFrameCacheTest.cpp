/*
 * Tests SpriteFrameCache by loading property-list sheets and comparing the frames it keeps with
 * what the sheets say. readSheetText is a separate text scanner for format-2 sheets, and it
 * supplies the expected values for the game's real sheets. The other tests write small sheets into
 * a scratch folder with writeSheet, metadata and copyImage. They check each format's keys,
 * aliases, which sheet wins a shared frame name, how the image file is found, and loading in bulk
 * through addSpriteFramesWithFiles. They also cover retrying after a missing image, logged
 * refusals of malformed files, and the empty cache left after destroyInstance.
 */
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "content/SpriteFrameFixture.h"
#include "foundation/GeometryText.h"
#include "renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ge::test {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    // Copies the whole file into one string through the stream buffer.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a sheet says about one frame, read straight from the file's text.
struct SheetFrame {
    // Pixel values as written in the sheet, compared with the cache's InPixels getters.
    Rect rect;
    Vec2 offset;
    Size sourceSize;
    bool rotated = false;
};

struct Sheet {
    std::map<std::string, SheetFrame> frames;
    // The sheet image's size from the metadata size key, compared with each frame texture's pixel
    // size.
    Size textureSize;
};

// Reads a sheet as the texture packer writes it (format 2): a flat "frames"
// dictionary of flat frame dictionaries, then "metadata".
Sheet readSheetText(const std::string& text) {
    Sheet sheet;
    // Returns the value following "<key>key</key>". For a self-closing <true/> or <false/> it
    // gives the word true or false. Otherwise it gives the text between the next element's opening
    // tag and the following '<', e.g. "<string>{2,-2}</string>" gives "{2,-2}". A missing key
    // gives an empty string.
    auto valueAfter = [](const std::string& body, const std::string& key) -> std::string {
        size_t k = body.find("<key>" + key + "</key>");
        if (k == std::string::npos) return "";
        // 11 is the length of "<key></key>", so the search starts just past the key element.
        size_t open = body.find('<', k + key.size() + 11);
        size_t close = body.find('>', open);
        std::string tag = body.substr(open + 1, close - open - 1);
        if (tag == "true/" || tag == "false/") return tag == "true/" ? "true" : "false";
        size_t end = body.find('<', close);
        return body.substr(close + 1, end - close - 1);
    };
    size_t pos = text.find("<key>frames</key>");
    // Skips the six characters of "<dict>" to reach the first entry of the frames dictionary.
    pos = text.find("<dict>", pos) + 6;
    while (true) {
        size_t key = text.find("<key>", pos);
        size_t endOfFrames = text.find("</dict>", pos);
        // The frames dictionary ends when its "</dict>" comes before the next key. This only works
        // because each frame body is flat, so the first "</dict>" after it opens closes it.
        if (key == std::string::npos || endOfFrames < key) break;
        size_t keyEnd = text.find("</key>", key);
        // 5 is the length of "<key>".
        std::string name = text.substr(key + 5, keyEnd - key - 5);
        size_t bodyStart = text.find("<dict>", keyEnd) + 6;
        size_t bodyEnd = text.find("</dict>", bodyStart);
        std::string body = text.substr(bodyStart, bodyEnd - bodyStart);
        SheetFrame frame;
        frame.rect = rectFromString(valueAfter(body, "frame"));
        frame.offset = vec2FromString(valueAfter(body, "offset"));
        frame.sourceSize = sizeFromString(valueAfter(body, "sourceSize"));
        frame.rotated = valueAfter(body, "rotated") == "true";
        sheet.frames[name] = frame;
        // 7 is the length of "</dict>", so the next search starts after this frame's body.
        pos = bodyEnd + 7;
    }
    size_t metadata = text.find("<key>metadata</key>");
    // The search covers only the text from the metadata key onward; the full "<key>size</key>"
    // pattern doesn't match keys such as sourceSize.
    sheet.textureSize = sizeFromString(valueAfter(text.substr(metadata), "size"));
    return sheet;
}

class SpriteFrameCacheTest : public SpriteFrameFixture {
  protected:
    // The same singleton is returned each time; destroyInstance in the last test replaces it with
    // an empty one.
    SpriteFrameCache* cache() { return SpriteFrameCache::getInstance(); }

    // A sheet file in the scratch folder; the image beside it is a copy of a real sheet image (256 x 512).
    std::string writeSheet(const std::string& name, const std::string& framesBody, const std::string& metadataBody,
                           const std::string& imageName = "") {
        // Sheet names may include a subfolder, such as "sub/plain.plist", so the parent folders
        // are created first.
        fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << "<key>frames</key><dict>" << framesBody << "</dict>\n";
        // An empty metadataBody leaves out the metadata dictionary, the case where the image name
        // comes from the sheet's own name.
        if (!metadataBody.empty()) out << "<key>metadata</key><dict>" << metadataBody << "</dict>\n";
        out << "</dict>\n</plist>\n";
        // The image is copied beside the sheet only when imageName is given; tests that leave it
        // empty either rely on an image already there or expect it to be missing.
        if (!imageName.empty()) copyImage(path.parent_path() / imageName);
        return path.string();
    }
    static void copyImage(const fs::path& to) {
        // overwrite_existing lets a copy replace a file already at the target path.
        fs::copy_file(sourceDir() / "Resources/HD/tiles_sheet.png", to, fs::copy_options::overwrite_existing);
    }
    static std::string metadata(int format, const std::string& textureFileName = "") {
        // format and textureFileName are the only metadata keys written here; an empty
        // textureFileName leaves that key out.
        std::string body = "<key>format</key><integer>" + std::to_string(format) + "</integer>";
        if (!textureFileName.empty()) body += "<key>textureFileName</key><string>" + textureFileName + "</string>";
        return body;
    }

    // Scratch folder for the sheets and images the tests write.
    fs::path dir = makeTempDir("sheets");
};

TEST_F(SpriteFrameCacheTest, EveryFrameOfTheGameSheetsMatchesItsPropertyList) {
    loadGameSheets();
    size_t checked = 0;
    for (const std::string& name : gameSheets()) {
        SCOPED_TRACE(name);
        // Each sheet's text is parsed independently of the cache and serves as the expected
        // values.
        Sheet sheet = readSheetText(readText(sourceDir() / "Resources/HD" / name));
        ASSERT_FALSE(sheet.frames.empty());
        for (const auto& [frameName, expected] : sheet.frames) {
            SCOPED_TRACE(frameName);
            SpriteFrame* frame = cache()->getSpriteFrameByName(frameName);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->getRectInPixels(), expected.rect);
            EXPECT_EQ(frame->getOffsetInPixels(), expected.offset);
            EXPECT_EQ(frame->getOriginalSizeInPixels(), expected.sourceSize);
            EXPECT_EQ(frame->isRotated(), expected.rotated);
            // Points are half the pixels on the game's screens.
            EXPECT_EQ(frame->getRect(), Rect(expected.rect.origin.x / 2, expected.rect.origin.y / 2,
                                             expected.rect.size.width / 2, expected.rect.size.height / 2));
            EXPECT_EQ(frame->getOriginalSize(), Size(expected.sourceSize.width / 2, expected.sourceSize.height / 2));
            ASSERT_NE(frame->getTexture(), nullptr);
            // The texture's pixel size must equal the metadata size of the sheet the frame came
            // from.
            EXPECT_EQ(frame->getTexture()->getPixelsWide(), static_cast<int>(sheet.textureSize.width));
            EXPECT_EQ(frame->getTexture()->getPixelsHigh(), static_cast<int>(sheet.textureSize.height));
            ++checked;
        }
    }
    // 375 is the total number of frames over all game sheets, so it changes whenever their
    // contents do.
    EXPECT_EQ(checked, 375u);
    // Every frame of a sheet shares the sheet's one texture.
    EXPECT_EQ(cache()->getSpriteFrameByName("arrow.png")->getTexture(),
              cache()->getSpriteFrameByName("button.png")->getTexture());
    // An unknown frame name gives no sprite.
    EXPECT_EQ(Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, EachFormatReadsItsOwnKeys) {
    struct Case {
        int format;
        std::string frame;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
    };
    // Format 0 reads x, y, width, height, offsetX, offsetY, originalWidth and originalHeight, with
    // the negative original width read as 64. Format 1 ignores rotated, so its <true/> gives
    // false, while format 2 honours it. Format 3 takes the rect's origin from textureRect but its
    // size from spriteSize (30 x 40, not 99 x 99), and reads textureRotated from a string.
    const Case cases[] = {
        {0,
         "<key>x</key><real>4</real><key>y</key><integer>6</integer><key>width</key><real>20</real>"
         "<key>height</key><real>30</real><key>offsetX</key><real>2</real><key>offsetY</key><real>-4</real>"
         "<key>originalWidth</key><integer>-64</integer><key>originalHeight</key><integer>32</integer>",
         Rect(4, 6, 20, 30), false, Vec2(2, -4), Size(64, 32)},
        {1,
         "<key>frame</key><string>{{8,10},{40,60}}</string><key>offset</key><string>{2,-2}</string>"
         "<key>sourceSize</key><string>{44,64}</string><key>rotated</key><true/>",
         Rect(8, 10, 40, 60), false, Vec2(2, -2), Size(44, 64)},
        {2,
         "<key>frame</key><string>{{8,10},{40,60}}</string><key>offset</key><string>{2,-2}</string>"
         "<key>sourceSize</key><string>{44,64}</string><key>rotated</key><true/>",
         Rect(8, 10, 40, 60), true, Vec2(2, -2), Size(44, 64)},
        {3,
         "<key>textureRect</key><string>{{10,20},{99,99}}</string><key>spriteSize</key><string>{30,40}</string>"
         "<key>spriteOffset</key><string>{-6,8}</string><key>spriteSourceSize</key><string>{36,48}</string>"
         "<key>textureRotated</key><string>true</string><key>aliases</key><array/>",
         Rect(10, 20, 30, 40), true, Vec2(-6, 8), Size(36, 48)},
        // A malformed rectangle text reads as zeros rather than failing the sheet.
        {2, "<key>frame</key><string>{{8,10},{40</string><key>sourceSize</key><string>{44,64}</string>", Rect::ZERO,
         false, Vec2::ZERO, Size(44, 64)},
    };
    // n numbers the cases so each gets its own sheet, image and frame name: an already loaded
    // sheet name would be skipped, and an already taken frame name keeps its first frame.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string name = "f" + std::to_string(++n) + ".png";
        cache()->addSpriteFramesWithFile(writeSheet("format" + std::to_string(n) + ".plist",
                                                    "<key>" + name + "</key><dict>" + c.frame + "</dict>",
                                                    metadata(c.format), "format" + std::to_string(n) + ".png"));
        SpriteFrame* frame = cache()->getSpriteFrameByName(name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getRectInPixels(), c.rect);
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_EQ(frame->getOffsetInPixels(), c.offset);
        EXPECT_EQ(frame->getOriginalSizeInPixels(), c.original);
        // Point offsets are half the pixel offsets, e.g. (2, -4) becomes (1, -2).
        EXPECT_EQ(frame->getOffset(), Vec2(c.offset.x / 2, c.offset.y / 2));
    }
}

TEST_F(SpriteFrameCacheTest, AliasesNameTheSameFrameObject) {
    // In format 3 a frame's aliases array lists further names for it.
    cache()->addSpriteFramesWithFile(
        writeSheet("aliased.plist",
                   "<key>hero.png</key><dict><key>textureRect</key><string>{{0,0},{8,8}}</string>"
                   "<key>spriteSize</key><string>{8,8}</string><key>aliases</key>"
                   "<array><string>hero_alias.png</string><string>other_alias.png</string></array></dict>",
                   metadata(3), "aliased.png"));
    SpriteFrame* frame = cache()->getSpriteFrameByName("hero.png");
    ASSERT_NE(frame, nullptr);
    // Each alias yields the very same pointer, not an equal copy.
    EXPECT_EQ(cache()->getSpriteFrameByName("hero_alias.png"), frame);
    EXPECT_EQ(cache()->getSpriteFrameByName("other_alias.png"), frame);
    EXPECT_EQ(cache()->getSpriteFrameByName("unknown.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, FirstSheetKeepsANameAndASheetLoadsOnce) {
    const std::string frame1 = "<key>shared.png</key><dict><key>frame</key><string>{{1,1},{4,4}}</string></dict>";
    const std::string frame2 =
        "<key>shared.png</key><dict><key>frame</key><string>{{9,9},{4,4}}</string></dict>"
        "<key>own.png</key><dict><key>frame</key><string>{{20,20},{4,4}}</string></dict>";
    std::string first = writeSheet("first.plist", frame1, metadata(2), "first.png");
    std::string second = writeSheet("second.plist", frame2, metadata(2), "second.png");
    cache()->addSpriteFramesWithFile(first);
    cache()->addSpriteFramesWithFile(second);
    // shared.png is in both sheets; the first loaded sheet's (1, 1, 4, 4) is kept, not (9, 9, 4,
    // 4).
    EXPECT_EQ(cache()->getSpriteFrameByName("shared.png")->getRectInPixels(), Rect(1, 1, 4, 4));
    // The second sheet's other frames still load.
    EXPECT_NE(cache()->getSpriteFrameByName("own.png"), nullptr);

    // The same sheet name again is not read again, even after its file changed.
    writeSheet("first.plist", "<key>late.png</key><dict><key>frame</key><string>{{0,0},{2,2}}</string></dict>",
               metadata(2));
    // The rewritten first.plist still has first.png beside it, so only the already-loaded rule
    // keeps late.png out.
    cache()->addSpriteFramesWithFile(first);
    EXPECT_EQ(cache()->getSpriteFrameByName("late.png"), nullptr);
}

// Several sheets at once (their images decoded side by side) load as one after the other.
TEST_F(SpriteFrameCacheTest, SeveralSheetsAtOnceLoadInTheirOrder) {
    const std::string frame1 = "<key>shared.png</key><dict><key>frame</key><string>{{1,1},{4,4}}</string></dict>";
    const std::string frame2 =
        "<key>shared.png</key><dict><key>frame</key><string>{{9,9},{4,4}}</string></dict>"
        "<key>own.png</key><dict><key>frame</key><string>{{20,20},{4,4}}</string></dict>";
    const std::string frame3 = "<key>later.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>";
    std::string first = writeSheet("first.plist", frame1, metadata(2), "first.png");
    std::string second = writeSheet("second.plist", frame2, metadata(2), "second.png");
    // later.plist names later_image.png, which isn't copied yet, so this sheet can't load in the
    // first call.
    std::string later = writeSheet("later.plist", frame3, metadata(2, "later_image.png"));
    // The list holds a missing file and first twice. The result must equal loading them one after
    // another in list order: the missing file and the repeated first add nothing, and shared.png
    // keeps first's rect.
    cache()->addSpriteFramesWithFiles({first, later, "missing.plist", second, first});
    EXPECT_EQ(cache()->getSpriteFrameByName("shared.png")->getRectInPixels(), Rect(1, 1, 4, 4));
    ASSERT_NE(cache()->getSpriteFrameByName("own.png"), nullptr);
    // Texture cache keys are full image paths, so own.png's texture must be the one keyed by
    // second.png in the scratch folder.
    EXPECT_EQ(cache()->getSpriteFrameByName("own.png")->getTexture(),
              director->getTextureCache()->getTextureForKey((dir / "second.png").string()));
    // The sheet whose image is missing is tried again by a later call.
    EXPECT_EQ(cache()->getSpriteFrameByName("later.png"), nullptr);
    copyImage(dir / "later_image.png");
    cache()->addSpriteFramesWithFiles({later, first});
    // later.png now loads, while first is skipped as already loaded, so shared.png keeps (1, 1, 4,
    // 4).
    EXPECT_NE(cache()->getSpriteFrameByName("later.png"), nullptr);
    EXPECT_EQ(cache()->getSpriteFrameByName("shared.png")->getRectInPixels(), Rect(1, 1, 4, 4));

    // The game's eleven sheets: every frame, on its sheet's texture.
    cache()->addSpriteFramesWithFiles(gameSheets());
    for (const std::string& name : gameSheets()) {
        SCOPED_TRACE(name);
        Sheet sheet = readSheetText(readText(sourceDir() / "Resources/HD" / name));
        for (const auto& [frameName, expected] : sheet.frames) {
            SpriteFrame* frame = cache()->getSpriteFrameByName(frameName);
            ASSERT_NE(frame, nullptr) << frameName;
            EXPECT_EQ(frame->getRectInPixels(), expected.rect) << frameName;
            ASSERT_NE(frame->getTexture(), nullptr);
            EXPECT_EQ(frame->getTexture()->getPixelsWide(), static_cast<int>(sheet.textureSize.width));
            EXPECT_EQ(frame->getTexture()->getPixelsHigh(), static_cast<int>(sheet.textureSize.height));
        }
    }
}

TEST_F(SpriteFrameCacheTest, TheImageIsTheNamedFileBesideTheSheetOrTheSheetsOwnName) {
    const std::string frame = "<key>a.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>";
    // No metadata: the same name with ".png" in the same folder.
    cache()->addSpriteFramesWithFile(writeSheet("sub/plain.plist", frame, "", "plain.png"));
    SpriteFrame* plain = cache()->getSpriteFrameByName("a.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getTexture(), director->getTextureCache()->getTextureForKey((dir / "sub/plain.png").string()));

    const std::string frameB = "<key>b.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>";
    // textureFileName art.png is looked up in the sheet's own folder, giving sub/art.png.
    cache()->addSpriteFramesWithFile(writeSheet("sub/named.plist", frameB, metadata(2, "art.png"), "art.png"));
    SpriteFrame* named = cache()->getSpriteFrameByName("b.png");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getTexture(), director->getTextureCache()->getTextureForKey((dir / "sub/art.png").string()));
}

TEST_F(SpriteFrameCacheTest, ASheetWhoseImageIsMissingIsTriedAgainLater) {
    const std::string frame = "<key>later.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>";
    std::string sheet = writeSheet("later.plist", frame, metadata(2, "later_image.png"));
    // later_image.png doesn't exist yet, so this call adds no frames.
    cache()->addSpriteFramesWithFile(sheet);
    EXPECT_EQ(cache()->getSpriteFrameByName("later.png"), nullptr);
    copyImage(dir / "later_image.png");
    // The same sheet is read again instead of being skipped as loaded, and now finds its image.
    cache()->addSpriteFramesWithFile(sheet);
    EXPECT_NE(cache()->getSpriteFrameByName("later.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, MalformedSheetsAreRefusedWithALogLineAndAddNothing) {
    struct Case {
        std::string what;
        std::string text;  // the whole file
        std::string logged;
    };
    // good is a valid entry named bad.png, so any case that still loaded frames would make bad.png
    // appear.
    const std::string good = "<key>bad.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>";
    auto doc = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    };
    // Each case's logged fragment must appear in the captured output. The truncated case is cut to
    // its first 80 characters, which ends inside the frames dictionary.
    const Case cases[] = {
        {"not xml", "this is no property list", "property list"},
        {"array root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", "not a dictionary"},
        {"no frames", doc("<key>metadata</key><dict/>"), "no \"frames\""},
        {"frames not a dictionary", doc("<key>frames</key><string>x</string>"), "no \"frames\""},
        {"metadata not a dictionary",
         doc("<key>frames</key><dict>" + good + "</dict><key>metadata</key><string>x</string>"), "\"metadata\""},
        {"unknown format",
         doc("<key>frames</key><dict>" + good + "</dict><key>metadata</key><dict>" + metadata(7) + "</dict>"),
         "unsupported format 7"},
        {"truncated", doc("<key>frames</key><dict>" + good).substr(0, 80), "property list"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = dir / ("bad" + std::to_string(++n) + ".plist");
        std::ofstream(path) << c.text;
        // An image is copied for every bad sheet, so the refusal comes from the property list
        // itself and not from a missing image.
        copyImage(dir / ("bad" + std::to_string(n) + ".png"));
        testing::internal::CaptureStdout();
        cache()->addSpriteFramesWithFile(path.string());
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        // bad.png stays absent after every case, showing that a refused sheet adds no frames.
        EXPECT_EQ(cache()->getSpriteFrameByName("bad.png"), nullptr);
    }

    // A frame entry that is not a dictionary is skipped; the rest of the sheet loads.
    testing::internal::CaptureStdout();
    // odd.png maps to a string, while fine.png maps to an empty dictionary, which still yields a
    // frame.
    cache()->addSpriteFramesWithFile(writeSheet("partly.plist",
                                                "<key>odd.png</key><string>x</string><key>fine.png</key><dict></dict>",
                                                metadata(2), "partly.png"));
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("odd.png is not a dictionary"), std::string::npos) << output;
    EXPECT_EQ(cache()->getSpriteFrameByName("odd.png"), nullptr);
    EXPECT_NE(cache()->getSpriteFrameByName("fine.png"), nullptr);

    // No image named and no extension to replace.
    fs::path bare = dir / "bare";
    // bare has no extension and no metadata naming an image, so no image name can be derived.
    std::ofstream(bare) << doc("<key>frames</key><dict>" + good + "</dict>");
    testing::internal::CaptureStdout();
    cache()->addSpriteFramesWithFile(bare.string());
    output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("no extension"), std::string::npos) << output;

    testing::internal::CaptureStdout();
    // A missing sheet file logs its own path and adds no frames.
    cache()->addSpriteFramesWithFile((dir / "missing.plist").string());
    output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("missing.plist"), std::string::npos) << output;
    EXPECT_EQ(cache()->getSpriteFrameByName("bad.png"), nullptr);
}

TEST_F(SpriteFrameCacheTest, TheDirectorsResetStartsAnEmptyCache) {
    loadGameSheets();
    ASSERT_NE(cache()->getSpriteFrameByName("arrow.png"), nullptr);
    SpriteFrameCache::destroyInstance();
    // The instance that getInstance returns after destroyInstance holds none of the earlier
    // frames.
    EXPECT_EQ(cache()->getSpriteFrameByName("arrow.png"), nullptr);
    // The sheet is loaded afresh, not skipped as already loaded.
    cache()->addSpriteFramesWithFile("parts.plist");
    // parts.plist is loaded again, because the record of loaded sheets went away with the old
    // instance.
    EXPECT_NE(cache()->getSpriteFrameByName("arrow.png"), nullptr);
}

}  // namespace
}  // namespace ge::test
