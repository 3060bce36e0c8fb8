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

// Levels of arrays and objects in a JSON text, counted on its brackets outside strings
// without parsing it; a text that is no JSON may count anything. Bounds are checked
// with this before parsing: nlohmann's parser with a callback (the other way to stop at
// a depth) looks through the whole enclosing array each time a value in it ends, so an
// array of a hundred thousand objects took seconds to parse, and twice as many four
// times as long.
std::size_t jsonTextNesting(std::string_view text);

// How many values a JSON text holds at most, counted on its brackets and commas outside
// strings without parsing it (every value but the first follows a comma or an opening
// bracket). A parsed value costs several times its text: a text of a few bytes per value
// would take hundreds of bytes of memory per byte read, so texts from other hosts are
// refused on this count before they are parsed.
std::size_t jsonTextElements(std::string_view text);

// The parsed text, or a discarded value (is_discarded()) when it is no JSON or nests
// deeper than `maxNesting` levels.
nlohmann::json parseBoundedJSON(std::string_view text, std::size_t maxNesting = maxJSONNesting);

}  // namespace velmora::platform
