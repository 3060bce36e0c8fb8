#pragma once
// The catalog of icon glyphs a script can carry. A glyph's name (its raw value) is the
// only form ever stored or exchanged; its character in the icon font is how it is drawn.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ScriptIconGlyph {
public:
    // Number of glyphs in the catalog.
    static const std::size_t count;

    // The glyph of exactly this name (case-sensitive, nothing trimmed), or none.
    static std::optional<ScriptIconGlyph> fromRawValue(std::string_view name);
    // The glyph at a catalog position (0 ..< count); throws std::out_of_range past it.
    static ScriptIconGlyph atPosition(std::size_t position);
    // The fallback readers use for a stored name that names no glyph.
    static ScriptIconGlyph magic();
    // Every glyph in catalog order (bytewise order of the names).
    static std::vector<ScriptIconGlyph> allCases();

    // Kebab-case name, such as "address-book".
    std::string_view rawValue() const;
    // The glyph's character in the "Font Awesome 5 Free" family, as UTF-8 (three bytes).
    std::string_view unicode() const;
    char32_t codePoint() const;
    // The words the icon picker searches: the name first, then the extra words in
    // code-point order, duplicates kept. The caller owns the copy.
    std::vector<std::string> searchTerms() const;
    std::size_t position() const { return position_; }

    friend bool operator==(ScriptIconGlyph a, ScriptIconGlyph b) { return a.position_ == b.position_; }

private:
    explicit ScriptIconGlyph(std::uint16_t position) : position_(position) {}
    std::uint16_t position_;
};

// Decoding a glyph from a string that names no glyph.
class ScriptIconGlyphDecodingError : public std::runtime_error {
public:
    explicit ScriptIconGlyphDecodingError(const std::string& value);
};

}  // namespace velmora

template <>
struct std::hash<velmora::ScriptIconGlyph> {
    std::size_t operator()(const velmora::ScriptIconGlyph& glyph) const noexcept {
        return std::hash<std::string_view>{}(glyph.rawValue());
    }
};

namespace nlohmann {
// Coded form: a single JSON string, the name. Decoding a non-string throws
// nlohmann::json::type_error; an unknown name throws ScriptIconGlyphDecodingError.
// A glyph has no empty state, so this serializer builds it rather than default
// construction.
template <>
struct adl_serializer<velmora::ScriptIconGlyph, void> {
    static velmora::ScriptIconGlyph from_json(const nlohmann::json& json);
    static void to_json(nlohmann::json& json, const velmora::ScriptIconGlyph& glyph);
};
}  // namespace nlohmann
