#pragma once
// The icon picker's glyph filter: a glyph matches when one of its search words,
// lowercased, contains the lowercased query. Results keep the candidates' order and
// list each candidate at most once.

#include "VelmoraKit/glyphs/ScriptIconGlyph.h"

#include <string_view>
#include <vector>

namespace velmora {

std::vector<ScriptIconGlyph> filterGlyphs(std::string_view query, const std::vector<ScriptIconGlyph>& candidates);

}  // namespace velmora
