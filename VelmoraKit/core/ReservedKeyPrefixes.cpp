#include "VelmoraKit/core/ReservedKeyPrefixes.h"

namespace velmora::ReservedKeyPrefixes {
namespace {
// The maker's handle and the product word, each under the maker's own top-level label,
// "com." and "app.", and bare.
const char* const handle = "mirelight";
const char* const product = "velmora";
const char* const makerLabel = "dev";
}  // namespace

const std::vector<std::string>& all() {
    static const std::vector<std::string> prefixes = {
        std::string(makerLabel) + "." + handle,  std::string("com.") + handle,  std::string("app.") + handle,
        std::string(makerLabel) + "." + product, std::string("com.") + product, std::string("app.") + product,
        handle,                                  product,
    };
    return prefixes;
}

std::optional<std::string> prefixOf(std::string_view key) {
    for (const auto& prefix : all())
        if (key.substr(0, prefix.size()) == prefix) return prefix;
    return std::nullopt;
}

const std::string& userInfoKeyPrefix() { return all()[3]; }

}  // namespace velmora::ReservedKeyPrefixes
