/*
 * Represents a glyph as a small index into generated parallel tables, from which its name,
 * character and search words are read on demand. Names become indexes through a hash map built on
 * first use, and the JSON serializer at the end relies on that lookup. Construction goes through
 * checked or table-bounded paths, which lets the accessors index without a check.
 */
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"

#include "GlyphTables.h"

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace velmora {

namespace tables = glyph_tables;

const std::size_t ScriptIconGlyph::count = tables::kGlyphCount;

namespace {

// Built once, on the first lookup; the function-local static makes that thread-safe.
const std::unordered_map<std::string_view, std::uint16_t>& nameTable() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::uint16_t> map;
        map.reserve(tables::kGlyphCount);
        // Keys are views of the table's own strings, so nothing is copied. Positions are stored in
        // 16 bits, which the catalog size must fit.
        for (std::size_t i = 0; i < tables::kGlyphCount; ++i) map.emplace(tables::kGlyphNames[i], std::uint16_t(i));
        return map;
    }();
    return table;
}

}  // namespace

std::optional<ScriptIconGlyph> ScriptIconGlyph::fromRawValue(std::string_view name) {
    const auto& table = nameTable();
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return ScriptIconGlyph(it->second);
}

ScriptIconGlyph ScriptIconGlyph::atPosition(std::size_t position) {
    // Tested before the narrowing cast, because 65536 would otherwise wrap to 0 and name the first
    // glyph.
    if (position >= tables::kGlyphCount) throw std::out_of_range("glyph position out of range");
    return ScriptIconGlyph(std::uint16_t(position));
}

// Dereferences the lookup without a test, so the catalog must contain "magic".
ScriptIconGlyph ScriptIconGlyph::magic() {
    static const ScriptIconGlyph glyph = *fromRawValue("magic");
    return glyph;
}

std::vector<ScriptIconGlyph> ScriptIconGlyph::allCases() {
    std::vector<ScriptIconGlyph> result;
    result.reserve(tables::kGlyphCount);
    for (std::size_t i = 0; i < tables::kGlyphCount; ++i) result.push_back(ScriptIconGlyph(std::uint16_t(i)));
    return result;
}

std::string_view ScriptIconGlyph::rawValue() const {
    return tables::kGlyphNames[position_];
}

std::string_view ScriptIconGlyph::unicode() const {
    // The length is given explicitly, so every entry must be exactly three bytes of UTF-8.
    return std::string_view(tables::kGlyphUtf8[position_], 3);
}

char32_t ScriptIconGlyph::codePoint() const {
    return tables::kGlyphCodePoints[position_];
}

// A glyph's words run from its own offset up to the next glyph's: offsets 5 and 8 select words 5,
// 6 and 7. The offset table therefore needs one closing entry after the last glyph.
std::vector<std::string> ScriptIconGlyph::searchTerms() const {
    std::vector<std::string> words;
    auto begin = tables::kSearchTermOffsets[position_];
    auto end = tables::kSearchTermOffsets[position_ + 1];
    words.reserve(end - begin);
    for (auto i = begin; i < end; ++i) words.emplace_back(tables::kSearchTerms[i]);
    return words;
}

ScriptIconGlyphDecodingError::ScriptIconGlyphDecodingError(const std::string& value)
    : std::runtime_error("The data couldn't be read because it isn't in the correct format: \"" + value +
                         "\" names no script icon glyph.") {}

}  // namespace velmora

namespace nlohmann {

velmora::ScriptIconGlyph adl_serializer<velmora::ScriptIconGlyph, void>::from_json(const nlohmann::json& json) {
    // get<std::string> throws json::type_error for anything but a string.
    auto name = json.get<std::string>();
    // An unknown name throws instead of becoming magic(); a reader that wants the fallback has to
    // choose it itself.
    if (auto glyph = velmora::ScriptIconGlyph::fromRawValue(name)) return *glyph;
    throw velmora::ScriptIconGlyphDecodingError(name);
}

void adl_serializer<velmora::ScriptIconGlyph, void>::to_json(nlohmann::json& json, const velmora::ScriptIconGlyph& glyph) {
    json = std::string(glyph.rawValue());
}

}  // namespace nlohmann
