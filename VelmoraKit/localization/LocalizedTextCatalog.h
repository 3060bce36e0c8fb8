#pragma once
// Looks interface texts up by key in compiled gettext catalogs (.mo files), trying the
// user's languages in order and English last, so a language without a catalog still
// shows words rather than keys. A key no catalog holds yields the key itself.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

class LocalizedTextCatalog {
public:
    // Loads <localeDirectory>/<language>/LC_MESSAGES/<domain>.mo for each language that
    // has one. Missing or malformed files are skipped.
    LocalizedTextCatalog(const std::filesystem::path& localeDirectory, const std::vector<std::string>& languages,
                         const std::string& domain = "velmora");

    // The process's catalog: ../share/locale beside the executable, the environment's
    // languages. Built once, on first use, from any thread.
    static const LocalizedTextCatalog& shared();
    static std::filesystem::path defaultLocaleDirectory();
    // The environment's message languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) in
    // preference order, without C/POSIX, ending in English.
    static std::vector<std::string> preferredLanguages();

    std::string lookup(std::string_view key) const;
    // The languages whose catalogs were found, in lookup order.
    const std::vector<std::string>& loadedLanguages() const { return loaded_; }

private:
    std::vector<std::unordered_map<std::string, std::string>> catalogs_;
    std::vector<std::string> loaded_;
};

}  // namespace velmora
