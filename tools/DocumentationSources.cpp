/*
 * Turns a folder of Markdown pages into DocumentedPage structures, renders their paragraphs as
 * HTML and compares the class pages with what the bridges declare. loadDocumentationSources gives
 * each page a fresh Parser, which reads the file into lines and then walks them with one index
 * that its reading methods advance. Bad syntax throws at the first fault, with file and line,
 * while documentationCoverageProblems gathers mismatches into a list. A code paragraph keeps its
 * opening fence, and both the section checks and the renderer tell code from prose by it.
 */
#include "tools/DocumentationSources.h"

#include "Velmora/documentation/model/DocumentationProse.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace velmora::tools {

namespace {

// The result is a view into the argument and lasts only as long as the text behind it. The casts
// are needed because std::isspace is undefined for negative values, which a plain char can hold.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool isIdentifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; });
}

// Dotted identifiers: "console", "config.runsInApp".
bool isPath(std::string_view text) {
    // Checks one part per turn: "config.runsInApp" tests "config", then "runsInApp". An empty part
    // fails, which rules out "a..b", ".a" and "a.".
    while (true) {
        auto dot = text.find('.');
        if (!isIdentifier(text.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

// Reads one page. parse() fills lines_ first and nothing changes it afterwards, so string_views
// into it stay valid while the sections are read. parse() moves page_ out at its end, so a Parser
// serves a single call.
class Parser {
public:
    explicit Parser(std::filesystem::path file) : file_(std::move(file)) {}

    DocumentedPage parse() {
        std::ifstream in(file_, std::ios::binary);
        if (!in) fail(0, "cannot be read");
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
        }
        page_.file = file_;
        size_t i = 0;
        skipBlank(i);
        if (i >= lines_.size() || !lines_[i].starts_with("# ")) fail(int(i) + 1, "must start with \"# Title\"");
        page_.title = std::string(trimmed(std::string_view(lines_[i]).substr(2)));
        if (page_.title.empty()) fail(int(i) + 1, "has an empty title");
        ++i;
        auto paragraphs = readParagraphs(i);
        if (!paragraphs.empty()) {
            // The first paragraph is the summary, the others the description. A page without
            // paragraphs is accepted here; for a class page documentationCoverageProblems reports
            // the empty summary later.
            page_.summary = paragraphs.front().text;
            for (size_t p = 1; p < paragraphs.size(); ++p) page_.description.push_back(paragraphs[p].text);
        }
        while (i < lines_.size()) readSection(i);
        return std::move(page_);
    }

private:
    struct Paragraph {
        std::string text;
        int line;
    };

    [[noreturn]] void fail(int line, const std::string& what) const {
        throw std::runtime_error(file_.string() + ":" + std::to_string(line) + ": " + what);
    }

    void skipBlank(size_t& i) const {
        while (i < lines_.size() && trimmed(lines_[i]).empty()) ++i;
    }

    // Paragraphs up to the next "## " heading or bullet list; code blocks whole.
    std::vector<Paragraph> readParagraphs(size_t& i) const {
        // Returns with i at a section heading, a list item or the end of the file, so the caller
        // looks at lines_[i] to see what stopped the reading.
        std::vector<Paragraph> paragraphs;
        while (true) {
            skipBlank(i);
            if (i >= lines_.size() || lines_[i].starts_with("## ") || lines_[i].starts_with("- ")) return paragraphs;
            // The "# " title was consumed by parse() and "## " was handled just above, so what is
            // refused here is another heading level or a heading without its space.
            if (lines_[i].starts_with("#")) fail(int(i) + 1, "has a heading that is not \"## \"");
            Paragraph paragraph{"", int(i) + 1};
            if (lines_[i].starts_with("```")) {
                // The opening fence and the line breaks stay in the text, so code keeps its
                // layout; the closing line is reduced to its three backticks.
                paragraph.text = lines_[i++] + "\n";
                while (i < lines_.size() && !lines_[i].starts_with("```")) paragraph.text += lines_[i++] + "\n";
                if (i >= lines_.size()) fail(paragraph.line, "has a code block that is never closed");
                paragraph.text += "```";
                ++i;
            } else {
                while (i < lines_.size() && !trimmed(lines_[i]).empty() && !lines_[i].starts_with("## ") &&
                       !lines_[i].starts_with("- ") && !lines_[i].starts_with("```")) {
                    // The source lines of a paragraph are joined with single spaces. A section
                    // heading, a list item or a fence ends the paragraph even without a blank line
                    // before it.
                    if (!paragraph.text.empty()) paragraph.text += ' ';
                    paragraph.text += trimmed(lines_[i++]);
                }
            }
            paragraphs.push_back(std::move(paragraph));
        }
    }

    void readSection(size_t& i) {
        const int headingLine = int(i) + 1;
        // A bullet list in the page's introduction ends up here, since readParagraphs stops at
        // one.
        if (!lines_[i].starts_with("## ")) fail(headingLine, "was expected to start a \"## \" section");
        std::string_view heading = trimmed(std::string_view(lines_[i]).substr(3));
        ++i;
        if (heading == "Example") {
            if (page_.example) fail(headingLine, "has a second example");
            auto paragraphs = readParagraphs(i);
            if (paragraphs.size() != 1 || !paragraphs.front().text.starts_with("```"))
                fail(headingLine, "has an example that is not one code block");
            const std::string& block = paragraphs.front().text;
            const auto firstBreak = block.find('\n');
            const std::string_view marking = trimmed(std::string_view(block).substr(3, firstBreak - 3));
            if (marking != "js" && marking != "js app")
                fail(paragraphs.front().line, "has an example marked \"" + std::string(marking) +
                                                  "\"; expected \"```js\" or \"```js app\"");
            page_.exampleRunsInApp = marking == "js app";
            // The code lies between the first line break and the three characters of the closing
            // fence. For a block marked js that holds log(1), the text has 16 characters and
            // breaks at 5, so 16 - 3 - 6 = 7 characters are taken from position 6: the code and
            // its line break.
            page_.example = block.substr(firstBreak + 1, block.size() - 3 - (firstBreak + 1));
            page_.exampleLine = paragraphs.front().line + 1;
            if (i < lines_.size() && lines_[i].starts_with("- ")) fail(int(i) + 1, "has a list after the example");
            return;
        }
        DocumentedMember member = memberFromHeading(heading, headingLine);
        member.line = headingLine;
        auto paragraphs = readParagraphs(i);
        if (paragraphs.empty() || paragraphs.front().text.starts_with("```"))
            fail(headingLine, "\"" + std::string(heading) + "\" has no summary");
        member.summary = paragraphs.front().text;
        for (size_t p = 1; p < paragraphs.size(); ++p) member.description.push_back(paragraphs[p].text);
        // readParagraphs stopped at a list item, a heading or the end. Until the next section only
        // items and blank lines may follow, so prose after the list is refused.
        while (i < lines_.size() && !lines_[i].starts_with("## ")) {
            if (trimmed(lines_[i]).empty()) {
                ++i;
                continue;
            }
            if (!lines_[i].starts_with("- ")) fail(int(i) + 1, "has text after the list of \"" + std::string(heading) + "\"");
            readItem(member, i);
        }
        // Kind and name together identify a member, so a static and an instance method may share a
        // name.
        for (const auto& other : page_.members)
            if (other.kind == member.kind && other.name == member.name) fail(headingLine, "documents \"" + std::string(heading) + "\" twice");
        page_.members.push_back(std::move(member));
    }

    DocumentedMember memberFromHeading(std::string_view heading, int line) const {
        // The first word picks the kind and the rest is the name. A constructor takes no name, so
        // "constructor x" falls through to the lookup at the end, which does not know the word,
        // and fails.
        DocumentedMember member;
        auto space = heading.find(' ');
        std::string_view word = heading.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? std::string_view() : trimmed(heading.substr(space + 1));
        using Kind = DocumentedMember::Kind;
        if (word == "constructor" && rest.empty()) {
            member.kind = Kind::constructor;
            member.name = "constructor";
            return member;
        }
        if (word == "function") {
            auto open = rest.find('('), close = rest.rfind(')');
            if (open == std::string_view::npos || close != rest.size() - 1 || !isPath(rest.substr(0, open)))
                fail(line, "has a function heading that is not \"function name(parameters)\"");
            member.kind = Kind::function;
            member.name = std::string(rest.substr(0, open));
            std::string_view list = rest.substr(open + 1, close - open - 1);
            // For "(url, options?)" the first turn adds url and cuts the list after the comma; the
            // second adds options without its question mark and finds no further comma. An empty
            // entry between two commas is no identifier and fails.
            while (!trimmed(list).empty()) {
                auto comma = list.find(',');
                std::string_view one = trimmed(list.substr(0, comma));
                std::string_view bare = one.ends_with('?') ? one.substr(0, one.size() - 1) : one;
                if (!isIdentifier(bare)) fail(line, "names a parameter \"" + std::string(one) + "\", which is no identifier");
                member.declaredParameters.emplace_back(bare);
                if (comma == std::string_view::npos) break;
                list.remove_prefix(comma + 1);
            }
            return member;
        }
        const std::map<std::string_view, Kind> kinds = {
            {"property", Kind::property}, {"method", Kind::method}, {"static", Kind::staticMethod}, {"object", Kind::object}};
        auto kind = kinds.find(word);
        if (kind == kinds.end() || !isPath(rest))
            fail(line, "has a heading \"" + std::string(heading) +
                           "\"; expected \"constructor\", \"property NAME\", \"method NAME\", \"static NAME\", "
                           "\"function NAME(PARAMETERS)\" or \"object NAME\"");
        member.kind = kind->second;
        member.name = std::string(rest);
        return member;
    }

    void readItem(DocumentedMember& member, size_t& i) {
        const int line = int(i) + 1;
        std::string_view item = std::string_view(lines_[i]).substr(2);
        ++i;
        // The first colon splits the item, so later ones stay in the text. The key and its colon
        // have to be on the item's first line.
        auto colon = item.find(':');
        if (colon == std::string_view::npos) fail(line, "has a list item without \"key: text\"");
        std::string_view key = trimmed(item.substr(0, colon));
        std::string text(trimmed(item.substr(colon + 1)));
        // An item continues on indented lines.
        while (i < lines_.size() && lines_[i].starts_with("  ") && !trimmed(lines_[i]).empty())
            text += " " + std::string(trimmed(lines_[i++]));
        // Checked after the continuation lines were added, so the text may begin on the line below
        // the key.
        if (text.empty()) fail(line, "has an empty \"" + std::string(key) + "\" item");
        if (key == "returns") {
            if (member.returns) fail(line, "says what it returns twice");
            member.returns = text;
        } else if (key == "throws") {
            member.throws.push_back(text);
        } else if (key.starts_with("deprecated")) {
            // Ten is the length of "deprecated", so the key "deprecated 1.3" gives the version
            // "1.3".
            std::string_view version = trimmed(key.substr(10));
            if (version.empty()) fail(line, "has a deprecation without the version (\"- deprecated 1.3: message\")");
            member.deprecatedVersion = std::string(version);
            member.deprecationMessage = text;
        } else if (isIdentifier(key)) {
            for (const auto& p : member.parameters)
                if (p.name == key) fail(line, "documents the parameter \"" + std::string(key) + "\" twice");
            member.parameters.push_back({std::string(key), text, line});
        } else {
            fail(line, "has a list item \"" + std::string(key) + "\"; expected a parameter, returns, throws or deprecated");
        }
    }

    std::filesystem::path file_;
    std::vector<std::string> lines_;
    DocumentedPage page_;
};

std::string memberTitle(const DocumentedMember& member) {
    switch (member.kind) {
    case DocumentedMember::Kind::constructor: return "constructor";
    case DocumentedMember::Kind::property: return "property " + member.name;
    case DocumentedMember::Kind::method: return "method " + member.name;
    case DocumentedMember::Kind::staticMethod: return "static " + member.name;
    case DocumentedMember::Kind::function: return "function " + member.name;
    case DocumentedMember::Kind::object: return "object " + member.name;
    }
    return member.name;
}

}  // namespace

// The pointer leads into members and lasts only until that vector changes; it is null when no
// member has both the kind and the name.
const DocumentedMember* DocumentedPage::member(DocumentedMember::Kind kind, std::string_view name) const {
    for (const auto& m : members)
        if (m.kind == kind && m.name == name) return &m;
    return nullptr;
}

DocumentedPage parseDocumentationSource(const std::filesystem::path& file) { return Parser(file).parse(); }

const DocumentedPage* DocumentationSources::classNamed(std::string_view jsName) const {
    for (const auto& page : classes)
        if (page.title == jsName) return &page;
    return nullptr;
}

DocumentationSources loadDocumentationSources(const std::filesystem::path& folder) {
    DocumentationSources sources;
    if (std::filesystem::exists(folder / "getting-started.md"))
        sources.gettingStarted = parseDocumentationSource(folder / "getting-started.md");
    if (std::filesystem::exists(folder / "globals.md")) sources.globals = parseDocumentationSource(folder / "globals.md");
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(folder / "classes"))
        for (const auto& entry : std::filesystem::directory_iterator(folder / "classes"))
            if (entry.path().extension() == ".md") files.push_back(entry.path());
    // Directory iteration has no guaranteed order. Sorting fixes the order of the pages and, with
    // several malformed ones, which is reported first.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto page = parseDocumentationSource(file);
        // File names within a folder are distinct, so tying the titles to them also keeps two
        // pages from documenting one class, and classNamed has at most one match here.
        if (page.title != file.stem().string())
            throw std::runtime_error(file.string() + ":1: documents \"" + page.title + "\" but is named after \"" +
                                     file.stem().string() + "\"");
        sources.classes.push_back(std::move(page));
    }
    return sources;
}

