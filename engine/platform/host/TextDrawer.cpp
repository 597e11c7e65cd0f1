#include "platform/host/TextDrawer.h"

#include "platform/host/SharedLibrary.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace ge::host {

namespace {

// Pango, Cairo and Fontconfig bring font shaping and a tree of further libraries;
// they are opened when text is first measured or drawn, not at start-up. Pango's
// Cairo library depends on all the others, so its handle finds every function.
#define GE_TEXT_FUNCTIONS(X)                    \
    X(FcInit)                                   \
    X(FcPatternCreate)                          \
    X(FcPatternAddString)                       \
    X(FcObjectSetBuild)                         \
    X(FcFontList)                               \
    X(FcFontSetDestroy)                         \
    X(FcObjectSetDestroy)                       \
    X(FcPatternDestroy)                         \
    X(g_object_unref)                           \
    X(cairo_font_options_create)                \
    X(cairo_font_options_set_hint_metrics)      \
    X(cairo_font_options_set_hint_style)        \
    X(cairo_font_options_set_antialias)         \
    X(cairo_font_options_destroy)               \
    X(cairo_image_surface_create)               \
    X(cairo_image_surface_get_data)             \
    X(cairo_image_surface_get_stride)           \
    X(cairo_surface_status)                     \
    X(cairo_surface_flush)                      \
    X(cairo_surface_destroy)                    \
    X(cairo_create)                             \
    X(cairo_destroy)                            \
    X(cairo_rectangle)                          \
    X(cairo_clip)                               \
    X(cairo_push_group)                         \
    X(cairo_pop_group_to_source)                \
    X(cairo_move_to)                            \
    X(cairo_set_source_rgba)                    \
    X(cairo_set_line_width)                     \
    X(cairo_set_line_join)                      \
    X(cairo_stroke)                             \
    X(cairo_paint)                              \
    X(pango_cairo_font_map_new)                 \
    X(pango_cairo_context_set_font_options)     \
    X(pango_cairo_update_layout)                \
    X(pango_cairo_layout_path)                  \
    X(pango_cairo_show_layout)                  \
    X(pango_font_map_create_context)            \
    X(pango_context_set_round_glyph_positions)  \
    X(pango_font_description_new)               \
    X(pango_font_description_set_family)        \
    X(pango_font_description_set_weight)        \
    X(pango_font_description_set_absolute_size) \
    X(pango_font_description_free)              \
    X(pango_layout_new)                         \
    X(pango_layout_set_font_description)        \
    X(pango_layout_set_wrap)                    \
    X(pango_layout_set_attributes)              \
    X(pango_attr_list_new)                      \
    X(pango_attr_list_insert)                   \
    X(pango_attr_list_unref)                    \
    X(pango_attr_insert_hyphens_new)            \
    X(pango_layout_set_text)                    \
    X(pango_layout_set_width)                   \
    X(pango_layout_set_alignment)               \
    X(pango_layout_get_extents)                 \
    X(pango_layout_get_text)                    \
    X(pango_layout_get_lines_readonly)          \
    X(pango_layout_get_unknown_glyphs_count)

struct TextLibrary {
    GE_TEXT_FUNCTIONS(GE_LIBRARY_POINTER)
};

// The functions, or null (with the reason logged once) when the libraries are
// missing; then text is neither measured nor drawn, and no font is installed.
const TextLibrary* textLibrary() {
    static const TextLibrary* loaded = [] {
        static SharedLibrary library("Text drawing");
        static TextLibrary table;
        bool found = library.open({GE_PANGOCAIRO_LIBRARY});
        GE_TEXT_FUNCTIONS(GE_LIBRARY_BIND)
        return found ? &table : nullptr;
    }();
    return loaded;
}

// Families appended to every font so that each script the game shows has
// glyphs: Japanese, both Chinese scripts and Korean from Noto CJK, Thai from
// the TLWG fonts, and DejaVu for the remaining symbols.
const char* const kFallbackFamilies = "Noto Sans CJK JP, Loma, DejaVu Sans";
const char* const kSystemFamily = "Liberation Sans";

struct NamedFont {
    const char* name;
    const char* family;
    bool bold;
};

// The device font names the game asks for, and the installed families that
// stand in for them (Liberation Sans has Helvetica's metrics).
const NamedFont kNamedFonts[] = {
    {"Helvetica", "Liberation Sans", false},
    {"Helvetica-Bold", "Liberation Sans", true},
    {"Thonburi", "Loma, Liberation Sans", false},
    {"Thonburi-Bold", "Loma, Liberation Sans", true},
};

const NamedFont* namedFont(const std::string& name) {
    for (const auto& font : kNamedFonts) {
        if (strcasecmp(font.name, name.c_str()) == 0) return &font;
    }
    return nullptr;
}

bool queryInstalledFont(const std::string& name) {
    const TextLibrary* lib = textLibrary();
    if (name.empty() || !lib || !lib->FcInit()) return false;
    bool found = false;
    for (const char* property : {FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
        FcPattern* pattern = lib->FcPatternCreate();
        lib->FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcObjectSet* objects = lib->FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = lib->FcFontList(nullptr, pattern, objects);
        if (fonts) {
            found = fonts->nfont > 0;
            lib->FcFontSetDestroy(fonts);
        }
        lib->FcObjectSetDestroy(objects);
        lib->FcPatternDestroy(pattern);
        if (found) break;
    }
    return found;
}

// Labels ask for the same few names again and again; listing fonts is slow.
bool installedFont(const std::string& name) {
    static std::map<std::string, bool> known;
    auto found = known.find(name);
    if (found != known.end()) return found->second;
    bool installed = queryInstalledFont(name);
    known.emplace(name, installed);
    return installed;
}

PangoFontMap* fontMap(const TextLibrary& lib) {
    // One font map for the life of the process: it caches the loaded faces.
    static PangoFontMap* map = lib.pango_cairo_font_map_new();
    return map;
}

// A layout in its own context whose metrics are neither hinted nor rounded, so
// that measuring and drawing agree to the fraction of a pixel.
PangoLayout* makeLayout(const TextLibrary& lib, const std::string& text, const TextDrawer::Font& font) {
    PangoContext* context = lib.pango_font_map_create_context(fontMap(lib));
    cairo_font_options_t* options = lib.cairo_font_options_create();
    lib.cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    lib.cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    lib.cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    lib.pango_cairo_context_set_font_options(context, options);
    lib.cairo_font_options_destroy(options);
    lib.pango_context_set_round_glyph_positions(context, FALSE);

    PangoLayout* layout = lib.pango_layout_new(context);
    lib.g_object_unref(context);
    bool bold = false;
    std::string families = TextDrawer::familiesFor(font.name, &bold);
    PangoFontDescription* description = lib.pango_font_description_new();
    lib.pango_font_description_set_family(description, families.c_str());
    lib.pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    lib.pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    lib.pango_layout_set_font_description(layout, description);
    lib.pango_font_description_free(description);
    // Lines break between words, and inside a word (an address, a path) only when
    // it is longer than a line; no hyphen is drawn there, so that the text reads
    // exactly as written.
    lib.pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoAttrList* attributes = lib.pango_attr_list_new();
    lib.pango_attr_list_insert(attributes, lib.pango_attr_insert_hyphens_new(FALSE));
    lib.pango_layout_set_attributes(layout, attributes);
    lib.pango_attr_list_unref(attributes);
    lib.pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    return layout;
}

// The characters (code points) of UTF-8 text: without fonts, none has a glyph.
int countCharacters(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(),
                                          [](char byte) { return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; }));
}

}  // namespace

