#include "VelmoraKit/intents/BoundedJSON.h"

#include <string>

namespace velmora::intents {

JSONNestingError::JSONNestingError(int maxNesting)
    : std::runtime_error("The JSON nests arrays and objects more than " + std::to_string(maxNesting) +
                         " levels deep.") {}

std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, int maxNesting) {
    auto parsed = platform::parseBoundedJSON(text, static_cast<std::size_t>(maxNesting));
    if (!parsed.is_discarded()) return parsed;
    // Refused: either no JSON at all, or JSON nested too deep, which callers answer with
    // its own error. Checking the text builds no value, so depth costs no stack here.
    if (nlohmann::json::accept(text.begin(), text.end())) throw JSONNestingError(maxNesting);
    return std::nullopt;
}

}  // namespace velmora::intents
