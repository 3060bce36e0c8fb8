/*
 * Keeps the stored names in one switch and looks names up by trying each listed kind against it,
 * so a new kind belongs in both the switch and the list.
 */
#include "VelmoraKit/core/ActionExtensionInput.h"

namespace velmora {

std::string_view rawValue(ActionExtensionInput input) {
    switch (input) {
        case ActionExtensionInput::plainText: return "plain-text";
        case ActionExtensionInput::image: return "image";
        case ActionExtensionInput::url: return "url";
        case ActionExtensionInput::fileURL: return "file-url";
    }
    // Reached only by a value outside the enumerators, which gets an empty name.
    return {};
}

std::optional<ActionExtensionInput> actionExtensionInputFromRawValue(std::string_view raw) {
    for (auto input : {ActionExtensionInput::plainText, ActionExtensionInput::image, ActionExtensionInput::url,
                       ActionExtensionInput::fileURL})
        if (rawValue(input) == raw) return input;
    return std::nullopt;
}

}  // namespace velmora
