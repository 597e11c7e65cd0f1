#include "platform/host/TextDrawer.h"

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
    if (name.empty() || !FcInit()) return false;
    bool found = false;
    for (const char* property : {FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, property, reinterpret_cast<const FcChar8*>(name.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        if (fonts) {
            found = fonts->nfont > 0;
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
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

PangoFontMap* fontMap() {
    // One font map for the life of the process: it caches the loaded faces.
    static PangoFontMap* map = pango_cairo_font_map_new();
    return map;
}

// A layout in its own context whose metrics are neither hinted nor rounded, so
// that measuring and drawing agree to the fraction of a pixel.
PangoLayout* makeLayout(const std::string& text, const TextDrawer::Font& font) {
    PangoContext* context = pango_font_map_create_context(fontMap());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);

    PangoLayout* layout = pango_layout_new(context);
    g_object_unref(context);
    bool bold = false;
    std::string families = TextDrawer::familiesFor(font.name, &bold);
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, families.c_str());
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    return layout;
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
    if (font.size <= 0) return false;
    PangoLayout* layout = makeLayout(text, font);
    if (maxWidth > 0) pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    width = static_cast<float>(logical.width) / PANGO_SCALE;
    height = static_cast<float>(logical.height) / PANGO_SCALE;
    if (maxHeight > 0 && height > maxHeight) height = maxHeight;
    return true;
}

int TextDrawer::missingGlyphs(const std::string& text, const Font& font) {
    PangoLayout* layout = makeLayout(text, font);
    int missing = pango_layout_get_unknown_glyphs_count(layout);
    g_object_unref(layout);
    return missing;
}

bool TextDrawer::draw(unsigned char* rgba, int bitmapWidth, int bitmapHeight, const std::string& text, const Font& font,
                      float x, float y, float boxWidth, float boxHeight, Align align, const Paint& fill,
                      float strokeWidth, const Paint& stroke) {
    if (!rgba || bitmapWidth <= 0 || bitmapHeight <= 0 || font.size <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmapWidth, bitmapHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = makeLayout(text, font);
    pango_layout_set_width(layout, static_cast<int>(std::max(boxWidth, 0.0f) * PANGO_SCALE));
    pango_layout_set_alignment(layout, align == Align::Right    ? PANGO_ALIGN_RIGHT
                                       : align == Align::Center ? PANGO_ALIGN_CENTER
                                                                : PANGO_ALIGN_LEFT);
    pango_cairo_update_layout(cr, layout);

    cairo_rectangle(cr, x, y, boxWidth, boxHeight);
    cairo_clip(cr);
    // Outline and fill are composed as one group, so a translucent fill over
    // the outline blends with the background once, not twice.
    cairo_push_group(cr);
    if (strokeWidth > 0) {
        cairo_move_to(cr, x, y);
        pango_cairo_layout_path(cr, layout);
        cairo_set_source_rgba(cr, stroke.red, stroke.green, stroke.blue, stroke.alpha);
        cairo_set_line_width(cr, strokeWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, x, y);
    cairo_set_source_rgba(cr, fill.red, fill.green, fill.blue, fill.alpha);
    pango_cairo_show_layout(cr, layout);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    g_object_unref(layout);
    cairo_destroy(cr);

    cairo_surface_flush(surface);
    const unsigned char* source = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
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
    cairo_surface_destroy(surface);
    return true;
}

}  // namespace ge::host