std::string TextDrawer::familiesFor(const std::string& name, bool* bold) {
    if (bold) *bold = false;
    std::string primary = kSystemFamily;
    if (const NamedFont* font = namedFont(name)) {
        primary = font->family;
        if (bold) *bold = font->bold;
    } else if (installedFont(name)) {
        primary = name;
    }
    return primary + ", " + kFallbackFamilies;
}

bool TextDrawer::hasFont(const std::string& name) {
    return name.empty() || namedFont(name) || installedFont(name);
}

bool TextDrawer::measure(const std::string& text, const Font& font, float maxWidth, float maxHeight, float& width,
                         float& height) {
    const TextLibrary* lib = textLibrary();
    if (font.size <= 0 || !lib) return false;
    PangoLayout* layout = makeLayout(*lib, text, font);
    if (maxWidth > 0) lib->pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    PangoRectangle logical;
    lib->pango_layout_get_extents(layout, nullptr, &logical);
    lib->g_object_unref(layout);
    width = static_cast<float>(logical.width) / PANGO_SCALE;
    height = static_cast<float>(logical.height) / PANGO_SCALE;
    if (maxHeight > 0 && height > maxHeight) height = maxHeight;
    return true;
}

std::vector<std::string> TextDrawer::lines(const std::string& text, const Font& font, float maxWidth) {
    std::vector<std::string> result;
    const TextLibrary* lib = textLibrary();
    if (font.size <= 0 || !lib) return result;
    PangoLayout* layout = makeLayout(*lib, text, font);
    if (maxWidth > 0) lib->pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    // The layout's own copy: Pango stands in for bytes that are not UTF-8.
    const std::string laidOut = lib->pango_layout_get_text(layout);
    for (GSList* node = lib->pango_layout_get_lines_readonly(layout); node; node = node->next) {
        const auto* line = static_cast<const PangoLayoutLine*>(node->data);
        const size_t start = static_cast<size_t>(line->start_index);
        const size_t end = start + static_cast<size_t>(line->length);
        const size_t next =
            node->next ? static_cast<size_t>(static_cast<const PangoLayoutLine*>(node->next->data)->start_index)
                       : laidOut.size();
        // Pango marks the run it shaped with a hyphen glyph after its last character.
        bool hyphen = false;
        for (GSList* run = line->runs; run; run = run->next) {
            const auto* glyphs = static_cast<const PangoGlyphItem*>(run->data);
            hyphen = hyphen || (glyphs->item->analysis.flags & PANGO_ANALYSIS_FLAG_NEED_HYPHEN) != 0;
        }
        result.push_back(laidOut.substr(start, end - start) + (hyphen ? "-" : "") +
                         laidOut.substr(end, next > end ? next - end : 0));
    }
    lib->g_object_unref(layout);
    return result;
}

