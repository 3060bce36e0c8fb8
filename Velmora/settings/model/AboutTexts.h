#pragma once
// The texts of the About screen: the name and version under the icon, and the footer,
// whose credit names the developers with a link to their page.

#include <string>

namespace velmora {

struct AboutTexts {
    // The link value placed on the developers' name; a tap on it opens their page.
    static constexpr const char* developerPlaceholderURL = "velmora:///developer";
    // The name the credit text links, and the page it opens.
    static constexpr const char* developerName = "Velmora developers";
    static constexpr const char* developerProfileURL = "https://velmora.app/developers";

    // "NAME VERSION".
    static std::string nameAndVersion(const std::string& appName, const std::string& version);
    // "NAME VERSION (BUILD)", a line break, and the credit.
    static std::string footer(const std::string& appName, const std::string& version, const std::string& build,
                              const std::string& credit);
    // The footer as Pango markup: escaped, with the first occurrence of the developers'
    // name inside the credit (not in the first line) made a link to the placeholder.
    static std::string footerMarkup(const std::string& appName, const std::string& version, const std::string& build,
                                    const std::string& credit);
};

}  // namespace velmora
