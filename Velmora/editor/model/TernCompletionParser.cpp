/*
 * Works on a completion's type and documentation purely as text; no state is kept, so the
 * functions can be called in any order. Both parse and parameterList read the type through
 * parameterNames, so the names listed for a function are the ones its inserted call holds. Both
 * parse and documentation find tags through leadingTags, one to choose the form of the insertion,
 * the other to cut them off. Insertions are built in UTF-32 so that string sizes are the scalar
 * counts placeholders need.
 */
#include "Velmora/editor/model/TernCompletionParser.h"

#include "Velmora/editor/model/LineEditing.h"
#include "platform/GRef.h"

#include <glib.h>

#include <regex>

namespace velmora {

namespace {

bool startsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The tags at the head of a documentation text ("!prop_fn !deprecated rest" gives two).
std::vector<std::string> leadingTags(const std::string& doc) {
    // Anchored at the start, so a "!word" later in the prose is not taken for a tag.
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

// GLib folds case on UTF-8 only, hence the round trip; GCharPtr frees the string g_utf8_strdown
// allocates.
std::u32string lowercase(std::u32string_view text) {
    std::string utf8 = toUtf8(text);
    GCharPtr lower(g_utf8_strdown(utf8.data(), gssize(utf8.size())));
    return toUtf32(lower.get());
}

}  // namespace

std::vector<std::u32string> TernCompletionParser::parameterNames(std::u32string_view type) {
    // Only the first parameter list counts: a function that returns a function has a
    // second one after "->", which is the returned function's, not this one's. A
    // parameter's own type may hold commas and colons of its own (an object
    // "{a: number, b: string}", a tuple "[number, string]", a callback "fn(x: ?)"):
    // only those directly in the list separate parameters and names from types.
    std::vector<std::u32string> names;
    const size_t open = type.find(U'(');
    if (open == std::u32string_view::npos) return names;
    std::u32string current;
    // False from a parameter's colon to its next comma, so the type's characters are dropped. In
    // "fn(a: {x: number, y: string}, b?: string)" the braces raise depth to 2, which hides the
    // inner comma and colons, and the result is a, b?.
    bool inName = true;
    auto finish = [&] {
        size_t first = current.find_first_not_of(U' ');
        size_t last = current.find_last_not_of(U' ');
        if (first != std::u32string::npos) names.push_back(current.substr(first, last - first + 1));
        current.clear();
        inName = true;
    };
    int depth = 0;
    for (size_t i = open; i < type.size(); ++i) {
        const char32_t c = type[i];
        if (c == U'(' || c == U'[' || c == U'{') {
            ++depth;
            continue;
        }
        if (c == U')' || c == U']' || c == U'}') {
            if (--depth == 0) break;
            continue;
        }
        if (depth != 1) continue;
        if (c == U',') finish();
        else if (c == U':') inName = false;
        else if (inName) current.push_back(c);
    }
    // The last parameter has no comma after it, so it is added here. For "fn()" the text is empty
    // and nothing is added.
    finish();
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
        // Strips "fn(" and the closing parenthesis, four characters in all: "fn(x)" leaves "x",
        // and "fn()" leaves an empty list.
        if (type.size() >= 4 && type.back() == U')') inner = std::u32string_view(type).substr(3, type.size() - 4);
        std::u32string text = name + U" = (" + lowercase(inner) + U") => {\n" + std::u32string(indentation);
        // Taken before the closing brace is appended, so the empty placeholder puts the cursor on
        // the indented body line.
        size_t cursor = text.size();
        text += U"\n}";
        return {text, {{cursor, 0}}};
    }

    auto names = parameterNames(type);
    TernInsertion insertion{name + U"(", {}};
    for (size_t k = 0; k < names.size(); ++k) {
        if (k) insertion.text += U", ";
        // Must come before the name is appended, as the current size is where the name will start.
        // For "get" with parameters url and cb the text becomes "get(url, cb)" with placeholders
        // {4, 3} and {9, 2}.
        insertion.placeholders.push_back({insertion.text.size(), names[k].size()});
        insertion.text += names[k];
    }
    insertion.text += U")";
    return insertion;
}

// A function without parameters gives "()", which keeps it distinct from the empty string of a
// non-function.
std::string TernCompletionParser::parameterList(const TernCompletion& completion) {
    if (!completion.type || !completion.type->starts_with("fn(")) return {};
    std::u32string list = U"(";
    const auto names = parameterNames(toUtf32(*completion.type));
    for (size_t k = 0; k < names.size(); ++k) list += (k ? U", " : U"") + names[k];
    return toUtf8(list + U")");
}

std::string TernCompletionParser::documentation(const TernCompletion& completion) {
    if (!completion.doc) return {};
    const std::string& text = *completion.doc;
    if (text.empty() || text.front() != '!') return text;
    size_t taken = 0;
    // Each search resumes after the previous tag, so a repeated tag is found at its own place.
    // With "!prop_fn Sends" taken ends at 8 and the text starts at 9.
    for (const auto& tag : leadingTags(text)) taken = text.find(tag, taken) + tag.size();
    const size_t start = text.find_first_not_of(" \t", taken);
    return start == std::string::npos ? std::string() : text.substr(start);
}

}  // namespace velmora
