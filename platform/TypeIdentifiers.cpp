/*
 * Translates between type identifiers, file name extensions and MIME types, and answers whether
 * one type descends from another. All lookups work on one constant table, built on first use and
 * scanned from the top, so where two entries share a value the earlier one wins. An extension the
 * table lacks takes a detour: GIO guesses a content type, which becomes a MIME type and goes back
 * through the table. The result is therefore an identifier from the table or nothing.
 */
#include "platform/TypeIdentifiers.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace velmora::platform {
namespace {

struct TypeEntry {
    std::string identifier;
    // Direct parents only; conformsTo climbs further by looking each one up. A parent without an
    // entry of its own would still match by name but end the climb there.
    std::vector<std::string> parents;
    std::vector<std::string> mimeTypes;
    // Kept in lower case without the point, because a lookup lowercases only the extension it is
    // given. The first one is the preferred one, as with the MIME types.
    std::vector<std::string> extensions;
};

std::string lowercase(std::string_view text) {
    std::string result(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The static is initialised once, also when several threads call first, and never changes
// afterwards, so references and pointers into it stay valid between calls.
const std::vector<TypeEntry>& table() {
    static const std::vector<TypeEntry> entries = [] {
        // The export file's type is the bundle identifier in lower case, then ".velmora".
        std::string exportType = lowercase(BundleInfo::bundleIdentifier()) + ".velmora";
        return std::vector<TypeEntry>{
            {"public.item", {}, {}, {}},
            {"public.content", {}, {}, {}},
            {"public.data", {"public.item"}, {"application/octet-stream"}, {}},
            {"public.folder", {"public.item"}, {"inode/directory"}, {}},
            {"public.url", {"public.data"}, {}, {}},
            {"public.file-url", {"public.url"}, {}, {}},
            {"public.text", {"public.data", "public.content"}, {}, {}},
            {"public.plain-text", {"public.text"}, {"text/plain"}, {"txt", "text"}},
            {"public.utf8-plain-text", {"public.plain-text"}, {}, {}},
            {"public.source-code", {"public.plain-text"}, {}, {}},
            {"public.script", {"public.source-code"}, {}, {}},
            {"com.netscape.javascript-source", {"public.script"},
             {"text/javascript", "application/javascript", "application/x-javascript"}, {"js", "jscript", "javascript"}},
            {"public.json", {"public.text"}, {"application/json"}, {"json"}},
            {"public.html", {"public.text"}, {"text/html"}, {"html", "htm", "shtml"}},
            {"public.xml", {"public.text"}, {"application/xml", "text/xml"}, {"xml"}},
            {"public.comma-separated-values-text", {"public.text"}, {"text/csv"}, {"csv"}},
            {"public.css", {"public.text"}, {"text/css"}, {"css"}},
            {"public.image", {"public.data", "public.content"}, {}, {}},
            {"public.png", {"public.image"}, {"image/png"}, {"png"}},
            {"public.jpeg", {"public.image"}, {"image/jpeg"}, {"jpg", "jpeg", "jpe"}},
            {"com.compuserve.gif", {"public.image"}, {"image/gif"}, {"gif"}},
            {"public.tiff", {"public.image"}, {"image/tiff"}, {"tif", "tiff"}},
            {"public.heic", {"public.image"}, {"image/heic"}, {"heic"}},
            {"org.webmproject.webp", {"public.image"}, {"image/webp"}, {"webp"}},
            {"com.microsoft.bmp", {"public.image"}, {"image/bmp"}, {"bmp"}},
            {"public.svg-image", {"public.image"}, {"image/svg+xml"}, {"svg"}},
            {"com.adobe.pdf", {"public.data", "public.content"}, {"application/pdf"}, {"pdf"}},
            {"public.audiovisual-content", {"public.data", "public.content"}, {}, {}},
            {"public.audio", {"public.audiovisual-content"}, {}, {}},
            {"public.mp3", {"public.audio"}, {"audio/mpeg"}, {"mp3"}},
            {"public.movie", {"public.audiovisual-content"}, {}, {}},
            {"public.mpeg-4", {"public.movie"}, {"video/mp4"}, {"mp4"}},
            {"com.apple.quicktime-movie", {"public.movie"}, {"video/quicktime"}, {"mov"}},
            {"public.archive", {"public.data"}, {}, {}},
            {"public.zip-archive", {"public.archive"}, {"application/zip"}, {"zip"}},
            {exportType, {"public.data", "public.content"}, {"application/x-velmora"}, {"velmora"}},
        };
    }();
    return entries;
}

const TypeEntry* entryFor(std::string_view identifier) {
    for (auto& entry : table())
        if (entry.identifier == identifier) return &entry;
    return nullptr;
}

}  // namespace

std::optional<std::string> TypeIdentifiers::preferredIdentifierForExtension(std::string_view extension) {
    if (extension.empty()) return std::nullopt;
    auto wanted = lowercase(extension);
    for (auto& entry : table())
        if (std::find(entry.extensions.begin(), entry.extensions.end(), wanted) != entry.extensions.end())
            return entry.identifier;
    // Not in the table: ask GIO which MIME type the extension has, and name it by the
    // table when the table knows that MIME type.
    std::string name = "file." + std::string(extension);
    // GIO gets a made-up name and no file content, so its guess rests on the extension alone. A
    // guess it marks uncertain counts as unknown.
    gboolean uncertain = FALSE;
    GCharPtr contentType(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (!contentType || uncertain) return std::nullopt;
    GCharPtr mime(g_content_type_get_mime_type(contentType.get()));
    if (!mime) return std::nullopt;
    return identifierForMIMEType(mime.get());
}

// Climbs the parents depth first: public.png leads to public.image, then to public.data, so it
// conforms to both. The equality test comes before the lookup, so an identifier the table lacks
// still conforms to itself. Nothing guards against a cycle, so the parents in the table must not
// form one.
bool TypeIdentifiers::conformsTo(std::string_view identifier, std::string_view parent) {
    if (identifier == parent) return true;
    auto* entry = entryFor(identifier);
    if (!entry) return false;
    for (auto& next : entry->parents)
        if (conformsTo(next, parent)) return true;
    return false;
}

std::optional<std::string> TypeIdentifiers::preferredMIMEType(std::string_view identifier) {
    auto* entry = entryFor(identifier);
    // Grouping types such as public.image have an entry but no MIME types, so they give nothing,
    // just like unknown identifiers.
    if (!entry || entry->mimeTypes.empty()) return std::nullopt;
    return entry->mimeTypes.front();
}

std::optional<std::string> TypeIdentifiers::preferredExtension(std::string_view identifier) {
    auto* entry = entryFor(identifier);
    if (!entry || entry->extensions.empty()) return std::nullopt;
    // The order in the table decides: public.jpeg lists jpg, jpeg and jpe, so it gives jpg.
    return entry->extensions.front();
}

// Compares the text exactly: a MIME type in capitals or with a parameter such as a charset finds
// nothing.
std::optional<std::string> TypeIdentifiers::identifierForMIMEType(std::string_view mimeType) {
    for (auto& entry : table())
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), mimeType) != entry.mimeTypes.end())
            return entry.identifier;
    return std::nullopt;
}

}  // namespace velmora::platform
