/*
 * Reads the documentation index from a JSON resource, decodes its entries and groups, filters and
 * searches them. parse() queues an operation that calls load(), which reads and decodes the file
 * through loadEntries(), builds the groups and hands back either both or an error of kind
 * failedLoadingIndex that remembers its cause. Titles, tags and queries are compared in folded
 * form on both sides, so a new comparison has to fold both as well.
 */
#include "Velmora/documentation/model/DocumentationIndex.h"

#include "Velmora/documentation/model/DocumentationJSON.h"
#include "Velmora/documentation/model/DocumentationText.h"
#include "platform/BundleInfo.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora {

using nlohmann::json;
using documentation::folded;
using namespace documentation::json_fields;

namespace {

// Files larger than this are not documentation: reading them would only cost memory.
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// Turns one array element into an entry. A required member that is missing, or a member of the
// wrong type, throws, and that fails the whole index, not just this entry. Where member() finds
// nothing, the field keeps its default.
DocumentationIndexEntry decodeEntry(const json& object) {
    if (!object.is_object()) throw std::runtime_error("an entry is not an object");
    DocumentationIndexEntry entry;
    entry.pageId = requiredInteger(object, "pageId");
    entry.pageEntryId = requiredInteger(object, "pageEntryId");
    entry.title = requiredString(object, "title");
    entry.subtitle = optionalString(object, "subtitle");
    entry.summary = optionalString(object, "summary");
    if (const json* tags = member(object, "tags")) {
        if (!tags->is_array()) throw std::runtime_error("\"tags\" is not an array");
        for (const auto& tag : *tags) {
            if (!tag.is_string()) throw std::runtime_error("a tag is not a string");
            entry.tags.insert(tag.get<std::string>());
        }
    }
    entry.copyDecleration = optionalString(object, "copyDecleration");
    if (const json* root = member(object, "isRootEntry")) {
        if (!root->is_boolean()) throw std::runtime_error("\"isRootEntry\" is not a boolean");
        entry.isRootEntry = root->get<bool>();
    }
    if (const json* deprecation = member(object, "deprecation")) entry.deprecation = decodeDocumentationDeprecation(*deprecation);
    return entry;
}

}  // namespace

std::filesystem::path documentationDirectory() {
    std::filesystem::path installed = platform::resourcePath("docs");
    std::error_code error;
    // The overload with an error code reports a missing directory as false instead of throwing.
    // The path returned otherwise is not tested: for resources in /a/res it is
    // /a/velmora-generated/docs.
    if (std::filesystem::is_directory(installed, error)) return installed;
    return std::filesystem::path(platform::resourcesDirectory()).parent_path() / "velmora-generated" / "docs";
}

std::variant<std::string, DocumentationResourceFailure> readDocumentationResource(const std::filesystem::path& directory,
                                                                                  const std::string& name) {
    const std::filesystem::path file = directory / (name + ".json");
    std::error_code error;
    // noResource means that there is no regular file of this name; unreadable is kept for a file
    // that exists but cannot be measured, opened or read, or is too large.
    if (!std::filesystem::is_regular_file(file, error)) return DocumentationResourceFailure::noResource;
    auto size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    // A file of exactly 64 MiB is still accepted. The size is tested before anything is read into
    // memory.
    if (error || size > kMaxFileSize || !in) return DocumentationResourceFailure::unreadable;
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Copying an empty file sets the fail state of buffer, not the bad state of in. Such a file
    // therefore comes back as an empty string, which the JSON parser refuses later.
    if (in.bad()) return DocumentationResourceFailure::unreadable;
    return buffer.str();
}

DocumentationIndexParserError::DocumentationIndexParserError(Kind kind, std::string detail)
    : std::runtime_error(std::move(detail)), kind_(kind), cause_(kind) {}

