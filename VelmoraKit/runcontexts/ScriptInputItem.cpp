/*
 * Maps the kinds of shared content to their stored text and their type identifiers; parsing
 * searches the list of kinds, so one spelling table serves both directions.
 */
#include "VelmoraKit/runcontexts/ScriptInputItem.h"

namespace velmora {

std::optional<ActionExtensionInput> ActionExtensionInput::fromRawValue(const std::string& raw) {
    // A kind left out of allCases could still be written by rawValue but would not parse back.
    for (auto input : allCases())
        if (input.rawValue() == raw) return input;
    return std::nullopt;
}

std::vector<ActionExtensionInput> ActionExtensionInput::allCases() {
    return {Kind::plainText, Kind::image, Kind::url, Kind::fileURL};
}

std::string ActionExtensionInput::rawValue() const {
    switch (kind_) {
    case Kind::plainText: return "plain-text";
    case Kind::image: return "image";
    case Kind::url: return "url";
    case Kind::fileURL: return "file-url";
    }
    return {};
}

std::vector<std::string> ActionExtensionInput::acceptedUTIs() const {
    switch (kind_) {
    case Kind::plainText: return {"public.text"};
    case Kind::image: return {"public.image"};
    case Kind::url: return {"public.url"};
    case Kind::fileURL: return {"public.file-url"};
    }
    return {};
}

}  // namespace velmora
