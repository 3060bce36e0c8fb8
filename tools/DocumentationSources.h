#pragma once
// The prose of the documentation, kept beside the code: one file per class in
// docs/classes/<Class>.md and the globals in docs/globals.md. The declarations give a
// member's name, parameters and types; these files give what a reader learns from.
//
// A file reads:
//
//   # Notification
//
//   Summary of the class: the first paragraph, one line.
//
//   Description: any further paragraphs, `code` and **bold** allowed.
//
//   ## Example
//
//   ```js
//   let n = new Notification()
//   ```
//
//   An example that presents something (an alert, a table, a picker) is marked
//   "```js app": it runs in the app, where a test answers what it shows; the others run
//   headless.
//
//   ## method setDailyTrigger
//
//   Summary of the member: the first paragraph, one line.
//
//   Description paragraphs (optional).
//
//   - hour: what the parameter means (one line per declared parameter, in order)
//   - returns: what it returns or resolves with
//   - throws: an error it throws or rejects with
//   - deprecated 1.3: what to use instead
//
// Member headings: "## constructor", "## property NAME", "## method NAME" and
// "## static NAME" in class files; "## function NAME(PARAMETERS)", "## object NAME" and
// "## property OBJECT.NAME" in the globals file. A page of its own, "# Getting Started",
// has no members. Parsing stops at the first malformed line, naming the file and line.

#include "tools/BridgeDeclarationRecords.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora::tools {

struct DocumentedParameter {
    std::string name, text;
    int line = 0;
};

struct DocumentedMember {
    enum class Kind { constructor, property, method, staticMethod, function, object };
    Kind kind = Kind::method;
    // For a constructor, "constructor"; for a global, as written ("console", "config.runsInApp").
    std::string name;
    int line = 0;
    std::string summary;
    // Paragraphs in the file's notation; a paragraph that starts with ``` is code.
    std::vector<std::string> description;
    std::vector<DocumentedParameter> parameters;
    std::optional<std::string> returns;
    std::vector<std::string> throws;
    std::optional<std::string> deprecatedVersion, deprecationMessage;
    // Globals' functions only: the parameters named in the heading.
    std::vector<std::string> declaredParameters;
};

struct DocumentedPage {
    std::filesystem::path file;
    std::string title;
    std::string summary;
    std::vector<std::string> description;
    std::optional<std::string> example;
    int exampleLine = 0;
    // Marked "```js app": the example presents something and runs in the app.
    bool exampleRunsInApp = false;
    std::vector<DocumentedMember> members;

    const DocumentedMember* member(DocumentedMember::Kind kind, std::string_view name) const;
};

// Parses one file; throws std::runtime_error "FILE:LINE: what is wrong".
DocumentedPage parseDocumentationSource(const std::filesystem::path& file);

// The prose of the documentation folder: "docs/getting-started.md", "docs/globals.md"
// and every "docs/classes/*.md", parsed.
struct DocumentationSources {
    std::optional<DocumentedPage> gettingStarted, globals;
    std::vector<DocumentedPage> classes;

    const DocumentedPage* classNamed(std::string_view jsName) const;
};
DocumentationSources loadDocumentationSources(const std::filesystem::path& folder);

// A paragraph of the files' notation as HTML for a page's description: `code`,
// **bold**, *italics*; a ``` block becomes <pre>. Text is escaped.
std::string documentationParagraphHTML(const std::string& paragraph);

// What is wrong with the documentation of the declared classes, one line each: a class
// or member without a summary or without a file, a class without an example, a
// documented member that is not declared, a documented parameter that is not the
// declaration's (by name and order), a declaration whose parameter names do not resolve.
std::vector<std::string> documentationCoverageProblems(const BridgeClassRecords& records, const DocumentationSources& sources);

}  // namespace velmora::tools
