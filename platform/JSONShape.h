#pragma once
// The shape of a JSON object a store writes: the keys it knows, each of its kind. A store
// file is read only when it has that shape. A key the store does not know, or a known
// one of another kind, means the file was written by someone else (by hand, with a
// misspelt key): read as a store without that key, it would be empty, and the next change
// would write the user's entries away. Such a file is reported and kept aside instead.

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

enum class JSONKind { string, stringOrNull, number, numberOrNull, integer, boolean, list, object };

struct JSONKey {
    std::string_view name;
    JSONKind kind;
};

// Why `object` does not have the shape of `keys`: a key not among them, or one of another
// kind ("its \"pending\" are no list", "it holds \"Pending\", which it does not know").
// None when it has the shape; a key may be missing. `object` must be an object.
std::optional<std::string> jsonShapeProblem(const nlohmann::json& object, std::initializer_list<JSONKey> keys);

}  // namespace velmora::platform
