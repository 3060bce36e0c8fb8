#pragma once
// The documentation's table of contents: "docs/index.json" among the resources, a JSON
// array of entries. Every entry is searchable; those marked `isRootEntry` make up the
// browsable list, sorted by title and grouped by their first letter. Each entry names
// the page file that holds its text (`pageId`) and its place in that page
// (`pageEntryId`).

#include "platform/OperationQueue.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// The folder of the documentation files: the installed resources' "docs", or in a
// build tree the generated one beside the resources.
std::filesystem::path documentationDirectory();

// Reads "<directory>/<name>.json" whole: its text, or why not (no such regular file, or
// unreadable, too large to be documentation included).
enum class DocumentationResourceFailure { noResource, unreadable };
std::variant<std::string, DocumentationResourceFailure> readDocumentationResource(const std::filesystem::path& directory,
                                                                                  const std::string& name);

struct DocumentationDeprecation {
    std::string version;
    std::optional<std::string> message;
    friend bool operator==(const DocumentationDeprecation&, const DocumentationDeprecation&) = default;
};

struct DocumentationIndexEntry {
    std::int64_t pageId = 0;
    std::int64_t pageEntryId = 0;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> summary;
    std::set<std::string> tags;
    std::optional<std::string> copyDecleration;
    bool isRootEntry = false;
    std::optional<DocumentationDeprecation> deprecation;
    friend bool operator==(const DocumentationIndexEntry&, const DocumentationIndexEntry&) = default;
};

struct DocumentationIndexEntryGroup {
    std::string letter;
    std::vector<DocumentationIndexEntry> entries;
};

struct DocumentationIndexParserResult {
    // Every entry in file order, shared so searches on other threads read it without copies.
    std::shared_ptr<const std::vector<DocumentationIndexEntry>> allEntries;
    std::vector<DocumentationIndexEntryGroup> rootGroups;
};

// Why the index could not be loaded. `parse` reports only `failedLoadingIndex`,
// carrying the cause; the screen shows its own localized alert.
class DocumentationIndexParserError : public std::runtime_error {
public:
    enum class Kind { failedLoadingIndex, failedCreatingFileURL, failedReadingFileContents, decodingError };
    DocumentationIndexParserError(Kind kind, std::string detail);
    static DocumentationIndexParserError failedLoadingIndex(const DocumentationIndexParserError& cause);
    Kind kind() const { return kind_; }
    // For failedLoadingIndex: the kind of the error that stopped the load.
    Kind causeKind() const { return cause_; }

private:
    Kind kind_;
    Kind cause_;
};

// A deprecation object; throws nlohmann::json errors for a wrong shape (shared with the pages).
DocumentationDeprecation decodeDocumentationDeprecation(const nlohmann::json& value);
// Decodes the index text; throws DocumentationIndexParserError(decodingError).
std::vector<DocumentationIndexEntry> decodeDocumentationIndex(const std::string& text);

class DocumentationIndexParser {
public:
    using Result = std::variant<DocumentationIndexParserResult, DocumentationIndexParserError>;
    explicit DocumentationIndexParser(std::filesystem::path directory = documentationDirectory());

    // Loads on the parser's queue and calls `completion` once, on that queue's thread.
    void parse(std::function<void(Result)> completion);
    // Reads and decodes "<directory>/<resourceName>.json"; throws DocumentationIndexParserError.
    std::vector<DocumentationIndexEntry> loadEntries(const std::string& resourceName) const;
    static std::vector<DocumentationIndexEntry> loadEntries(const std::filesystem::path& directory,
                                                            const std::string& resourceName);
    // The root entries of `entries`, sorted by folded title (stable) and grouped by first letter.
    static std::vector<DocumentationIndexEntryGroup> makeGroups(const std::vector<DocumentationIndexEntry>& entries);
    // The whole load, synchronously (what `parse` runs on its queue).
    Result load() const { return load(directory_); }
    static Result load(const std::filesystem::path& directory);

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
    std::shared_ptr<platform::OperationQueue> operationQueue_;
};

// The groups without deprecated entries; groups left empty are dropped.
std::vector<DocumentationIndexEntryGroup> removingDeprecatedEntries(const std::vector<DocumentationIndexEntryGroup>& groups);

// The entries whose folded title, or one of whose tags, contains the folded query, in
// the order given; deprecated entries only when `showsDeprecatedAPIs`. An empty query
// matches nothing.
std::vector<DocumentationIndexEntry> searchDocumentationIndex(const std::string& query, bool showsDeprecatedAPIs,
                                                              const std::vector<DocumentationIndexEntry>& entries);

// The first entry (file order, root or not, deprecated or not) whose folded title
// equals the folded name; none when there is none.
std::optional<DocumentationIndexEntry> entryForBridgeName(const std::vector<DocumentationIndexEntry>& entries,
                                                          const std::string& bridgeName);

}  // namespace velmora
