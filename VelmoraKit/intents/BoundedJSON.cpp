#include "VelmoraKit/intents/BoundedJSON.h"

#include <string>

namespace velmora::intents {

JSONNestingError::JSONNestingError(int maxNesting)
    : std::runtime_error("The JSON nests arrays and objects more than " + std::to_string(maxNesting) +
                         " levels deep.") {}

std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, int maxNesting) {
    // The parser itself keeps its levels on the heap; the callback sees each container
    // open with the number of containers around it and stops the parse past the limit.
    nlohmann::json::parser_callback_t guard = [maxNesting](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
            depth >= maxNesting)
            throw JSONNestingError(maxNesting);
        return true;
    };
    try {
        return nlohmann::json::parse(text.begin(), text.end(), guard);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmora::intents
