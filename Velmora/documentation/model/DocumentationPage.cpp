/*
 * Turns a page's JSON text into a tree of entries and picks out the one asked for. parse queues a
 * job that calls load, which reads the file named by the page id, decodes the whole text and then
 * searches the tree by entry id. Entries hold sections and sections hold entries, so decoding and
 * searching are both recursive. The field decoders report a fault by throwing,
 * decodeDocumentationPage turns that into a single error type, and load hands it back as a value,
 * so one malformed field rejects the entire page.
 */
#include "Velmora/documentation/model/DocumentationPage.h"

#include "Velmora/documentation/model/DocumentationJSON.h"

#include <glib.h>

namespace velmora {

using namespace documentation::json_fields;

namespace {

// Deeper pages are refused rather than risking the stack on a hostile file.
constexpr int kMaxDepth = 64;

// Decodes an array field item by item, keeping file order. An absent or null key gives an empty
// list unless the field is required; a required array may still be empty. An exception from
// `decode` abandons the whole list.
template <typename T, typename Decode>
std::vector<T> list(const json& object, const char* key, bool required, Decode decode) {
    const json* value = member(object, key);
    if (!value) {
        if (required) throw std::runtime_error(std::string("missing key \"") + key + "\"");
        return {};
    }
    if (!value->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not an array");
    std::vector<T> items;
    items.reserve(value->size());
    for (const auto& item : *value) items.push_back(decode(item));
    return items;
}

// Called before fields are read, because looking up a key in a non-object finds nothing and would
// be reported as a missing key instead of a wrong shape.
void requireObject(const json& value, const char* what) {
    if (!value.is_object()) throw std::runtime_error(std::string(what) + " is not an object");
}

// GLib accepts absolute URIs here, so a relative reference such as "Alert#-present" is refused for
// want of a scheme.
bool isURL(const std::string& text) {
    return g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

// Declared ahead because entries and sections decode each other.
DocumentationDetails decodeDetails(const json& object, int depth);

DocumentationDetailsSection decodeDetailsSection(const json& object, int depth) {
    requireObject(object, "a details section");
    DocumentationDetailsSection section;
    section.title = requiredString(object, "title");
    // Depth counts entries, not sections: a section receives its owner's depth and its entries get
    // one more. This is the step that makes the limit in decodeDetails take effect.
    section.details = list<DocumentationDetails>(object, "details", true, [depth](const json& item) { return decodeDetails(item, depth + 1); });
    return section;
}

DocumentationDetails decodeDetails(const json& object, int depth) {
    // Top-level entries have depth 0, so with a limit of 64 an entry at depth 64 is still decoded
    // and one at depth 65 fails the page. The check comes before any field is read or any deeper
    // call is made.
    if (depth > kMaxDepth) throw std::runtime_error("the entries nest too deeply");
    requireObject(object, "an entry");
    DocumentationDetails details;
    details.id = requiredInteger(object, "id");
    details.headline = requiredString(object, "headline");
    details.shortName = requiredString(object, "shortName");
    details.longName = requiredString(object, "longName");
    details.subtitle = optionalString(object, "subtitle");
    details.summary = optionalString(object, "summary");
    details.description = optionalString(object, "description");
    details.decleration = optionalString(object, "decleration");
    details.copyDecleration = optionalString(object, "copyDecleration");
    details.infoSections = list<DocumentationInfoSection>(object, "infoSections", false, [](const json& item) {
        requireObject(item, "an info section");
        DocumentationInfoSection section;
        section.title = requiredString(item, "title");
        section.infos = list<DocumentationInfo>(item, "infos", true, [](const json& info) {
            requireObject(info, "an info");
            return DocumentationInfo{optionalString(info, "title"), optionalString(info, "subtitle"),
                                     optionalString(info, "description"), optionalString(info, "copyDecleration")};
        });
        return section;
    });
    details.detailsSections = list<DocumentationDetailsSection>(object, "detailsSections", false,
                                                                [depth](const json& item) { return decodeDetailsSection(item, depth); });
    details.url = requiredString(object, "url");
    if (!isURL(details.url)) throw std::runtime_error("\"url\" is not a URL: " + details.url);
    if (const json* deprecation = member(object, "deprecation")) details.deprecation = decodeDocumentationDeprecation(*deprecation);
    // An unknown characteristic is skipped, so a page may carry new ones without failing, but an
    // item that is not a string is an error. A repeated "readOnly" is stored twice.
    for (const auto& text : list<std::string>(object, "characteristics", false, [](const json& item) {
             if (!item.is_string()) throw std::runtime_error("a characteristic is not a string");
             return item.get<std::string>();
         }))
        if (text == "readOnly") details.characteristics.push_back(DocumentationDetails::Characteristic::readOnly);
    return details;
}

}  // namespace

// Written out field by field, so a field added to the type must be added here too, or entries
// differing in it alone would compare equal.
bool operator==(const DocumentationDetails& a, const DocumentationDetails& b) {
    return a.id == b.id && a.headline == b.headline && a.shortName == b.shortName && a.longName == b.longName &&
           a.subtitle == b.subtitle && a.summary == b.summary && a.description == b.description &&
           a.decleration == b.decleration && a.copyDecleration == b.copyDecleration && a.infoSections == b.infoSections &&
           a.detailsSections == b.detailsSections && a.url == b.url && a.deprecation == b.deprecation &&
           a.characteristics == b.characteristics;
}

// Filters the entries directly inside this entry's sections. Whatever a kept entry nests is copied
// unchanged, and this entry's own deprecation is not considered. The original is left untouched.
DocumentationDetails DocumentationDetails::removingDeprecatedDetails() const {
    DocumentationDetails copy = *this;
    copy.detailsSections.clear();
    for (const auto& section : detailsSections) {
        DocumentationDetailsSection kept{section.title, {}};
        for (const auto& entry : section.details)
            if (!entry.deprecation) kept.details.push_back(entry);
        // A section left without entries is dropped, so its title does not stand over nothing;
        // this includes one that was empty from the start.
        if (!kept.details.empty()) copy.detailsSections.push_back(std::move(kept));
    }
    return copy;
}

DocumentationPageParserError::DocumentationPageParserError(Kind kind, std::string detail, std::int64_t pageEntryId,
                                                           std::int64_t pageId)
    : std::runtime_error(std::move(detail)), kind_(kind), pageEntryId_(pageEntryId), pageId_(pageId) {}

std::vector<DocumentationDetails> decodeDocumentationPage(const std::string& text) {
    using Error = DocumentationPageParserError;
    try {
        json page = json::parse(text);
        requireObject(page, "the page");
        requiredInteger(page, "pageId");  // decoded, never compared with the asked-for page
        return list<DocumentationDetails>(page, "details", true, [](const json& item) { return decodeDetails(item, 0); });
    } catch (const json::exception& error) {
        // The JSON library's exceptions do not derive from std::runtime_error, so syntax errors
        // and wrong deprecation shapes need this handler beside the one for the field readers.
        throw Error(Error::Kind::decodingError, error.what());
    } catch (const std::runtime_error& error) {
        throw Error(Error::Kind::decodingError, error.what());
    }
}

// Checks the whole given level first, then descends into each entry's sections in order. If entry
// 1 nests 5, which nests 7, and entry 2 also nests a 7, the one under 5 is returned. The pointer
// refers into `details` and is valid only while that vector lives unchanged.
const DocumentationDetails* findDocumentationDetails(const std::vector<DocumentationDetails>& details, std::int64_t id) {
    for (const auto& entry : details)
        if (entry.id == id) return &entry;
    for (const auto& entry : details)
        for (const auto& section : entry.detailsSections)
            if (const auto* found = findDocumentationDetails(section.details, id)) return found;
    return nullptr;
}

DocumentationPageParser::DocumentationPageParser(std::filesystem::path directory)
    : directory_(std::move(directory)), operationQueue_(std::make_shared<platform::OperationQueue>(2, "documentation page")) {}

// Page 12 is read from "12.json". A missing file, an unreadable one, a decoding fault and an
// absent entry each come back as a different error kind; the last also carries both ids.
DocumentationPageParser::Result DocumentationPageParser::load(const std::filesystem::path& directory, std::int64_t pageId,
                                                              std::int64_t pageEntryId) {
    using Error = DocumentationPageParserError;
    const std::string name = std::to_string(pageId);
    auto text = readDocumentationResource(directory, name);
    if (auto* failure = std::get_if<DocumentationResourceFailure>(&text)) {
        if (*failure == DocumentationResourceFailure::noResource)
            return Error(Error::Kind::failedCreatingFileURL, "no resource " + name + ".json in " + directory.string());
        return Error(Error::Kind::failedReadingFileContents, "cannot read " + name + ".json in " + directory.string());
    }
    try {
        auto details = decodeDocumentationPage(std::get<std::string>(text));
        // Returned as a copy, because `found` points into `details`, which is destroyed on return.
        if (const auto* found = findDocumentationDetails(details, pageEntryId)) return *found;
        return Error(Error::Kind::pageEntryNotFound,
                     "no entry " + std::to_string(pageEntryId) + " in page " + std::to_string(pageId), pageEntryId, pageId);
    } catch (const Error& error) {
        return error;
    }
}

// The job captures the directory by value and not the parser, so it does not touch the parser's
// members. `completion` runs inside the same job, on the thread the queue uses, so a caller that
// updates widgets must move to the main thread itself.
void DocumentationPageParser::parse(std::int64_t pageId, std::int64_t pageEntryId, std::function<void(Result)> completion) {
    operationQueue_->addOperation([directory = directory_, pageId, pageEntryId, completion = std::move(completion)] {
        completion(load(directory, pageId, pageEntryId));
    });
}

}  // namespace velmora
