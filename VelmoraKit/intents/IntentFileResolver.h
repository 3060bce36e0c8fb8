#pragma once
// Decides what file a script's shortcut output becomes in an intent response.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmora::intents {

struct IntentFileResolverError {
    enum class Kind { unsupported };
    Kind kind = Kind::unsupported;
};

class IntentFileResolver {
public:
    struct ResolvedFile {
        enum class Kind { text, json, file, null };
        Kind kind;
        std::vector<uint8_t> data;  // text and json
        std::string path;           // file
    };

    // `value` is the native form of the output. A value JSON cannot hold (a date, an
    // image) arrives as a discarded JSON value, alone or inside a container.
    static std::variant<ResolvedFile, IntentFileResolverError> resolve(const nlohmann::json& value);

    // The text of a number as outputs show it: whole numbers without a fraction,
    // others in their shortest form with the locale's decimal separator.
    static std::string numberText(double value);
};

}  // namespace velmora::intents
