/*
 * Turns parsed JSON into checked values, with errors that name the exact place in the document. A
 * GalleryObjectReader wraps one object together with its path and the base URL, and hands both on
 * to the readers of nested values. The typed getters build on optional and required, and a
 * mismatch leaves through GalleryDecodingError, so callers need no checks of their own. Apart from
 * the readers, one process-wide sink, guarded by a mutex, takes the diagnostic lines.
 */
#include "Velmora/gallery/model/GalleryRecordReading.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <mutex>

namespace velmora {

namespace {

// Held while the sink itself runs, so lines from several threads do not mix. The mutex is not
// recursive: a sink must not report a line or replace the sink.
std::mutex diagnosticsMutex;
GalleryDiagnostics& diagnosticsSink() {
    static GalleryDiagnostics sink;
    return sink;
}

const char* typeName(const nlohmann::json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    if (value.is_string()) return "a string";
    if (value.is_array()) return "an array";
    return "an object";
}

}  // namespace

std::string makeGalleryRecordID() {
    GCharPtr uuid(g_uuid_string_random());
    std::string text(uuid.get());
    // The parameter is unsigned char because toupper is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

void setGalleryDiagnostics(GalleryDiagnostics diagnostics) {
    std::lock_guard lock(diagnosticsMutex);
    diagnosticsSink() = std::move(diagnostics);
}

void reportGalleryDiagnostic(const std::string& line) {
    std::lock_guard lock(diagnosticsMutex);
    if (diagnosticsSink()) diagnosticsSink()(line);
    else std::cerr << line << std::endl;
}

std::optional<std::string> resolveGalleryURL(GUri* base, const std::string& text) {
    // Parsed strictly (no spaces, valid escapes): a URL that only parses leniently is not
    // one the gallery gives out.
    // No URL holds white space or control characters; GLib's parser lets some through.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    GErrorHolder error;
    GRef<GUri> uri = base ? adoptGRef(g_uri_parse_relative(base, text.c_str(), G_URI_FLAGS_ENCODED, error.out()))
                          : adoptGRef(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, error.out()));
    // An empty text would resolve to the base itself, so it is refused here.
    if (!uri || text.empty()) return std::nullopt;
    GCharPtr resolved(g_uri_to_string(uri.get()));
    return std::string(resolved.get());
}

// Keeps a reference to the value, not a copy, so the parsed document must outlive the reader.
GalleryObjectReader::GalleryObjectReader(const nlohmann::json& value, std::string path, GUri* base)
    : value_(value), path_(std::move(path)), base_(base) {
    if (!value_.is_object())
        throw GalleryDecodingError("Expected an object at " + (path_.empty() ? std::string("the top level") : path_) +
                                   " but found " + typeName(value_) + ".");
}

std::string GalleryObjectReader::keyPath(const char* key) const {
    // For the path "sections[0]" and the key "items" this gives "sections[0].items"; at the top
    // level the key stands alone.
    return path_.empty() ? std::string(key) : path_ + "." + key;
}

void GalleryObjectReader::fail(const char* key, const std::string& what) const {
    throw GalleryDecodingError("The value of \"" + std::string(key) + "\" at " + keyPath(key) + " is wrong: " + what + ".");
}

const nlohmann::json* GalleryObjectReader::optional(const char* key) const {
    auto found = value_.find(key);
    // The pointer leads into the document; null covers both a missing key and a JSON null.
    if (found == value_.end() || found->is_null()) return nullptr;
    return &*found;
}

const nlohmann::json& GalleryObjectReader::required(const char* key) const {
    if (const auto* value = optional(key)) return *value;
    throw GalleryDecodingError("No value for the key \"" + std::string(key) + "\" at " +
                               (path_.empty() ? std::string("the top level") : path_) + ".");
}

std::string GalleryObjectReader::string(const char* key) const {
    const auto& value = required(key);
    if (!value.is_string()) fail(key, std::string("expected a string but found ") + typeName(value));
    return value.get<std::string>();
}

std::optional<std::string> GalleryObjectReader::optionalString(const char* key) const {
    if (!optional(key)) return std::nullopt;
    // Goes through string, so a present value of the wrong type still throws.
    return string(key);
}

bool GalleryObjectReader::optionalBool(const char* key, bool whenAbsent) const {
    const auto* value = optional(key);
    if (!value) return whenAbsent;
    // Nothing is converted: 1 or "true" fails as well.
    if (!value->is_boolean()) fail(key, std::string("expected a boolean but found ") + typeName(*value));
    return value->get<bool>();
}

double GalleryObjectReader::number(const char* key) const {
    const auto& value = required(key);
    if (!value.is_number()) fail(key, std::string("expected a number but found ") + typeName(value));
    return value.get<double>();
}

std::string GalleryObjectReader::resolve(const char* key, const nlohmann::json& value) const {
    if (!value.is_string()) fail(key, std::string("expected a URL string but found ") + typeName(value));
    auto resolved = resolveGalleryURL(base_, value.get<std::string>());
    if (!resolved) fail(key, "\"" + value.get<std::string>() + "\" is no URL");
    return *resolved;
}

std::string GalleryObjectReader::url(const char* key) const { return resolve(key, required(key)); }

std::optional<std::string> GalleryObjectReader::optionalURL(const char* key) const {
    const auto* value = optional(key);
    if (!value) return std::nullopt;
    return resolve(key, *value);
}

GalleryObjectReader GalleryObjectReader::object(const char* key) const {
    return GalleryObjectReader(required(key), keyPath(key), base_);
}

}  // namespace velmora
