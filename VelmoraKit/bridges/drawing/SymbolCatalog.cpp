#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// The table the build makes from data/symbols.tsv and the platform's names, the icons it
// names, and the name grammar, compiled in.
extern const std::string_view kSymbolTableText;
extern const std::string_view kSymbolIconText;
extern const std::string_view kSymbolGrammarText;

namespace {

// The lines of a compiled-in text, split at tabs, without the comment lines.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string_view> fields;
        for (std::string_view rest = line;;) {
            const auto tab = rest.find('\t');
            fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest = rest.substr(tab + 1);
        }
        visit(fields);
    }
}

template <typename Value, size_t N>
std::optional<Value> named(std::string_view word, const std::array<std::pair<std::string_view, Value>, N>& names) {
    for (const auto& [name, value] : names)
        if (name == word) return value;
    return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, DrawnShape>, 16> kShapeNames = {{
    {"circle", DrawnShape::circle},       {"square", DrawnShape::square},         {"rectangle", DrawnShape::rectangle},
    {"capsule", DrawnShape::capsule},     {"triangle", DrawnShape::triangle},     {"diamond", DrawnShape::diamond},
    {"seal", DrawnShape::seal},           {"viewfinder", DrawnShape::viewfinder}, {"sparkles", DrawnShape::sparkles},
    {"hurricane", DrawnShape::hurricane}, {"trend-up", DrawnShape::trendUp},      {"trend-down", DrawnShape::trendDown},
    {"heart-text", DrawnShape::heartText}, {"haze", DrawnShape::haze},           {"grid", DrawnShape::grid},
    {"split", DrawnShape::split},
}};

constexpr std::array<std::pair<std::string_view, SymbolBadge>, 8> kBadgeNames = {{
    {"plus", SymbolBadge::plus},
    {"minus", SymbolBadge::minus},
    {"checkmark", SymbolBadge::checkmark},
    {"xmark", SymbolBadge::xmark},
    {"exclamationmark", SymbolBadge::exclamationmark},
    {"questionmark", SymbolBadge::questionmark},
    {"clock", SymbolBadge::clock},
    {"dot", SymbolBadge::dot},
}};

std::optional<int> number(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A drawn shape's reference: its name, and for the shapes that count something, how
// many: "haze-3" (bars), "grid-3x3" (columns × rows), "grid-3x3-4" (with cell 4 filled),
// "split-2x1". None for a reference the renderer cannot draw.
std::optional<DrawnShapeSpec> shapeNamed(std::string_view reference) {
    if (auto plain = named(reference, kShapeNames)) {
        if (*plain == DrawnShape::haze || *plain == DrawnShape::grid || *plain == DrawnShape::split) return std::nullopt;
        return DrawnShapeSpec{*plain};
    }
    const auto dash = reference.find('-');
    auto shape = named(reference.substr(0, dash), kShapeNames);
    if (!shape || dash == std::string_view::npos) return std::nullopt;
    std::string_view counts = reference.substr(dash + 1);
    DrawnShapeSpec spec{*shape};
    if (*shape == DrawnShape::haze) {
        auto rows = number(counts);
        if (!rows || *rows < 1 || *rows > 6) return std::nullopt;
        spec.rows = *rows;
        return spec;
    }
    if (*shape != DrawnShape::grid && *shape != DrawnShape::split) return std::nullopt;
    const auto by = counts.find('x');
    const auto cell = counts.find('-');
    auto columns = number(counts.substr(0, by));
    auto rows = by == std::string_view::npos ? std::nullopt : number(counts.substr(by + 1, cell - by - 1));
    if (!columns || !rows || *columns < 1 || *rows < 1 || *columns > 6 || *rows > 6) return std::nullopt;
    spec.columns = *columns;
    spec.rows = *rows;
    if (cell != std::string_view::npos) {
        auto highlighted = number(counts.substr(cell + 1));
        if (*shape != DrawnShape::grid || !highlighted || *highlighted < 0 || *highlighted >= *columns * *rows)
            return std::nullopt;
        spec.highlighted = highlighted;
    }
    return spec;
}

// Entries point into the compiled-in text: reading the table copies no string.
struct Entry {
    SymbolSource::Kind kind;
    std::string_view reference;
    DrawnShapeSpec shape;
};
using Table = std::unordered_map<std::string_view, Entry>;

std::optional<SymbolSource::Kind> kindNamed(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, SymbolSource::Kind>, 6> kinds = {{
        {"tabler", SymbolSource::Kind::tabler},
        {"svg", SymbolSource::Kind::svg},
        {"adwaita", SymbolSource::Kind::adwaita},
        {"icon-font", SymbolSource::Kind::iconFont},
        {"drawn", SymbolSource::Kind::drawn},
        {"glyph", SymbolSource::Kind::text},
    }};
    return named(word, kinds);
}

// Lines of NAME<TAB>SOURCE<TAB>REFERENCE. A line that does not read that way lists
// nothing, so its name stays unknown instead of drawing something wrong.
Table parseTable(std::string_view text) {
    Table table;
    table.reserve(size_t(std::count(text.begin(), text.end(), '\n')));
    forEachLine(text, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() != 3 || fields[2].empty()) return;
        const auto kind = kindNamed(fields[1]);
        if (!kind) return;
        Entry entry{*kind, fields[2], {}};
        if (*kind == SymbolSource::Kind::drawn) {
            auto shape = shapeNamed(fields[2]);
            if (!shape) return;
            entry.shape = *shape;
        }
        table.emplace(fields[0], entry);
    });
    return table;
}

