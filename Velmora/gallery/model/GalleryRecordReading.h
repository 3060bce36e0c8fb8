#pragma once
// How every record of the gallery index is read. The index comes from a server, so
// nothing in it is trusted: keys match exactly, null counts as absent where a key is
// optional, a wrong type anywhere fails the whole index with the path of the key that
// failed, and a string-valued kind that names no case reads as `unknown` with one
// diagnostic line ("Failed decoding <Type> with raw value: <value>") on standard error.
// Records that carry an `id` get a fresh random one at every reading; an "id" key in the
// document is ignored. URLs are resolved against the index's own URL, so a gallery folder
// with relative links works from any host.

#include "platform/GRef.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// The index or an export file is not what it should be; the text names the key.
class GalleryDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new random identifier: 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
std::string makeGalleryRecordID();

// Where diagnostic lines of unknown kinds go (standard error unless replaced, for tests).
using GalleryDiagnostics = std::function<void(const std::string&)>;
void setGalleryDiagnostics(GalleryDiagnostics diagnostics);
void reportGalleryDiagnostic(const std::string& line);

// One JSON object being read, with the path that error texts name.
class GalleryObjectReader {
public:
    // Fails unless `value` is an object.
    GalleryObjectReader(const nlohmann::json& value, std::string path, GUri* base);

    // The value of `key`, or null when absent or null.
    const nlohmann::json* optional(const char* key) const;
    const nlohmann::json& required(const char* key) const;

    std::string string(const char* key) const;
    std::optional<std::string> optionalString(const char* key) const;
    bool optionalBool(const char* key, bool whenAbsent) const;
    double number(const char* key) const;
    // A URL text resolved against the index's URL; fails when it is no URL.
    std::string url(const char* key) const;
    std::optional<std::string> optionalURL(const char* key) const;
    GalleryObjectReader object(const char* key) const;

    // Each element of the array at `key`, read by `read(reader of element)`.
    template <typename Read>
    auto array(const char* key, Read read) const {
        return arrayOf(required(key), key, read);
    }
    // The same, an empty list when the key is absent or null.
    template <typename Read>
    auto optionalArray(const char* key, Read read) const {
        using Element = decltype(read(std::declval<const GalleryObjectReader&>()));
        const auto* value = optional(key);
        return value ? arrayOf(*value, key, read) : std::vector<Element>{};
    }

    // Reads a kind by the fallback rule: `cases` pairs raw values with cases; the raw
    // value "unknown" and any unmatched text give `fallback`, the latter with a line.
    template <typename Kind>
    Kind kind(const char* key, const char* typeName, std::initializer_list<std::pair<std::string_view, Kind>> cases,
              Kind fallback) const {
        std::string raw = string(key);
        for (const auto& [name, value] : cases)
            if (raw == name) return value;
        if (raw != "unknown") reportGalleryDiagnostic(std::string("Failed decoding ") + typeName + " with raw value: " + raw);
        return fallback;
    }

    [[noreturn]] void fail(const char* key, const std::string& what) const;
    const std::string& path() const { return path_; }
    GUri* base() const { return base_; }

private:
    template <typename Read>
    auto arrayOf(const nlohmann::json& value, const char* key, Read read) const {
        using Element = decltype(read(std::declval<const GalleryObjectReader&>()));
        if (!value.is_array()) fail(key, "expected an array");
        std::vector<Element> elements;
        elements.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i)
            elements.push_back(read(GalleryObjectReader(value[i], keyPath(key) + "[" + std::to_string(i) + "]", base_)));
        return elements;
    }
    std::string keyPath(const char* key) const;
    std::string resolve(const char* key, const nlohmann::json& value) const;

    const nlohmann::json& value_;
    std::string path_;
    GUri* base_;
};

// A URL resolved against `base` (or absolute when `base` is null); nothing when the text
// is no URL.
std::optional<std::string> resolveGalleryURL(GUri* base, const std::string& text);

}  // namespace velmora
