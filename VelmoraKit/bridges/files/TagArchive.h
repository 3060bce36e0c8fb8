#pragma once
// The bytes of a file's tag list: a keyed archive (binary property list) whose root
// object is an array of strings, the form other systems read and write in the tags
// attribute.
//
// Any script can write any bytes into that attribute, so decoding trusts nothing:
// every object reference is bounds-checked, each element must resolve to a string
// without further references (no cycle can be followed), and the input is capped.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace tagarchive {

// Archived bytes of the list.
std::vector<uint8_t> encode(const std::vector<std::string>& tags);
// The list, or none when the bytes are not a keyed archive of an array of strings.
std::optional<std::vector<std::string>> decode(const std::vector<uint8_t>& bytes);

}  // namespace tagarchive

}  // namespace velmora
