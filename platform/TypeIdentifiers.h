#pragma once
// Uniform type identifiers: a fixed table of the identifiers the system uses, with their
// parents, MIME types and file name extensions; GIO's content types answer for
// extensions the table does not know.

#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

class TypeIdentifiers {
public:
    // The preferred identifier for a file name extension (without the point), or
    // nothing for an empty or unknown extension. Extensions match without regard to case.
    static std::optional<std::string> preferredIdentifierForExtension(std::string_view extension);
    // Whether `identifier` is `parent` or descends from it.
    static bool conformsTo(std::string_view identifier, std::string_view parent);
    // The preferred MIME type of an identifier, or nothing.
    static std::optional<std::string> preferredMIMEType(std::string_view identifier);
    // The preferred file name extension of an identifier, or nothing.
    static std::optional<std::string> preferredExtension(std::string_view identifier);
    // The identifier of a MIME type, or nothing.
    static std::optional<std::string> identifierForMIMEType(std::string_view mimeType);
};

}  // namespace velmora::platform