const Table& table() {
    static const Table parsed = parseTable(kSymbolTableText);
    return parsed;
}

// What a form of the grammar adds to a name's recipe; each kind at most once per name.
// A label is no form but a base: a word that stands as text inside a shape.
enum class FormRole { fill, slash, enclosure, badge, backdrop, script, label, count };

struct Form {
    std::vector<std::string_view> words;
    FormRole role;
    DrawnShape enclosure = DrawnShape::circle;  // the enclosure's or the backdrop's shape
    SymbolBadge badge = SymbolBadge::dot;
};

std::vector<std::string_view> wordsOf(std::string_view name) {
    std::vector<std::string_view> words;
    while (true) {
        const auto dot = name.find('.');
        words.push_back(name.substr(0, dot));
        if (dot == std::string_view::npos) return words;
        name = name.substr(dot + 1);
    }
}

// Lines of WORDS<TAB>ROLE<TAB>VALUE, in the order they are tried.
std::vector<Form> parseGrammar(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, FormRole>, 7> roles = {{
        {"fill", FormRole::fill},
        {"slash", FormRole::slash},
        {"enclosure", FormRole::enclosure},
        {"badge", FormRole::badge},
        {"backdrop", FormRole::backdrop},
        {"script", FormRole::script},
        {"label", FormRole::label},
    }};
    std::vector<Form> forms;
    forEachLine(text, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() < 2 || fields[0].empty()) return;
        const auto role = named(fields[1], roles);
        if (!role) return;
        Form form{wordsOf(fields[0]), *role};
        const std::string_view value = fields.size() > 2 ? fields[2] : std::string_view{};
        if (*role == FormRole::enclosure || *role == FormRole::backdrop) {
            auto shape = named(value, kShapeNames);
            if (!shape) return;
            form.enclosure = *shape;
        } else if (*role == FormRole::badge) {
            auto badge = named(value, kBadgeNames);
            if (!badge) return;
            form.badge = *badge;
        }
        forms.push_back(std::move(form));
    });
    return forms;
}

const std::vector<Form>& grammar() {
    static const std::vector<Form> parsed = parseGrammar(kSymbolGrammarText);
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
    forEachLine(text, [&](const std::vector<std::string_view>& fields) {
        if (fields.size() != 3) return;
        auto& forms = icons[fields[0]];
        (fields[1] == "filled" ? forms.filled : forms.outline) = fields[2];
    });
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
    return SymbolSource{it->second.kind, std::string(it->second.reference), it->second.shape};
}

