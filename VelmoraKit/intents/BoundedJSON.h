#pragma once
// JSON from outside the process (intents, their parameters, the stored Siri interface
// description) is parsed with a nesting limit. Copying, printing and converting JSON
// values all recurse once per level, so a document nested a hundred thousand levels deep
// would exhaust the stack long after parsing; it is refused while parsing instead.

#include "platform/BoundedJSON.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace velmora::intents {

// Arrays and objects may nest this deep in outside JSON (the widget data's limit).
inline constexpr int kMaxOutsideJSONNesting = static_cast<int>(platform::maxJSONNesting);

class JSONNestingError : public std::runtime_error {
public:
    explicit JSONNestingError(int maxNesting);
};

// The value of `text`; none when it is not JSON. Throws JSONNestingError when arrays and
// objects nest deeper than `maxNesting`.
std::optional<nlohmann::json> parseBoundedJSON(std::string_view text, int maxNesting = kMaxOutsideJSONNesting);

}  // namespace velmora::intents
