/*
 * Turns the POSIX locale variables into ICU identifiers and language tags. The first non-empty
 * variable goes through identifierFromPOSIX, which cuts off the suffix and checks the characters,
 * and languageTag converts the result for preferredLanguages. Text that is no locale name falls
 * back to en_US_POSIX, which appears as en-US in the language list.
 */
#include "VelmoraKit/bridges/CurrentLocale.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace velmora::locale {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string posixLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        // An empty variable counts as unset: with LC_ALL empty, LC_MESSAGES is tried next.
        if (!value.empty()) return value;
    }
    return {};
}

// "de_DE" → "de-DE"; the C locale reads as plain "en-US".
std::string languageTag(const std::string& identifier) {
    if (identifier == "en_US_POSIX") return "en-US";
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(identifier.c_str());
    std::string tag = locale.toLanguageTag<std::string>(status);
    // The tag und names no language. The identifier with hyphens then stands in, so a non-empty
    // identifier never gives an empty tag.
    if (U_FAILURE(status) || tag.empty() || tag == "und") {
        tag = identifier;
        std::replace(tag.begin(), tag.end(), '_', '-');
    }
    return tag;
}

}  // namespace

std::string identifierFromPOSIX(std::string_view posixName) {
    std::string_view name = posixName.substr(0, posixName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
    // Anything that is not letters, digits and underscores is no locale name.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "en_US_POSIX";
    return std::string(name);
}

std::string currentIdentifier() { return identifierFromPOSIX(posixLocaleName()); }

std::optional<std::string> languageCode(const std::string& identifier) {
    icu::Locale locale(identifier.c_str());
    if (locale.isBogus()) return std::nullopt;
    std::string language = locale.getLanguage();
    if (language.empty()) return std::nullopt;
    return language;
}

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    auto add = [&](const std::string& tag) {
        if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end()) languages.push_back(tag);
    };
    // LANGUAGE counts only for a real locale: with C or POSIX gettext ignores it too.
    const std::string current = currentIdentifier();
    if (current != "en_US_POSIX") {
        std::string list = environment("LANGUAGE");
        size_t start = 0;
        // For "de:en" the entries end at 2 and 5, and start moves from 0 to 3 to 6, past the size
        // of 5, which ends the loop. Empty entries are skipped.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string_view entry(list.data() + start, end - start);
            if (!entry.empty()) add(languageTag(identifierFromPOSIX(entry)));
            start = end + 1;
        }
    }
    add(languageTag(current));
    return languages;
}

}  // namespace velmora::locale