// Wraps an error and keeps its text. If the cause is itself a wrapper, its own cause is carried
// over, so cause_ names the original kind however often an error is wrapped.
DocumentationIndexParserError DocumentationIndexParserError::failedLoadingIndex(const DocumentationIndexParserError& cause) {
    DocumentationIndexParserError error(Kind::failedLoadingIndex, cause.what());
    error.cause_ = cause.kind_ == Kind::failedLoadingIndex ? cause.cause_ : cause.kind_;
    return error;
}

DocumentationDeprecation decodeDocumentationDeprecation(const json& value) {
    if (!value.is_object()) throw std::runtime_error("\"deprecation\" is not an object");
    return DocumentationDeprecation{requiredString(value, "version"), optionalString(value, "message")};
}

std::vector<DocumentationIndexEntry> decodeDocumentationIndex(const std::string& text) {
    using Error = DocumentationIndexParserError;
    // Every failure in here leaves as a decodingError, so callers have one type to catch.
    try {
        json document = json::parse(text);
        if (!document.is_array()) throw std::runtime_error("the index is not an array");
        std::vector<DocumentationIndexEntry> entries;
        entries.reserve(document.size());
        for (size_t i = 0; i < document.size(); ++i) {
            // The inner handler puts the position, counted from 0, before the message, so a faulty
            // entry can be found in a long index.
            try {
                entries.push_back(decodeEntry(document[i]));
            } catch (const std::exception& error) {
                throw std::runtime_error("entry " + std::to_string(i) + ": " + error.what());
            }
        }
        return entries;
    } catch (const json::exception& error) {
        // The JSON library's exceptions do not derive from std::runtime_error, so they need a
        // handler of their own.
        throw Error(Error::Kind::decodingError, error.what());
    } catch (const std::runtime_error& error) {
        throw Error(Error::Kind::decodingError, error.what());
    }
}

DocumentationIndexParser::DocumentationIndexParser(std::filesystem::path directory)
    : directory_(std::move(directory)),
      operationQueue_(std::make_shared<platform::OperationQueue>(2, "documentation index")) {}

std::vector<DocumentationIndexEntry> DocumentationIndexParser::loadEntries(const std::string& resourceName) const {
    return loadEntries(directory_, resourceName);
}

std::vector<DocumentationIndexEntry> DocumentationIndexParser::loadEntries(const std::filesystem::path& directory,
                                                                           const std::string& resourceName) {
    using Error = DocumentationIndexParserError;
    auto text = readDocumentationResource(directory, resourceName);
    if (auto* failure = std::get_if<DocumentationResourceFailure>(&text)) {
        // The two kinds stay apart so that a missing file can be told from one that could not be
        // read.
        if (*failure == DocumentationResourceFailure::noResource)
            throw Error(Error::Kind::failedCreatingFileURL, "no resource " + resourceName + ".json in " + directory.string());
        throw Error(Error::Kind::failedReadingFileContents, "cannot read " + resourceName + ".json in " + directory.string());
    }
    return decodeDocumentationIndex(std::get<std::string>(text));
}

// Lists the root entries under their first letters. Titles such as "beta", "axis" and "apple" are
// sorted first and give the group A with apple and axis, then B with beta.
std::vector<DocumentationIndexEntryGroup> DocumentationIndexParser::makeGroups(const std::vector<DocumentationIndexEntry>& entries) {
    struct Keyed {
        std::string sortKey;
        const DocumentationIndexEntry* entry;
    };
    // The folded title is worked out once per entry, not at each comparison. The pointers refer to
    // the caller's vector, which stays unchanged during the call.
    std::vector<Keyed> roots;
    for (const auto& entry : entries)
        if (entry.isRootEntry) roots.push_back({folded(entry.title), &entry});
    // A stable sort keeps entries with equal folded titles in the order of the index.
    std::stable_sort(roots.begin(), roots.end(), [](const Keyed& a, const Keyed& b) { return a.sortKey < b.sortKey; });

    std::vector<DocumentationIndexEntryGroup> groups;
    std::string currentKey;
    std::vector<DocumentationIndexEntry> current;
    // Finishes the group being collected. It does nothing when that is empty, as on the first
    // change of letter. The clear() is needed because a vector that was moved from has no
    // specified content.
    auto close = [&] {
        if (!current.empty()) groups.push_back({documentation::upperCased(currentKey), std::move(current)});
        current.clear();
    };
    for (const auto& keyed : roots) {
        // An empty title has no first letter: such an entry stays searchable but is not listed.
        std::string key = folded(documentation::firstCharacter(keyed.entry->title));
        if (key.empty()) continue;
        // A new group starts whenever the letter changes, which relies on the sort having put
        // equal letters next to each other.
        if (key != currentKey) {
            close();
            currentKey = key;
        }
        current.push_back(*keyed.entry);
    }
    // No change of letter follows the last group, so it has to be closed here.
    close();
    return groups;
}

