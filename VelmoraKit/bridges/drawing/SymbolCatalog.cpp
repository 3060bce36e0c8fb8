#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"

#include <array>
#include <functional>
#include <map>

namespace velmora {

// data/symbols.tsv, compiled in by the build.
extern const std::string_view kSymbolTableText;

namespace {

using Table = std::map<std::string, SymbolSource, std::less<>>;

std::optional<SymbolSource::Kind> kindNamed(std::string_view word) {
    if (word == "adwaita") return SymbolSource::Kind::adwaita;
    if (word == "icon-font") return SymbolSource::Kind::iconFont;
    if (word == "drawn") return SymbolSource::Kind::drawn;
    if (word == "glyph") return SymbolSource::Kind::text;
    return std::nullopt;
}

// Lines of NAME<TAB>SOURCE<TAB>REFERENCE; '#' starts a comment line. A line that does not
// read that way lists nothing, so its name stays unknown instead of drawing something wrong.
Table parseTable(std::string_view text) {
    Table table;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const auto firstTab = line.find('\t');
        if (firstTab == std::string_view::npos) continue;
        const auto secondTab = line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        const auto kind = kindNamed(line.substr(firstTab + 1, secondTab - firstTab - 1));
        const std::string_view reference = line.substr(secondTab + 1);
        if (!kind || reference.empty() || reference.find('\t') != std::string_view::npos) continue;
        table.emplace(std::string(line.substr(0, firstTab)), SymbolSource{*kind, std::string(reference)});
    }
    return table;
}

const Table& table() {
    static const Table parsed = parseTable(kSymbolTableText);
    return parsed;
}

std::optional<SymbolSource> listed(std::string_view name) {
    const auto& t = table();
    auto it = t.find(name);
    if (it == t.end()) return std::nullopt;
    return it->second;
}

constexpr std::string_view kFill = ".fill";
// Shapes a name can put its mark into, by the last word of the name.
constexpr std::array<std::string_view, 4> kEnclosures = {"circle", "square", "seal", "viewfinder"};
// A frame of four corners has nothing to fill: "X.viewfinder.fill" names nothing.
constexpr std::string_view kUnfilledEnclosure = "viewfinder";

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A single letter (shown in capitals) or a whole number from 0 to 50.
std::optional<std::string> textMark(std::string_view word) {
    if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') return std::string(1, char(word[0] - 'a' + 'A'));
    if (word.empty() || word.size() > 2 || (word.size() == 2 && word[0] == '0')) return std::nullopt;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 50) return std::nullopt;
    return std::string(word);
}

// "X.circle", "X.square", "X.seal": X (listed, or a letter or number) inside the shape.
std::optional<SymbolRecipe> enclosed(std::string_view name) {
    for (std::string_view shape : kEnclosures) {
        const std::string suffix = "." + std::string(shape);
        if (name.size() <= suffix.size() || !endsWith(name, suffix)) continue;
        const std::string_view inner = name.substr(0, name.size() - suffix.size());
        if (auto text = textMark(inner)) return SymbolRecipe{{SymbolSource::Kind::text, *text}, std::string(shape)};
        if (auto source = listed(inner)) return SymbolRecipe{*source, std::string(shape)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<SymbolRecipe> SymbolCatalog::resolve(std::string_view name) {
    if (auto source = listed(name)) return SymbolRecipe{*source, std::nullopt, endsWith(name, kFill)};
    if (auto recipe = enclosed(name)) return recipe;
    if (!endsWith(name, kFill)) return std::nullopt;
    const std::string_view base = name.substr(0, name.size() - kFill.size());
    // A composed "X.circle.fill" is preferred to a listed "X.circle": only composing
    // gives a shape that is actually filled, with X cut out of it.
    if (auto recipe = enclosed(base)) {
        if (recipe->enclosure == kUnfilledEnclosure) return std::nullopt;
        recipe->filled = true;
        return recipe;
    }
    if (auto source = listed(base)) return SymbolRecipe{*source, std::nullopt, true};
    return std::nullopt;
}

}  // namespace velmora
