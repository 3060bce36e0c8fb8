#pragma once
// The release notes of one version, as shipped in the "whats_new.json" resource.

#include "VelmoraKit/releasenotes/SemanticVersion.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct WhatsNewText {
    enum class ItemType { general, new_, bugfix, deprecated, removed };
    struct BodyItem {
        ItemType type;
        std::string text;
        friend bool operator==(const BodyItem&, const BodyItem&) = default;
    };
    struct Section {
        std::optional<std::string> title;
        std::vector<BodyItem> body;
        friend bool operator==(const Section&, const Section&) = default;
    };

    SemanticVersion version;
    std::vector<Section> sections;

    // Reads a whole document or nothing. Throws WhatsNewDecodingError for a document
    // that is not valid JSON or not in this shape, and SemanticVersionError for a
    // version text that does not parse.
    static WhatsNewText decode(std::string_view json);

    static std::string_view rawValue(ItemType type);
    static std::optional<ItemType> itemTypeFromRawValue(std::string_view raw);
};

class WhatsNewDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmora
