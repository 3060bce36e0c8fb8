#pragma once
// The kinds of share-sheet input a script accepts, stored by their raw names.

#include <optional>
#include <string_view>

namespace velmora {

enum class ActionExtensionInput { plainText, image, url, fileURL };

// "plain-text", "image", "url", "file-url".
std::string_view rawValue(ActionExtensionInput input);
// The input of exactly this raw name, or none.
std::optional<ActionExtensionInput> actionExtensionInputFromRawValue(std::string_view rawValue);

}  // namespace velmora
