/*
 * Turns each accepted kind of input into a list holding its one type identifier; a value outside
 * the four cases gives an empty list.
 */
#include "VelmoraKit/core/ScriptInputItem.h"

namespace velmora {

std::vector<std::string> acceptedUTIs(ActionExtensionInput input) {
    switch (input) {
    case ActionExtensionInput::plainText: return {"public.text"};
    case ActionExtensionInput::image: return {"public.image"};
    case ActionExtensionInput::url: return {"public.url"};
    case ActionExtensionInput::fileURL: return {"public.file-url"};
    }
    return {};
}

}  // namespace velmora
