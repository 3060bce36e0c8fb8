/*
 * Decodes release notes from JSON into WhatsNewText, checking each value's kind before using it.
 * The member helpers look up required values and throw errors that name the key and its place;
 * decode walks sections and their items through them. The result is built locally, so an exception
 * at any depth leaves the caller with no partial notes. Unknown keys are ignored.
 */
#include "VelmoraKit/releasenotes/WhatsNewText.h"

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

using nlohmann::json;

// An explicit null counts as missing. The returned reference points into `object`, which must
// outlive it; decode keeps the whole document alive while it iterates.
const json& member(const json& object, const char* name, const char* where) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null())
        throw WhatsNewDecodingError(std::string("Missing \"") + name + "\" in " + where + ".");
    return *it;
}

std::string stringMember(const json& object, const char* name, const char* where) {
    const auto& value = member(object, name, where);
    if (!value.is_string())
        throw WhatsNewDecodingError(std::string("\"") + name + "\" in " + where + " is not a string.");
    return value.get<std::string>();
}

const json& arrayMember(const json& object, const char* name, const char* where) {
    const auto& value = member(object, name, where);
    if (!value.is_array())
        throw WhatsNewDecodingError(std::string("\"") + name + "\" in " + where + " is not an array.");
    return value;
}

}  // namespace

// These spellings are what documents must contain, as itemTypeFromRawValue matches against them.
// Changing one makes decode reject notes that use the old word.
std::string_view WhatsNewText::rawValue(ItemType type) {
    switch (type) {
    case ItemType::general: return "general";
    case ItemType::new_: return "new";
    case ItemType::bugfix: return "bugfix";
    case ItemType::deprecated: return "deprecated";
    case ItemType::removed: return "removed";
    }
    return {};
}

std::optional<WhatsNewText::ItemType> WhatsNewText::itemTypeFromRawValue(std::string_view raw) {
    // A new enumerator must be added to this list as well as to rawValue, or decode refuses it as
    // unknown. The match is exact, so "Bugfix" is not found.
    for (auto type : {ItemType::general, ItemType::new_, ItemType::bugfix, ItemType::deprecated, ItemType::removed})
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

WhatsNewText WhatsNewText::decode(std::string_view text) {
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error& error) {
        throw WhatsNewDecodingError(std::string("The document is not valid JSON: ") + error.what());
    }
    if (!document.is_object()) throw WhatsNewDecodingError("The document is not a JSON object.");

    WhatsNewText result;
    // A malformed version leaves as SemanticVersionError, not converted to a decoding error.
    result.version = SemanticVersion::parse(stringMember(document, "version", "the document"));
    for (const auto& sectionJson : arrayMember(document, "sections", "the document")) {
        if (!sectionJson.is_object()) throw WhatsNewDecodingError("A section is not an object.");
        Section section;
        auto title = sectionJson.find("title");
        // Unlike the other members, a title may be missing or null and then stays unset; an empty
        // string is kept as a title.
        if (title != sectionJson.end() && !title->is_null()) {
            if (!title->is_string()) throw WhatsNewDecodingError("A section title is not a string.");
            section.title = title->get<std::string>();
        }
        // The body is required but may be an empty array, which gives a section without items.
        for (const auto& itemJson : arrayMember(sectionJson, "body", "a section")) {
            if (!itemJson.is_object()) throw WhatsNewDecodingError("A body item is not an object.");
            auto typeText = stringMember(itemJson, "type", "a body item");
            auto type = itemTypeFromRawValue(typeText);
            if (!type) throw WhatsNewDecodingError("Unknown body item type \"" + typeText + "\".");
            section.body.push_back(BodyItem{*type, stringMember(itemJson, "text", "a body item")});
        }
        result.sections.push_back(std::move(section));
    }
    return result;
}

}  // namespace velmora
