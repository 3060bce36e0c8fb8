#include "platform/BoundedJSON.h"

#include <utility>
#include <vector>

namespace velmora::platform {

std::size_t jsonNesting(const nlohmann::json& value) {
    std::size_t deepest = 0;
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

nlohmann::json parseBoundedJSON(std::string_view text, std::size_t maxNesting) {
    struct TooDeep {};
    nlohmann::json::parser_callback_t guard = [maxNesting](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // `depth` counts the containers around this one: the outermost starts at 0.
        if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
            static_cast<std::size_t>(depth) >= maxNesting)
            throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/false);
    } catch (const TooDeep&) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

}  // namespace velmora::platform
