#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace velmora {

// The table the build makes from data/symbols.tsv and the platform's names, and the
// icons it names, compiled in.
extern const std::string_view kSymbolTableText;
extern const std::string_view kSymbolIconText;

namespace {

// Entries point into the compiled-in text: reading the table copies no string.
struct Entry {
    SymbolSource::Kind kind;
    std::string_view reference;
};
using Table = std::unordered_map<std::string_view, Entry>;

std::optional<SymbolSource::Kind> kindNamed(std::string_view word) {
    if (word == "tabler") return SymbolSource::Kind::tabler;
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
    table.reserve(size_t(std::count(text.begin(), text.end(), '\n')));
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
        table.emplace(line.substr(0, firstTab), Entry{*kind, reference});
    }
    return table;
}

const Table& table() {
    static const Table parsed = parseTable(kSymbolTableText);
    return parsed;
}

// An icon's two forms; either may be empty.
struct IconForms {
    std::string_view outline, filled;
};
using IconTable = std::unordered_map<std::string_view, IconForms>;

// Lines of NAME<TAB>outline|filled<TAB>SVG ELEMENTS, pointing into the compiled-in text.
IconTable parseIcons(std::string_view text) {
    IconTable icons;
    icons.reserve(size_t(std::count(text.begin(), text.end(), '\n')));
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto firstTab = line.find('\t');
        const auto secondTab = firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        const std::string_view form = line.substr(firstTab + 1, secondTab - firstTab - 1);
        auto& forms = icons[line.substr(0, firstTab)];
        (form == "filled" ? forms.filled : forms.outline) = line.substr(secondTab + 1);
    }
    return icons;
}

const IconTable& icons() {
    static const IconTable parsed = parseIcons(kSymbolIconText);
    return parsed;
}

std::optional<SymbolSource> listed(std::string_view name) {
    const auto& t = table();
    auto it = t.find(name);
    if (it == t.end()) return std::nullopt;
    return SymbolSource{it->second.kind, std::string(it->second.reference)};
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The forms composed onto any base, each taken once, peeled from the end of a name. The
// build's table maker (data/build_symbol_table.py) peels names the same way to find the
// bases it lists.
constexpr std::string_view kFill = "fill";
constexpr std::string_view kSlash = "slash";
constexpr std::string_view kBadge = "badge";
constexpr std::array<std::string_view, 5> kEnclosures = {"circle", "square", "rectangle", "seal", "viewfinder"};
constexpr std::array<std::string_view, 7> kBadges = {"plus", "minus", "checkmark", "xmark", "exclamationmark", "questionmark", "clock"};
// A script's own form of a symbol (Arabic, Hebrew, Hindi...) and an alternative form
// ("4.alt") are drawn as the Latin or usual one.
constexpr std::array<std::string_view, 31> kScripts = {"alt", "ar", "he", "hi", "ja", "ko", "th", "zh", "zh.traditional", "rtl", "ltr",
                                                       "bn", "gu", "kn", "km", "ml", "mni", "mr", "my", "or", "pa",
                                                       "sat", "si", "ta", "te", "el", "ru", "sa", "ne", "ps", "ur"};
// A frame of four corners has nothing to fill: "X.viewfinder.fill" names nothing.
constexpr std::string_view kUnfilledEnclosure = "viewfinder";

template <size_t N>
bool oneOf(std::string_view word, const std::array<std::string_view, N>& words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A single letter (shown in capitals) or a whole number from 0 to 50, two digits of which
// may start with 0 ("07").
std::optional<std::string> textMark(std::string_view word) {
    if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') return std::string(1, char(word[0] - 'a' + 'A'));
    if (word.empty() || word.size() > 2) return std::nullopt;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 50) return std::nullopt;
    return std::string(word);
}

std::vector<std::string_view> wordsOf(std::string_view name) {
    std::vector<std::string_view> words;
    while (true) {
        const auto dot = name.find('.');
        words.push_back(name.substr(0, dot));
        if (dot == std::string_view::npos) return words;
        name = name.substr(dot + 1);
    }
}

std::string_view joined(std::string_view name, const std::vector<std::string_view>& words) {
    const std::string_view last = words.back();
    return name.substr(0, size_t(last.data() + last.size() - name.data()));
}

// Drops a script's suffix ("zh.traditional", "ar") from the end of `words`, if it has one.
bool dropScript(std::vector<std::string_view>& words) {
    for (std::string_view script : kScripts) {
        const auto parts = wordsOf(script);
        if (words.size() <= parts.size()) continue;
        if (!std::equal(parts.begin(), parts.end(), words.end() - std::ptrdiff_t(parts.size()))) continue;
        words.resize(words.size() - parts.size());
        return true;
    }
    return false;
}

}  // namespace

std::optional<SymbolRecipe> SymbolCatalog::resolve(std::string_view name) {
    if (name.empty()) return std::nullopt;
    auto words = wordsOf(name);
    SymbolRecipe recipe{{SymbolSource::Kind::text, {}}};
    bool script = false;
    while (true) {
        const std::string_view rest = joined(name, words);
        if (auto source = listed(rest)) {
            recipe.mark = *source;
            // A listed name that ends in ".fill" is the filled form of its picture.
            recipe.filled = recipe.filled || endsWith(rest, ".fill");
            break;
        }
        if (words.size() == 1) {
            // A letter or number stands alone in no symbol: only inside a shape.
            auto text = recipe.enclosure ? textMark(words[0]) : std::nullopt;
            if (!text) return std::nullopt;
            recipe.mark = {SymbolSource::Kind::text, *text};
            break;
        }
        if (!script && dropScript(words)) {
            script = true;
            continue;
        }
        const std::string_view last = words.back();
        if (words.size() > 2 && words[words.size() - 2] == kBadge && oneOf(last, kBadges) && !recipe.badge) {
            recipe.badge = std::string(last);
            words.resize(words.size() - 2);
        } else if (last == kFill && !recipe.filled) {
            recipe.filled = true;
            words.pop_back();
        } else if (last == kSlash && !recipe.slash) {
            recipe.slash = true;
            words.pop_back();
        } else if (oneOf(last, kEnclosures) && !recipe.enclosure) {
            recipe.enclosure = std::string(last);
            words.pop_back();
        } else {
            return std::nullopt;
        }
    }
    if (recipe.filled && recipe.enclosure == kUnfilledEnclosure) return std::nullopt;
    return recipe;
}

std::optional<SymbolCatalog::IconMarkup> SymbolCatalog::iconMarkup(std::string_view icon, bool filled) {
    const auto& all = icons();
    auto it = all.find(icon);
    if (it == all.end()) return std::nullopt;
    const IconForms& forms = it->second;
    if (!forms.filled.empty() && (filled || forms.outline.empty())) return IconMarkup{forms.filled, true};
    if (!forms.outline.empty()) return IconMarkup{forms.outline, false};
    return std::nullopt;
}

}  // namespace velmora
