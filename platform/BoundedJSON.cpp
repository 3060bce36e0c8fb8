/*
 * Measures how deep and how large JSON is, so oversized input can be turned away early.
 * parseBoundedJSON runs the bracket scan first and calls nlohmann's parser only if the text
 * passes. Both text scans skip strings the same way, while jsonNesting walks a value already
 * built.
 */
#include "platform/BoundedJSON.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora::platform {

std::size_t jsonNesting(const nlohmann::json& value) {
    std::size_t deepest = 0;
    // Containers wait on this heap-held list instead of the call stack; [[1]] is visited at levels
    // 0, 1 and 2 and gives 2.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [item, level] = pending.back();
        pending.pop_back();
        if (!item->is_structured()) continue;
        deepest = std::max(deepest, level + 1);
        for (auto& child : *item) pending.emplace_back(&child, level + 1);
    }
    return deepest;
}

std::size_t jsonTextNesting(std::string_view text) {
    std::size_t level = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;  // the escaped character cannot end the string
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{': deepest = std::max(deepest, ++level); break;
        case ']':
        case '}':
            // Keeps the unsigned level from wrapping on a stray closer: "][" gives 1.
            if (level > 0) --level;
            break;
        default: break;
        }
    }
    return deepest;
}

std::size_t jsonTextElements(std::string_view text) {
    // Starts at one for the outermost value: "[1,2]" gives 3, and "[]" gives 2, one too many.
    std::size_t count = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == ',' || c == '[' || c == '{') ++count;
    }
    return count;
}

nlohmann::json parseBoundedJSON(std::string_view text, std::size_t maxNesting) {
    // Nesting of exactly maxNesting still passes.
    if (jsonTextNesting(text) > maxNesting) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace velmora::platform
