/*
 * Makes the icon faces usable by this process alone, without a system-wide install: the files are
 * located on disk, handed to fontconfig as application fonts, and pango's default font map is told
 * to look again. The outcome is worked out on the first call and kept, so later calls just read
 * it.
 */
#include "VelmoraKit/icons/IconFont.h"

#include "platform/BundleInfo.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>

namespace velmora {

std::filesystem::path iconFontsDirectory() {
    std::filesystem::path beside = std::filesystem::path(platform::resourcesDirectory()).parent_path() / "fonts";
    // With an error code the probe does not throw; a folder that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (std::filesystem::exists(beside / "fa-solid-900.ttf", ec)) return beside;
#ifdef VELMORA_BUILD_FONTS_DIR
    return VELMORA_BUILD_FONTS_DIR;
#else
    return beside;
#endif
}

namespace {

// Lists fonts instead of matching one, because a fontconfig match would substitute another face,
// while a list stays empty when no font carries the family.
bool familyAvailable(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

bool registerIconFonts() {
    // The static initialiser runs once even when threads race here; the others wait for its
    // result.
    static bool available = [] {
        if (!FcInit()) return false;
        auto directory = iconFontsDirectory();
        // The supplement holds the glyphs the Solid face lacks, under the same family.
        for (const char* file : {"fa-solid-900.ttf", "fa-brands-400.ttf", VELMORA_GLYPH_SUPPLEMENT_FILE}) {
            auto path = (directory / file).string();
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()));
        }
        // A font map made before the registration would not see the new faces.
        PangoFontMap* fontMap = pango_cairo_font_map_get_default();
        if (PANGO_IS_FC_FONT_MAP(fontMap)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(fontMap));
        return familyAvailable(kIconFontFamily);
    }();
    return available;
}

}  // namespace velmora
