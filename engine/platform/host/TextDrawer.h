#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge::host {

// The machine's text drawing: lays out UTF-8 text in an installed font with
// word wrapping and draws it into an RGBA bitmap. Main thread only.
class TextDrawer {
  public:
    enum class Align { Left, Center, Right };

    struct Font {
        // A name the game uses ("Helvetica", "Thonburi-Bold", an installed family
        // such as "DejaVu Sans", or "" for the system font).
        std::string name;
        float size = 0;
    };

    struct Paint {
        float red = 1, green = 1, blue = 1, alpha = 1;  // 0 to 1, not premultiplied
    };

    // True when the name is one of the game's font names, the system font, or
    // an installed font family or face.
    static bool hasFont(const std::string& name);

    // The size of the text laid out with lines wrapped at maxWidth (0: only at
    // line breaks); the widest line and the total line height, in pixels, not
    // rounded. Lines below maxHeight (0: unlimited) are cut off.
    static bool measure(const std::string& text, const Font& font, float maxWidth, float maxHeight, float& width,
                        float& height);

    // Draws the text into a premultiplied RGBA bitmap (rows from the top) of
    // bitmapWidth x bitmapHeight pixels, laid out in the box (x, y, boxWidth,
    // boxHeight) with lines wrapped at the box width and aligned in it; nothing
    // is drawn outside the box. With strokeWidth > 0 an outline of that width in
    // the stroke paint is drawn first and the fill on top of it.
    static bool draw(unsigned char* rgba, int bitmapWidth, int bitmapHeight, const std::string& text, const Font& font,
                     float x, float y, float boxWidth, float boxHeight, Align align, const Paint& fill,
                     float strokeWidth, const Paint& stroke);

    // The lines of the text laid out as measure() and draw() lay it out with
    // lines wrapped at maxWidth (0: only at line breaks), for tests: each line's
    // characters up to where the next line starts (a line break stays at the end
    // of its line), with a '-' where the layout would draw a hyphen that is not
    // in the text. Empty when the text cannot be laid out.
    static std::vector<std::string> lines(const std::string& text, const Font& font, float maxWidth);

    // Characters of the text that no installed font has a glyph for.
    static int missingGlyphs(const std::string& text, const Font& font);

    // The installed font families (comma-separated, in order of preference)
    // that a font name stands for; the system font's when the name is unknown.
    static std::string familiesFor(const std::string& name, bool* bold = nullptr);
};

}  // namespace ge::host
