#pragma once
// The icon font that draws script glyphs. Only its Solid and Brands faces are
// registered: the Regular face shares the Solid face's family name and would shadow it.

#include <filesystem>
#include <string>

namespace velmora {

inline constexpr const char* kIconFontFamily = "Font Awesome 5 Free";
inline constexpr const char* kIconBrandsFontFamily = "Font Awesome 5 Brands";

// Registers the icon font files with fontconfig once per process and tells pango's
// default font map. Call before pango first lays out a glyph. Returns whether the
// icon font family is available afterwards.
bool registerIconFonts();

// Where the font files are installed: <share>/fonts beside the resources folder.
std::filesystem::path iconFontsDirectory();

}  // namespace velmora
