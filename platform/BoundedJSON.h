#pragma once
// JSON from files other processes (and users) write. nlohmann's parser copes with any
// depth, but copying, comparing and printing a value recurse once per level, so a
// value nested a few hundred thousand levels deep overflows the stack of whoever
// touches it. Such values are refused where they are read, at the same bound the widget
// data uses.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace velmora::platform {

inline constexpr std::size_t maxJSONNesting = 64;

// Levels of arrays and objects in `value` (0 for a scalar), counted without recursion.
std::size_t jsonNesting(const nlohmann::json& value);

// The parsed text, or a discarded value (is_discarded()) when it is no JSON or nests
// deeper than `maxNesting` levels.
nlohmann::json parseBoundedJSON(std::string_view text, std::size_t maxNesting = maxJSONNesting);

}  // namespace velmora::platform
