#include "VelmoraKit/glyphs/GlyphSearch.h"

#include "platform/GRef.h"

#include <glib.h>

#include <string>

namespace velmora {

namespace {

// Lowercased and composed, so a query typed with combining accents still finds the
// precomposed words of the catalog.
std::string foldForSearch(std::string_view text) {
    GCharPtr normalized(g_utf8_normalize(text.data(), gssize(text.size()), G_NORMALIZE_NFC));
    if (!normalized) return std::string(text);  // not valid UTF-8: compare as given
    GCharPtr lowered(g_utf8_strdown(normalized.get(), -1));
    return std::string(lowered.get());
}

}  // namespace

std::vector<ScriptIconGlyph> filterGlyphs(std::string_view query, const std::vector<ScriptIconGlyph>& candidates) {
    const std::string needle = foldForSearch(query);
    std::vector<ScriptIconGlyph> results;
    for (auto glyph : candidates) {
        for (const auto& word : glyph.searchTerms()) {
            if (foldForSearch(word).find(needle) != std::string::npos) {
                results.push_back(glyph);
                break;
            }
        }
    }
    return results;
}

}  // namespace velmora