// Turns index errors into a result, so they reach the completion as a value. Exceptions of other
// types pass through.
DocumentationIndexParser::Result DocumentationIndexParser::load(const std::filesystem::path& directory) {
    try {
        auto entries = std::make_shared<const std::vector<DocumentationIndexEntry>>(loadEntries(directory, "index"));
        DocumentationIndexParserResult result{entries, makeGroups(*entries)};
        return result;
    } catch (const DocumentationIndexParserError& error) {
        return DocumentationIndexParserError::failedLoadingIndex(error);
    }
}

void DocumentationIndexParser::parse(std::function<void(Result)> completion) {
    // The operation holds what it needs itself, so a parser released meanwhile is no matter.
    auto directory = directory_;
    // The completion is called inside the operation, straight after load(), so it runs on whatever
    // thread the queue uses for it.
    operationQueue_->addOperation([directory, completion = std::move(completion)] {
        completion(load(directory));
    });
}

std::vector<DocumentationIndexEntryGroup> removingDeprecatedEntries(const std::vector<DocumentationIndexEntryGroup>& groups) {
    std::vector<DocumentationIndexEntryGroup> kept;
    for (const auto& group : groups) {
        DocumentationIndexEntryGroup filtered{group.letter, {}};
        for (const auto& entry : group.entries)
            if (!entry.deprecation) filtered.entries.push_back(entry);
        // A letter whose entries are all deprecated disappears, so no heading is left without
        // rows.
        if (!filtered.entries.empty()) kept.push_back(std::move(filtered));
    }
    return kept;
}

// Searches the flat list of entries, not the groups, so entries that are not root entries are
// found too. Matches keep the order of the index.
std::vector<DocumentationIndexEntry> searchDocumentationIndex(const std::string& query, bool showsDeprecatedAPIs,
                                                              const std::vector<DocumentationIndexEntry>& entries) {
    std::vector<DocumentationIndexEntry> matches;
    const std::string needle = folded(query);
    // An empty query finds nothing rather than listing the whole index.
    if (needle.empty()) return matches;
    for (const auto& entry : entries) {
        if (entry.deprecation && !showsDeprecatedAPIs) continue;
        bool matched = documentation::containsFolded(folded(entry.title), needle);
        // Tags are tried only while nothing has matched, so an entry is added once even if its
        // title and several tags fit.
        for (auto it = entry.tags.begin(); !matched && it != entry.tags.end(); ++it)
            matched = documentation::containsFolded(folded(*it), needle);
        if (matched) matches.push_back(entry);
    }
    return matches;
}

std::optional<DocumentationIndexEntry> entryForBridgeName(const std::vector<DocumentationIndexEntry>& entries,
                                                          const std::string& bridgeName) {
    // The whole title must be equal, unlike in the search, where a part is enough. With equal
    // titles the first entry wins, and deprecated ones count too.
    const std::string wanted = folded(bridgeName);
    for (const auto& entry : entries)
        if (folded(entry.title) == wanted) return entry;
    return std::nullopt;
}

}  // namespace velmora
