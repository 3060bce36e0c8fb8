/*
 * Converts a script's output to JSON by recursion, keeping doubles as doubles: 3.0 stays 3.0 here.
 */
#include "VelmoraKit/runcontexts/ExternalRunContext.h"

namespace velmora {
using json = nlohmann::json;

json jsonFromNativeValue(const NativeValue& native) {
    return std::visit([](const auto& v) -> json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, NullValue>) return nullptr;
        else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::string>) return json(v);
        else if constexpr (std::is_same_v<T, NativeArray>) {
            json array = json::array();
            for (const auto& element : v) array.push_back(jsonFromNativeValue(element));
            return array;
        } else if constexpr (std::is_same_v<T, NativeDictionary>) {
            json object = json::object();
            for (const auto& [key, element] : v) object[key] = jsonFromNativeValue(element);
            return object;
        } else {
            // Discarded is distinct from null, which a script may return on purpose. Inside an
            // array or dictionary only that element is discarded, so is_discarded on the container
            // is false.
            return json(json::value_t::discarded);
        }
    }, native.value);
}

}  // namespace velmora