int TextDrawer::missingGlyphs(const std::string& text, const Font& font) {
    const TextLibrary* lib = textLibrary();
    if (!lib) return countCharacters(text);
    PangoLayout* layout = makeLayout(*lib, text, font);
    int missing = lib->pango_layout_get_unknown_glyphs_count(layout);
    lib->g_object_unref(layout);
    return missing;
}

bool TextDrawer::draw(unsigned char* rgba, int bitmapWidth, int bitmapHeight, const std::string& text, const Font& font,
                      float x, float y, float boxWidth, float boxHeight, Align align, const Paint& fill,
                      float strokeWidth, const Paint& stroke) {
    const TextLibrary* lib = textLibrary();
    if (!rgba || bitmapWidth <= 0 || bitmapHeight <= 0 || font.size <= 0 || !lib) return false;
    cairo_surface_t* surface = lib->cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmapWidth, bitmapHeight);
    if (lib->cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        lib->cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = lib->cairo_create(surface);
    PangoLayout* layout = makeLayout(*lib, text, font);
    lib->pango_layout_set_width(layout, static_cast<int>(std::max(boxWidth, 0.0f) * PANGO_SCALE));
    lib->pango_layout_set_alignment(layout, align == Align::Right    ? PANGO_ALIGN_RIGHT
                                            : align == Align::Center ? PANGO_ALIGN_CENTER
                                                                     : PANGO_ALIGN_LEFT);
    lib->pango_cairo_update_layout(cr, layout);

    lib->cairo_rectangle(cr, x, y, boxWidth, boxHeight);
    lib->cairo_clip(cr);
    // Outline and fill are composed as one group, so a translucent fill over
    // the outline blends with the background once, not twice.
    lib->cairo_push_group(cr);
    if (strokeWidth > 0) {
        lib->cairo_move_to(cr, x, y);
        lib->pango_cairo_layout_path(cr, layout);
        lib->cairo_set_source_rgba(cr, stroke.red, stroke.green, stroke.blue, stroke.alpha);
        lib->cairo_set_line_width(cr, strokeWidth);
        lib->cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        lib->cairo_stroke(cr);
    }
    lib->cairo_move_to(cr, x, y);
    lib->cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
    lib->pango_cairo_show_layout(cr, layout);
    lib->cairo_pop_group_to_source(cr);
    lib->cairo_paint(cr);
    lib->g_object_unref(layout);
    lib->cairo_destroy(cr);

    lib->cairo_surface_flush(surface);
    const unsigned char* source = lib->cairo_image_surface_get_data(surface);
    int stride = lib->cairo_image_surface_get_stride(surface);
    for (int row = 0; row < bitmapHeight; ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(row) * stride);
        unsigned char* out = rgba + static_cast<size_t>(row) * bitmapWidth * 4;
        for (int column = 0; column < bitmapWidth; ++column) {
            uint32_t pixel = in[column];
            out[column * 4 + 0] = static_cast<unsigned char>(pixel >> 16);
            out[column * 4 + 1] = static_cast<unsigned char>(pixel >> 8);
            out[column * 4 + 2] = static_cast<unsigned char>(pixel);
            out[column * 4 + 3] = static_cast<unsigned char>(pixel >> 24);
        }
    }
    lib->cairo_surface_destroy(surface);
    return true;
}

}  // namespace ge::host
