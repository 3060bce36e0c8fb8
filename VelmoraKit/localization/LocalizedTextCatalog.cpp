/*
 * Loads gettext catalogs into hash maps and answers key lookups from them. The constructor reads
 * one file per language and keeps those that parse, with catalogs_ and loaded_ growing in step.
 * Lookup asks the catalogs in that order, so the order of the languages decides which translation
 * wins. The shared instance takes its folder and its languages from the two static helpers.
 */
#include "VelmoraKit/localization/LocalizedTextCatalog.h"

#include "platform/BundleInfo.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace velmora {

namespace {

using Catalog = std::unordered_map<std::string, std::string>;

// Reads a compiled gettext catalog. Every offset is checked against the file size: a
// damaged file yields no catalog rather than a read out of bounds.
std::optional<Catalog> readMoFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header fields read below end at byte 20, so this check also makes the unchecked raw32(0)
    // valid.
    if (bytes.size() < 20) return std::nullopt;

    auto raw32 = [&](std::size_t offset) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    };
    // The magic number shows the byte order of the file: read reversed, it means that every other
    // number must be swapped too.
    bool swapped;
    if (raw32(0) == 0x950412deu) swapped = false;
    else if (raw32(0) == 0xde120495u) swapped = true;
    else return std::nullopt;
    auto read32 = [&](std::size_t offset) -> std::optional<std::uint32_t> {
        // Compared by subtraction, after the offset is known to lie within the file, so that a
        // huge offset cannot wrap around.
        if (offset > bytes.size() || bytes.size() - offset < 4) return std::nullopt;
        std::uint32_t v = raw32(offset);
        return swapped ? GUINT32_SWAP_LE_BE(v) : v;
    };
    auto count = read32(8), originals = read32(12), translations = read32(16);
    if (!count || !originals || !translations) return std::nullopt;
    // A table entry is 8 bytes, the length and then the offset of the text. With a table at 28,
    // entry 3 has its length at 52 and its offset at 56.
    auto stringAt = [&](std::size_t table, std::uint32_t index) -> std::optional<std::string> {
        auto length = read32(table + std::size_t(index) * 8);
        auto offset = read32(table + std::size_t(index) * 8 + 4);
        if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset < *length) return std::nullopt;
        return bytes.substr(*offset, *length);
    };
    Catalog catalog;
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto key = stringAt(*originals, i);
        auto value = stringAt(*translations, i);
        // One bad entry discards the whole catalog, so a half-read language never hides the ones
        // after it.
        if (!key || !value) return std::nullopt;
        if (key->empty()) continue;  // the catalog's header
        catalog.emplace(std::move(*key), std::move(*value));
    }
    return catalog;
}

}  // namespace

LocalizedTextCatalog::LocalizedTextCatalog(const std::filesystem::path& localeDirectory,
                                           const std::vector<std::string>& languages, const std::string& domain) {
    for (const auto& language : languages) {
        // A language named twice is loaded once, at its first place.
        if (std::find(loaded_.begin(), loaded_.end(), language) != loaded_.end()) continue;
        if (auto catalog = readMoFile(localeDirectory / language / "LC_MESSAGES" / (domain + ".mo"))) {
            catalogs_.push_back(std::move(*catalog));
            loaded_.push_back(language);
        }
    }
}

const LocalizedTextCatalog& LocalizedTextCatalog::shared() {
    static const LocalizedTextCatalog catalog(defaultLocaleDirectory(), preferredLanguages());
    return catalog;
}

std::filesystem::path LocalizedTextCatalog::defaultLocaleDirectory() {
    // A prefix's locale folder is shared with every other program (/usr/share/locale):
    // it is ours once it holds our English catalog, which every install carries.
    std::filesystem::path beside = std::filesystem::path(platform::resourcesDirectory()).parent_path() / "locale";
    // With the error code, a folder that cannot be examined counts as not found instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(beside / "en" / "LC_MESSAGES" / "velmora.mo", ec)) return beside;
#ifdef VELMORA_BUILD_LOCALE_DIR
    // Executables outside the build's bin/ (tools run from elsewhere) use the build's.
    return VELMORA_BUILD_LOCALE_DIR;
#else
    return beside;
#endif
}

std::vector<std::string> LocalizedTextCatalog::preferredLanguages() {
    std::vector<std::string> languages;
    for (const char* const* name = g_get_language_names_with_category("LC_MESSAGES"); *name; ++name) {
        std::string language(*name);
        if (language == "C" || language == "POSIX" || language.rfind("C.", 0) == 0) continue;
        languages.push_back(language);
    }
    // English is added only when missing: "de_DE", "de" becomes "de_DE", "de", "en", while an "en"
    // already in the list keeps its place.
    if (std::find(languages.begin(), languages.end(), "en") == languages.end()) languages.push_back("en");
    return languages;
}

std::string LocalizedTextCatalog::lookup(std::string_view key) const {
    std::string k(key);
    for (const auto& catalog : catalogs_) {
        auto it = catalog.find(k);
        if (it != catalog.end()) return it->second;
    }
    return k;
}

}  // namespace velmora