std::string documentationParagraphHTML(const std::string& paragraph) {
    if (paragraph.starts_with("```")) {
        const auto firstBreak = paragraph.find('\n');
        const auto end = paragraph.rfind("```");
        // The opening line, with its marking, is dropped and the code kept up to the last fence. A
        // text with no line break before that fence gives an empty block.
        std::string code = firstBreak == std::string::npos || end <= firstBreak ? std::string()
                                                                                  : paragraph.substr(firstBreak + 1, end - firstBreak - 1);
        while (!code.empty() && code.back() == '\n') code.pop_back();
        return "<pre>" + escapedHTML(code) + "</pre>";
    }
    return "<p>" + documentationInlineHTML(paragraph) + "</p>";
}

std::vector<std::string> documentationCoverageProblems(const BridgeClassRecords& records, const DocumentationSources& sources) {
    // Problems are collected instead of thrown, so that one call shows them together; an empty
    // result means the class pages and the declarations agree. The getting-started and globals
    // pages are not examined here.
    std::vector<std::string> problems;
    using Kind = DocumentedMember::Kind;
    auto where = [](const DocumentedPage& page, int line) { return page.file.string() + ":" + std::to_string(line) + ": "; };
    std::map<std::string, bool> declaredClasses;
    for (const auto& [cppName, record] : records) {
        // A class without a script name, or with one that starts with an underscore, needs no
        // page. It is not entered in declaredClasses either, so a page written for it is reported
        // at the end.
        if (record.jsName.empty() || record.jsName.starts_with("_")) continue;
        declaredClasses[record.jsName] = true;
        const std::string& c = record.jsName;
        const DocumentedPage* page = sources.classNamed(c);
        if (!page) {
            problems.push_back(c + " has no documentation file (docs/classes/" + c + ".md)");
            continue;
        }
        if (page->summary.empty()) problems.push_back(where(*page, 1) + c + " has no summary");
        if (!page->example) problems.push_back(where(*page, 1) + c + " has no example");
        // Each declared member with its documentation, and what is documented but not declared.
        struct Declared {
            Kind kind;
            std::string name, title;
            const BridgeMemberDeclaration* declaration;
        };
        // Constructor, statics and instance members are flattened into one list, under the kinds
        // the pages use. The declaration pointers lead into records, which outlives the list.
        std::vector<Declared> declared;
        if (record.constructor) declared.push_back({Kind::constructor, "constructor", "new " + c + "()", &*record.constructor});
        for (const auto& [name, member] : record.statics) declared.push_back({Kind::staticMethod, name, c + "." + name + "()", &member});
        for (const auto& [name, member] : record.instance) {
            const bool property = member.kind == BridgeMemberDeclaration::Kind::property;
            declared.push_back({property ? Kind::property : Kind::method, name,
                                c + ".prototype." + name + (property ? "" : "()"), &member});
        }
        for (const auto& d : declared) {
            auto resolved = bridgeParameters(*d.declaration);
            if (auto* problem = std::get_if<std::string>(&resolved)) {
                problems.push_back("the declaration of " + d.title + " " + *problem);
                // The member is still in declared, so the reverse check below does not report its
                // section as undeclared on top of this.
                continue;
            }
            const DocumentedMember* documented = page->member(d.kind, d.name);
            if (!documented) {
                problems.push_back(where(*page, 1) + d.title + " has no summary");
                continue;
            }
            const auto& parameters = std::get<std::vector<BridgeParameter>>(resolved);
            std::string declaredNames, documentedNames;
            for (const auto& p : parameters) declaredNames += (declaredNames.empty() ? "" : ", ") + p.name;
            for (const auto& p : documented->parameters) documentedNames += (documentedNames.empty() ? "" : ", ") + p.name;
            // Comparing the joined names checks order as well as presence: (a, b) against (b, a)
            // is a mismatch, and so is a missing name.
            if (declaredNames != documentedNames)
                problems.push_back(where(*page, documented->line) + d.title + " documents the parameters (" + documentedNames +
                                   ") but declares (" + declaredNames + ")");
        }
        // The reverse direction. A property x documented as "method x" shows up twice: above as a
        // property without a summary, here as a method the class does not declare.
        for (const auto& m : page->members) {
            const bool exists = std::any_of(declared.begin(), declared.end(),
                                            [&](const Declared& d) { return d.kind == m.kind && d.name == m.name; });
            if (!exists) problems.push_back(where(*page, m.line) + "documents \"" + memberTitle(m) + "\", which " + c + " does not declare");
        }
    }
    for (const auto& page : sources.classes)
        if (!declaredClasses.count(page.title))
            problems.push_back(where(page, 1) + "documents the class " + page.title + ", which no bridge declares");
    return problems;
}

}  // namespace velmora::tools
