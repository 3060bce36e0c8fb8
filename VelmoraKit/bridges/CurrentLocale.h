#pragma once
// The user's locale and languages as the environment gives them (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), read anew on every call so a script always sees the current
// values. Identifiers are ICU's ("de_DE"); languages are BCP 47 tags ("de-DE").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::locale {

// "de_DE.UTF-8@euro" → "de_DE"; the C and POSIX locales (and empty text) are
// "en_US_POSIX", as ICU names them.
std::string identifierFromPOSIX(std::string_view posixName);
// The identifier of the current locale: LC_ALL, else LC_MESSAGES, else LANG.
std::string currentIdentifier();
// The language code of an identifier ("en" for "en_US"); none when it has none.
std::optional<std::string> languageCode(const std::string& identifier);
// The user's languages in order of preference: LANGUAGE's list, then the current
// locale; without duplicates, never empty.
std::vector<std::string> preferredLanguages();

}  // namespace velmora::locale