bool endsWith(const std::vector<std::string_view>& words, const std::vector<std::string_view>& tail) {
    return words.size() >= tail.size() && std::equal(tail.begin(), tail.end(), words.end() - std::ptrdiff_t(tail.size()));
}

// A listed base whose own name ends in the fill form ("sun.max.fill") is a filled picture.
bool namesFilled(const std::vector<std::string_view>& words) {
    for (const auto& form : grammar())
        if (form.role == FormRole::fill && endsWith(words, form.words)) return true;
    return false;
}

bool isLabel(std::string_view word) {
    const auto& forms = grammar();
    return std::any_of(forms.begin(), forms.end(),
                       [&](const Form& f) { return f.role == FormRole::label && f.words.size() == 1 && f.words[0] == word; });
}

// What stands inside a shape as text: a letter, a whole number from 0 to 50, two digits of
// which may start with 0 ("07"), or a button label of the grammar ("l1"), letters in capitals.
std::optional<std::string> textMark(std::string_view word) {
    if (word.empty()) return std::nullopt;
    if (std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        if (word.size() > 2 || *number(word) > 50) return std::nullopt;
        return std::string(word);
    }
    if (!(word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') && !isLabel(word)) return std::nullopt;
    std::string text(word);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

std::string_view joined(std::string_view name, const std::vector<std::string_view>& words) {
    const std::string_view last = words.back();
    return name.substr(0, size_t(last.data() + last.size() - name.data()));
}

}  // namespace

namespace {

// Takes `words` (the start of `name`) apart from their end into `recipe`. Where more than
// one form ends them ("lightswitch.on.square" ends in "on.square" and in "square"), each
// is tried in the grammar's order until one leaves a base that names something.
std::optional<SymbolRecipe> takeApart(std::string_view name, std::vector<std::string_view> words, SymbolRecipe recipe,
                                      std::bitset<size_t(FormRole::count)> taken) {
    if (auto source = listed(joined(name, words))) {
        recipe.mark = *source;
        recipe.filled = recipe.filled || namesFilled(words);
        return recipe;
    }
    if (words.size() == 1) {
        // A letter or number stands alone in no symbol: only inside a shape.
        auto text = recipe.enclosure ? textMark(words[0]) : std::nullopt;
        if (!text) return std::nullopt;
        recipe.mark = {SymbolSource::Kind::text, *text};
        return recipe;
    }
    for (const Form& form : grammar()) {
        if (form.role == FormRole::label || taken[size_t(form.role)] || words.size() <= form.words.size() ||
            !endsWith(words, form.words))
            continue;
        SymbolRecipe composed = recipe;
        switch (form.role) {
        case FormRole::fill: composed.filled = true; break;
        case FormRole::slash: composed.slash = true; break;
        case FormRole::enclosure: composed.enclosure = form.enclosure; break;
        case FormRole::badge: composed.badge = form.badge; break;
        case FormRole::backdrop:
            composed.backdrop = form.enclosure;
            // Taken apart from the end, an enclosure already taken stands around it.
            composed.backdropInside = taken[size_t(FormRole::enclosure)];
            // "X.fill.on.square.fill": both shapes filled.
            if (form.words.front() == "fill") composed.filled = true;
            break;
        case FormRole::script:
        case FormRole::label:
        case FormRole::count: break;
        }
        auto rest = taken;
        rest[size_t(form.role)] = true;
        if (auto found = takeApart(name, {words.begin(), words.end() - std::ptrdiff_t(form.words.size())}, composed, rest))
            return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SymbolRecipe> SymbolCatalog::resolve(std::string_view name) {
    if (name.empty()) return std::nullopt;
    return takeApart(name, wordsOf(name), SymbolRecipe{{SymbolSource::Kind::text, {}}}, {});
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
