#include "Velmora/editor/model/TernCompletionParser.h"

#include "Velmora/editor/model/LineEditing.h"

#include <glib.h>

#include <regex>

namespace velmora {

namespace {

bool startsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The tags at the head of a documentation text ("!prop_fn !deprecated rest" gives two).
std::vector<std::string> leadingTags(const std::string& doc) {
    static const std::regex tags("^((?:![A-z_]+ ?))+");
    std::smatch match;
    std::string head = std::regex_search(doc, match, tags) ? match.str(0) : std::string();
    std::vector<std::string> result;
    size_t position = 0;
    while (position < head.size()) {
        size_t space = head.find(' ', position);
        if (space == std::string::npos) space = head.size();
        std::string piece = head.substr(position, space - position);
        while (!piece.empty() && (piece.back() == '\t' || piece.back() == ' ')) piece.pop_back();
        while (!piece.empty() && (piece.front() == '\t' || piece.front() == ' ')) piece.erase(0, 1);
        if (!piece.empty()) result.push_back(piece);
        position = space + 1;
    }
    return result;
}

std::u32string lowercase(std::u32string_view text) {
    std::string utf8 = toUtf8(text);
    std::unique_ptr<char, decltype(&g_free)> lower(g_utf8_strdown(utf8.data(), gssize(utf8.size())), g_free);
    return toUtf32(lower.get());
}

}  // namespace

std::vector<std::u32string> TernCompletionParser::parameterNames(std::u32string_view type) {
    int depth = 0, skip = 0;
    std::u32string collected;
    for (char32_t c : type) {
        if (c == U'(') ++depth;
        else if (c == U')') --depth;
        else if (c == U':' && depth == 1) ++skip;
        else if (c == U',' && depth == 1) --skip;
        else if (skip == 0 && depth == 1) collected.push_back(c);
    }
    std::vector<std::u32string> names;
    size_t position = 0;
    while (position <= collected.size()) {
        size_t space = collected.find(U' ', position);
        if (space == std::u32string::npos) space = collected.size();
        if (space > position) names.push_back(collected.substr(position, space - position));
        position = space + 1;
    }
    return names;
}

TernInsertion TernCompletionParser::parse(const TernCompletion& completion, std::u32string_view indentation) {
    std::u32string name = toUtf32(completion.name);
    std::u32string type = completion.type ? toUtf32(*completion.type) : std::u32string();
    if (!completion.type || !startsWith(type, U"fn(")) return {name, {}};

    bool propertyFunction = false;
    if (completion.doc && !completion.doc->empty() && completion.doc->front() == '!') {
        for (const auto& tag : leadingTags(*completion.doc))
            if (tag == "!prop_fn") propertyFunction = true;
    }

    if (propertyFunction) {
        std::u32string_view inner = type;
        if (type.size() >= 4 && type.back() == U')') inner = std::u32string_view(type).substr(3, type.size() - 4);
        std::u32string text = name + U" = (" + lowercase(inner) + U") => {\n" + std::u32string(indentation);
        size_t cursor = text.size();
        text += U"\n}";
        return {text, {{cursor, 0}}};
    }

    auto names = parameterNames(type);
    TernInsertion insertion{name + U"(", {}};
    for (size_t k = 0; k < names.size(); ++k) {
        if (k) insertion.text += U", ";
        insertion.placeholders.push_back({insertion.text.size(), names[k].size()});
        insertion.text += names[k];
    }
    insertion.text += U")";
    return insertion;
}

}  // namespace velmora
