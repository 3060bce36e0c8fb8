#pragma once
// One page of the documentation: "docs/<pageId>.json" among the resources. A page holds
// documented entries whose sections nest further entries to any depth; the parser
// hands back the one entry with the asked-for identifier.

#include "Velmora/documentation/model/DocumentationIndex.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

struct DocumentationInfo {
    std::optional<std::string> title, subtitle, description, copyDecleration;
    friend bool operator==(const DocumentationInfo&, const DocumentationInfo&) = default;
};

struct DocumentationInfoSection {
    std::string title;
    std::vector<DocumentationInfo> infos;
    friend bool operator==(const DocumentationInfoSection&, const DocumentationInfoSection&) = default;
};

struct DocumentationDetailsSection;

struct DocumentationDetails {
    enum class Characteristic { readOnly };

    std::int64_t id = 0;
    std::string headline;
    std::string shortName;
    std::string longName;
    std::optional<std::string> subtitle;
    std::optional<std::string> summary;
    std::optional<std::string> description;  // an HTML fragment
    std::optional<std::string> decleration;
    std::optional<std::string> copyDecleration;
    std::vector<DocumentationInfoSection> infoSections;
    std::vector<DocumentationDetailsSection> detailsSections;
    std::string url;
    std::optional<DocumentationDeprecation> deprecation;
    std::vector<Characteristic> characteristics;

    // A copy whose details sections keep only entries without a deprecation, empty
    // sections dropped; everything else (nested levels too) unchanged.
    DocumentationDetails removingDeprecatedDetails() const;
    friend bool operator==(const DocumentationDetails&, const DocumentationDetails&);
};

struct DocumentationDetailsSection {
    std::string title;
    std::vector<DocumentationDetails> details;
    friend bool operator==(const DocumentationDetailsSection&, const DocumentationDetailsSection&) = default;
};

class DocumentationPageParserError : public std::runtime_error {
public:
    enum class Kind { pageEntryNotFound, decodingError, failedCreatingFileURL, failedReadingFileContents };
    DocumentationPageParserError(Kind kind, std::string detail, std::int64_t pageEntryId = 0, std::int64_t pageId = 0);
    Kind kind() const { return kind_; }
    // For pageEntryNotFound: what was asked for.
    std::int64_t pageEntryId() const { return pageEntryId_; }
    std::int64_t pageId() const { return pageId_; }

private:
    Kind kind_;
    std::int64_t pageEntryId_, pageId_;
};

// The entries of a page text; throws DocumentationPageParserError(decodingError).
std::vector<DocumentationDetails> decodeDocumentationPage(const std::string& text);
// The entry with `id`: direct entries first, then each gathered section to its full
// depth, in order.
const DocumentationDetails* findDocumentationDetails(const std::vector<DocumentationDetails>& details, std::int64_t id);

class DocumentationPageParser {
public:
    using Result = std::variant<DocumentationDetails, DocumentationPageParserError>;
    explicit DocumentationPageParser(std::filesystem::path directory = documentationDirectory());

    // Reads, decodes and searches on the parser's queue; `completion` runs once there.
    void parse(std::int64_t pageId, std::int64_t pageEntryId, std::function<void(Result)> completion);
    static Result load(const std::filesystem::path& directory, std::int64_t pageId, std::int64_t pageEntryId);

private:
    std::filesystem::path directory_;
    std::shared_ptr<platform::OperationQueue> operationQueue_;
};

}  // namespace velmora
