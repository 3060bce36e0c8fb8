#pragma once
// Field readers shared by the index and page decoders. A key whose value is JSON null
// counts as absent; a value of the wrong JSON type is an error (std::runtime_error)
// naming the key, never a silent conversion.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora::documentation::json_fields {

using nlohmann::json;

inline const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

inline std::string requiredString(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) throw std::runtime_error(std::string("missing key \"") + key + "\"");
    if (!value->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    return value->get<std::string>();
}

inline std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a string");
    return value->get<std::string>();
}

inline std::int64_t requiredInteger(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) throw std::runtime_error(std::string("missing key \"") + key + "\"");
    // Whole JSON numbers only: 1.5, "1" and numbers beyond 64 bits are refused.
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw std::runtime_error(std::string("\"") + key + "\" is out of range");
        return value->get<std::int64_t>();
    }
    throw std::runtime_error(std::string("\"") + key + "\" is not an integer");
}

}  // namespace velmora::documentation::json_fields
