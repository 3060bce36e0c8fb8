#include "platform/JSONShape.h"

#include <algorithm>

namespace velmora::platform {

namespace {

bool isOfKind(const nlohmann::json& value, JSONKind kind) {
    switch (kind) {
    case JSONKind::string: return value.is_string();
    case JSONKind::stringOrNull: return value.is_string() || value.is_null();
    case JSONKind::number: return value.is_number();
    case JSONKind::numberOrNull: return value.is_number() || value.is_null();
    case JSONKind::integer: return value.is_number_integer();
    case JSONKind::boolean: return value.is_boolean();
    case JSONKind::list: return value.is_array();
    case JSONKind::object: return value.is_object();
    }
    return false;
}

const char* kindName(JSONKind kind) {
    switch (kind) {
    case JSONKind::string: return "is no text";
    case JSONKind::stringOrNull: return "is no text";
    case JSONKind::number: return "is no number";
    case JSONKind::numberOrNull: return "is no number";
    case JSONKind::integer: return "is no whole number";
    case JSONKind::boolean: return "is neither true nor false";
    case JSONKind::list: return "are no list";
    case JSONKind::object: return "is no object";
    }
    return "";
}

}  // namespace

std::optional<std::string> jsonShapeProblem(const nlohmann::json& object, std::initializer_list<JSONKey> keys) {
    for (const auto& item : object.items()) {
        // Named, not bound: a lambda may not take a structured binding with every compiler we build with.
        const std::string& name = item.key();
        const nlohmann::json& value = item.value();
        auto known = std::find_if(keys.begin(), keys.end(), [&](const JSONKey& key) { return key.name == name; });
        if (known == keys.end()) return "it holds \"" + name + "\", which it does not know";
        if (!isOfKind(value, known->kind)) return "its \"" + name + "\" " + kindName(known->kind);
    }
    return std::nullopt;
}

}  // namespace velmora::platform
