/*
 * Builds the About screen's strings, plain or as Pango markup, where each piece is escaped on its
 * own and the link tag is added afterwards so that it stays live.
 */
#include "Velmora/settings/model/AboutTexts.h"

#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

namespace {

std::string escaped(const std::string& text) {
    // The escaped text is newly allocated by GLib, so it is held here while it is copied out.
    GCharPtr markup(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return markup.get();
}

}  // namespace

std::string AboutTexts::nameAndVersion(const std::string& appName, const std::string& version) {
    return appName + " " + version;
}

std::string AboutTexts::footer(const std::string& appName, const std::string& version, const std::string& build,
                               const std::string& credit) {
    return appName + " " + version + " (" + build + ")\n" + credit;
}

std::string AboutTexts::footerMarkup(const std::string& appName, const std::string& version, const std::string& build,
                                     const std::string& credit) {
    std::string markup = escaped(appName + " " + version + " (" + build + ")\n");
    const auto at = credit.find(developerName);
    if (at == std::string::npos) return markup + escaped(credit);
    // With the credit "By Velmora developers.", at is 3 and the name is 18 characters long, so the
    // text after the link starts at 21.
    const std::string name = developerName;
    return markup + escaped(credit.substr(0, at)) + "<a href=\"" + developerPlaceholderURL + "\">" + escaped(name) + "</a>" +
           escaped(credit.substr(at + name.size()));
}

}  // namespace velmora
