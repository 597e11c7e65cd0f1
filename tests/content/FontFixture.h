#pragma once

#include "content/FontAtlas.h"
#include "scenegraph/DirectorFixture.h"
#include "support/TestEnvironment.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ge::test {

// A director on the headless GL context, plus helpers for font files.
class FontFixture : public DirectorFixture {
  protected:
    static std::string impactPath() { return (sourceDir() / "Resources/fonts/Impact.ttf").string(); }

    static std::string writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Every definition of the codes, which must all be present.
    static std::vector<FontLetterDefinition> definitions(FontAtlas* atlas, const std::u16string& codes) {
        std::vector<FontLetterDefinition> defs;
        for (char16_t c : codes) {
            FontLetterDefinition def;
            EXPECT_TRUE(atlas->getLetterDefinitionForChar(c, def)) << static_cast<int>(c);
            defs.push_back(def);
        }
        return defs;
    }
};

}  // namespace ge::test
