// velmora-documentation-gen [--sources DOCS] FOLDER: writes the offline documentation: FOLDER/index.json
// (one root entry per class and per global, one entry per constructor, method and property,
// and the Getting Started page) and one page per root entry, FOLDER/<pageId>.json, whose
// first entry is the class or global with its members nested in sections.
//
// What a member takes and gives comes from the classes' own declarations; what it means
// comes from the prose in DOCS (by default the source tree's docs/: getting-started.md, globals.md, classes/*.md,
// see DocumentationSources.h). A malformed prose file, or a declaration whose parameter
// names do not resolve, fails the run with the file and line or the member.

#include "Velmora/documentation/model/DocumentationInitialDisplay.h"
#include "tools/BridgeDeclarationRecords.h"
#include "tools/DocumentationSources.h"
#include "tools/ToolArguments.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <vector>

using namespace velmora;
using namespace velmora::tools;
using nlohmann::json;

namespace {

using Kind = DocumentedMember::Kind;

// A declared type as a script author reads it.
std::string typeText(const BridgeClassRecords& classes, std::string_view type) {
    // The spelling of a declared type is decoded by its first character, recursing into what it
    // wraps. "?[?number]" gives "(number | null)[] | null".
    if (type.empty() || type == "any") return "any";
    if (type == "bool") return "boolean";
    if (type == "function") return "Function";
    if (type == "string" || type == "number" || type == "void" || type == "Date") return std::string(type);
    // The rest of the text is the wrapped type, so "?" covers all that follows it: "?[string]" is
    // a nullable array, "[?string]" an array of nullable strings.
    if (type.front() == '?') return typeText(classes, type.substr(1)) + " | null";
    if (type.front() == '[') {
        // Cuts one character from each end: "[string]" has 8 characters, and substr(1, 6) leaves
        // "string". The closing bracket is taken for granted, not checked.
        std::string inner = typeText(classes, type.substr(1, type.size() - 2));
        // A space in the element's text stands for a compound type. Without the parentheses
        // "string | null[]" would read as a string or an array of nulls.
        return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
    }
    if (type.front() == '{') return "{[key: string]: " + typeText(classes, type.substr(1, type.size() - 2)) + "}";
    // "Promise<" is 8 characters and the closing ">" one more, hence 8 and size - 9:
    // "Promise<?string>" has 16 characters, the 7 from offset 8 are "?string", and the result is
    // "Promise<string | null>".
    if (type.starts_with("Promise<")) return "Promise<" + typeText(classes, type.substr(8, type.size() - 9)) + ">";
    if (type.front() == '@') {
        // A reference names the C++ class; the reader is shown its script name, or "any" when the
        // lookup yields an empty one.
        std::string jsName = bridgeJSName(classes, type.substr(1));
        return jsName.empty() ? "any" : jsName;
    }
    // A spelling that none of the cases above knows is shown as "any" rather than failing the run.
    return "any";
}

// The paragraphs are joined with nothing between them; escaping and markup are left to
// documentationParagraphHTML, so the result must not be escaped again.
std::string descriptionHTML(const std::vector<std::string>& paragraphs) {
    std::string html;
    for (const auto& paragraph : paragraphs) html += documentationParagraphHTML(paragraph);
    return html;
}

// Leaves the key out when the text is empty. indexEntry relies on this: it copies "summary" when
// the key is there.
void putText(json& object, const char* key, const std::string& text) {
    if (!text.empty()) object[key] = text;
}

// Writes the pages one by one and gathers their index entries as it goes, so index.json can be
// written at the end. It keeps references to the records and the prose, which must outlive it. One
// object serves one run: run moves the gathered entries out and the page count is not reset.
class Generator {
public:
    Generator(const BridgeClassRecords& classes, const DocumentationSources& sources) : classes_(classes), sources_(sources) {}

    // Page ids follow the order of the work: classes as the records iterate, then globals, then
    // the guide. A class added early therefore shifts the ids, and the file names, of the pages
    // after it.
    void run(const std::filesystem::path& folder) {
        for (const auto& [cppName, record] : classes_) {
            // Classes whose script name starts with "_" are the runtime's own plumbing.
            if (record.jsName.empty() || record.jsName.starts_with("_")) continue;
            // classNamed answers null for a class without prose; its page is then written from the
            // declarations alone.
            writeClassPage(folder, record, sources_.classNamed(record.jsName));
        }
        if (sources_.globals) writeGlobalPages(folder, *sources_.globals);
        if (sources_.gettingStarted) writeGettingStarted(folder, *sources_.gettingStarted);
        // Classes first: a link naming a class finds it before a member of the same name.
        json index = roots_;
        for (auto& member : members_) index.push_back(std::move(member));
        // The index goes last, after the pages its entries point to. If a page fails to be
        // written, the exception leaves the folder without a new index.json.
        if (auto error = writeOutputFile(folder / "index.json", index.dump(1) + "\n")) throw std::runtime_error(*error);
    }

private:
    // What a page entry and its index entry need of one declared member. membersOf fills it by
    // position, and the first seven fields are all strings, so a changed order here would still
    // compile and put texts under the wrong keys.
    struct Member {
        std::string section, subtitle, shortName, longName, declaration, fragment, indexTitle;
        // Points into the class record and owns nothing; it holds as long as the records that the
        // generator refers to.
        const BridgeMemberDeclaration* declaration_;
        Kind kind;
        // The key to the prose, together with kind: the bare member name, or "constructor", as
        // DocumentedMember::name has it.
        std::string name;
    };

    // Turns the text alternative of bridgeParameters, which says what is wrong, into an exception
    // that names the member; main prints it and ends with status 1. The title serves that message
    // and nothing else.
    std::vector<BridgeParameter> parametersOf(const std::string& title, const BridgeMemberDeclaration& member) const {
        auto resolved = bridgeParameters(member);
        if (auto* problem = std::get_if<std::string>(&resolved))
            throw std::runtime_error("the declaration of " + title + " " + *problem);
        return std::get<std::vector<BridgeParameter>>(resolved);
    }

    // The parameters as they stand between the parentheses of a declaration: a number "hour" and
    // an optional bool "repeats" give "hour: number, repeats?: boolean".
    std::string parameterList(const std::string& title, const BridgeMemberDeclaration& member) const {
        std::string text;
        for (const auto& p : parametersOf(title, member)) {
            if (!text.empty()) text += ", ";
            text += p.name + (p.optional ? "?: " : ": ") + typeText(classes_, p.type);
        }
        return text;
    }

    // Lists the constructor, static methods, properties and methods in that order. Members of one
    // section must stay next to each other, because writeClassPage opens a new section whenever
    // the section name changes.
    std::vector<Member> membersOf(const BridgeClassRecord& record) const {
        const std::string& c = record.jsName;
        std::vector<Member> list;
        if (record.constructor) {
            std::string declaration = "new " + c + "(" + parameterList("new " + c + "()", *record.constructor) + ")";
            // For a class Notification the fragment is "new-Notification" and the index title "new
            // Notification". The full declaration serves as the long name too.
            list.push_back({"Constructor", "Constructor", "new " + c, declaration, declaration, "new-" + c, "new " + c,
                            &*record.constructor, Kind::constructor, "constructor"});
        }
        for (const auto& [name, member] : record.statics) {
            std::string signature = name + "(" + parameterList(c + "." + name + "()", member) + ")";
            // The fragment of a static method is "Class.name", that of an instance member "-name",
            // so a static and an instance member that share a name still get different fragments.
            list.push_back({"Static Methods", "Static method", c + "." + name, c + "." + signature,
                            "static " + signature + ": " + typeText(classes_, member.result), c + "." + name, c + "." + name,
                            &member, Kind::staticMethod, name});
        }
        // The instance map holds properties and methods together. It is walked twice, properties
        // first, to keep the two sections whole.
        for (const auto& [name, member] : record.instance) {
            if (member.kind != BridgeMemberDeclaration::Kind::property) continue;
            std::string declaration = name + ": " + typeText(classes_, member.result);
            // Parameter names of a handler property are not resolved here, as they are for
            // methods; infoSections does that, and a bad one fails the run there.
            list.push_back({"Properties", "Property", name, name, declaration, "-" + name, c + "." + name, &member,
                            Kind::property, name});
        }
        for (const auto& [name, member] : record.instance) {
            if (member.kind == BridgeMemberDeclaration::Kind::property) continue;
            std::string signature = name + "(" + parameterList(c + ".prototype." + name + "()", member) + ")";
            list.push_back({"Methods", "Method", name, signature, signature + ": " + typeText(classes_, member.result), "-" + name,
                            c + "." + name, &member, Kind::method, name});
        }
        return list;
    }

    // Parameters, return value and errors, from the declaration and its prose.
    json infoSections(const Member& member, const DocumentedMember* prose) const {
        // Sections come in a fixed order, parameters, value, errors, and one with nothing to say
        // is left out instead of being written empty.
        json sections = json::array();
        const auto& declaration = *member.declaration_;
        // A handler property names the parameters its function is called with.
        if (declaration.kind != BridgeMemberDeclaration::Kind::property || !declaration.parameterNames.empty()) {
            json infos = json::array();
            for (const auto& p : parametersOf(member.indexTitle, declaration)) {
                // Type, optionality and default share one line: an optional bool reads "boolean,
                // optional", followed by ". " and the default's text if it has one.
                std::string subtitle = typeText(classes_, p.type) + (p.optional ? ", optional" : "");
                if (p.defaultValue) subtitle += ". " + defaultText(*p.defaultValue);
                json info = {{"title", p.name}, {"subtitle", subtitle}};
                if (prose)
                    for (const auto& documented : prose->parameters)
                        if (documented.name == p.name) putText(info, "description", documented.text);
                // Prose is matched by name, not position. A parameter the prose does not mention
                // is still listed, with its type but no description.
                infos.push_back(info);
            }
            if (!infos.empty()) sections.push_back({{"title", "Parameters"}, {"infos", infos}});
        }
        // A constructor gets no return value, and neither does a "void" result. An empty result is
        // not "void": typeText shows it as "any" and the section is written.
        if (declaration.kind != BridgeMemberDeclaration::Kind::constructor && declaration.result != "void") {
            json info = {{"title", typeText(classes_, declaration.result)}};
            if (prose && prose->returns) info["description"] = *prose->returns;
            // json::array is spelled out so that the single object becomes a list of one; the
            // default below may add a second item.
            json infos = json::array({info});
            // A property's declared default, under its value's type.
            if (declaration.defaultValue) infos.push_back({{"title", defaultText(*declaration.defaultValue)}});
            sections.push_back({{"title", declaration.kind == BridgeMemberDeclaration::Kind::property ? "Value" : "Return Value"},
                                {"infos", infos}});
        }
        appendErrors(sections, prose);
        return sections;
    }

    // Shared by class members and globals. An error has a description and no title, since the
    // prose gives it as one text.
    static void appendErrors(json& sections, const DocumentedMember* prose) {
        if (!prose || prose->throws.empty()) return;
        json infos = json::array();
        for (const auto& text : prose->throws) infos.push_back({{"description", text}});
        sections.push_back({{"title", "Errors"}, {"infos", infos}});
    }

    // Must run before indexEntry is given the same details, because the index copies its summary
    // and deprecation from them.
    static void putProse(json& details, const DocumentedMember* prose) {
        if (!prose) return;
        putText(details, "summary", prose->summary);
        putText(details, "description", descriptionHTML(prose->description));
        // The version decides whether a member counts as deprecated; without a message the key is
        // still written, with an empty text.
        if (prose->deprecatedVersion)
            details["deprecation"] = {{"version", *prose->deprecatedVersion}, {"message", prose->deprecationMessage.value_or("")}};
    }

    static std::string pageDescription(const DocumentedPage& page) {
        std::string html = descriptionHTML(page.description);
        // The example is stored without its fence. It is fenced again here because the paragraph
        // converter makes <pre> of a paragraph that starts with ```.
        if (page.example) html += "<p><b>Example</b></p>" + documentationParagraphHTML("```\n" + *page.example + "```");
        return html;
    }

    // One line of the index: pageId names the page file and entryId the entry's "id" within it, so
    // both must be the values written to the page.
    json indexEntry(std::int64_t pageId, std::int64_t entryId, const std::string& title, const std::string& subtitle,
                    const std::string& copy, const json& details) const {
        json entry = {{"pageId", pageId}, {"pageEntryId", entryId}, {"title", title}, {"subtitle", subtitle}, {"copyDecleration", copy}};
        // The test is needed: details is const, and reading a missing key of a const json object
        // with [] is undefined.
        if (details.contains("summary")) entry["summary"] = details["summary"];
        if (details.contains("deprecation")) entry["deprecation"] = details["deprecation"];
        return entry;
    }

    void writePage(const std::filesystem::path& folder, std::int64_t pageId, const json& root) const {
        json page = {{"pageId", pageId}, {"details", json::array({root})}};
        // The name is the id in decimal digits plus ".json", the form isGeneratedPage recognises.
        // Change one without the other and the next run would leave old pages behind.
        const auto file = folder / (std::to_string(pageId) + ".json");
        if (auto error = writeOutputFile(file, page.dump(1) + "\n")) throw std::runtime_error(*error);
    }

    // Builds the member entries first, since the root entry takes the finished sections, and adds
    // one index entry per member along the way. prose may be null.
    void writeClassPage(const std::filesystem::path& folder, const BridgeClassRecord& record, const DocumentedPage* prose) {
        // The count is raised before use, so the first page is 1.json.
        const std::int64_t pageId = ++pageCount_;
        const std::string& c = record.jsName;
        const std::string classDeclaration = "class " + c;
        json sections = json::array();
        // Id 1 is the class itself; its members count on from 2 across all sections.
        std::int64_t nextId = 2;
        for (const auto& member : membersOf(record)) {
            // Compares with the last section alone, which is enough because membersOf delivers
            // each section's members in one run.
            if (sections.empty() || sections.back()["title"] != member.section)
                sections.push_back({{"title", member.section}, {"details", json::array()}});
            const DocumentedMember* memberProse = prose ? prose->member(member.kind, member.name) : nullptr;
            json details = {{"id", nextId},
                            {"headline", c},
                            {"shortName", member.shortName},
                            {"longName", member.longName},
                            {"subtitle", member.subtitle},
                            {"decleration", member.declaration},
                            {"copyDecleration", member.declaration},
                            {"infoSections", infoSections(member, memberProse)},
                            {"url", documentationURL(c, member.fragment)}};
            putProse(details, memberProse);
            // Methods are left unmarked; the read-only mark is for properties whose declaration is
            // not writable.
            if (member.declaration_->kind == BridgeMemberDeclaration::Kind::property && !member.declaration_->writable)
                details["characteristics"] = json::array({"readOnly"});
            sections.back()["details"].push_back(details);
            // Takes the entry after putProse has filled it, with the id it has on the page; nextId
            // may be raised only afterwards.
            members_.push_back(indexEntry(pageId, nextId, member.indexTitle, member.subtitle, member.declaration, details));
            ++nextId;
        }
        json root = {{"id", 1},
                     {"headline", "Class"},
                     {"shortName", c},
                     {"longName", c},
                     {"decleration", classDeclaration},
                     {"copyDecleration", classDeclaration},
                     {"detailsSections", sections},
                     {"url", documentationURL(c)}};
        if (prose) {
            putText(root, "summary", prose->summary);
            putText(root, "description", pageDescription(*prose));
        }
        writePage(folder, pageId, root);
        json entry = indexEntry(pageId, 1, c, "Class", classDeclaration, root);
        // Marks the entry as a page's root. Member entries and the guide go without this key.
        entry["isRootEntry"] = true;
        roots_.push_back(entry);
    }

    // One page per global function or object; an object's properties and functions
    // ("config.runsInApp") are its members.
    void writeGlobalPages(const std::filesystem::path& folder, const DocumentedPage& globals) {
        for (const auto& global : globals.members) {
            // A dotted name is a member, not a page: "config.runsInApp" is picked up below, while
            // the page for "config" is built.
            if (global.name.find('.') != std::string::npos) continue;
            const std::int64_t pageId = ++pageCount_;
            const bool isFunction = global.kind == Kind::function;
            const std::string declaration = isFunction ? functionDeclaration(global) : "const " + global.name;
            json sections = json::array();
            std::int64_t nextId = 2;
            for (const auto& member : globals.members) {
                // The dot belongs to the prefix, so "config" does not claim a member of
                // "configuration".
                if (!member.name.starts_with(global.name + ".")) continue;
                // Skips the object's name and the dot: "config" has 6 characters, so
                // "config.runsInApp" from offset 7 is "runsInApp".
                const std::string shortName = member.name.substr(global.name.size() + 1);
                const bool memberIsFunction = member.kind == Kind::function;
                const std::string section = memberIsFunction ? "Functions" : "Properties";
                // Members come in the order of the prose file, and a section lasts as long as
                // members of the same kind follow one another.
                if (sections.empty() || sections.back()["title"] != section)
                    sections.push_back({{"title", section}, {"details", json::array()}});
                const std::string memberDeclaration = memberIsFunction ? functionDeclaration(member) : member.name;
                json details = {{"id", nextId},
                                {"headline", global.name},
                                {"shortName", shortName},
                                {"longName", member.name},
                                {"subtitle", memberIsFunction ? "Function" : "Property"},
                                {"decleration", memberDeclaration},
                                {"copyDecleration", memberDeclaration},
                                {"infoSections", globalInfoSections(member)},
                                {"url", documentationURL(global.name, "-" + shortName)}};
                putProse(details, &member);
                sections.back()["details"].push_back(details);
                members_.push_back(indexEntry(pageId, nextId, member.name, details["subtitle"], memberDeclaration, details));
                ++nextId;
            }
            const std::string subtitle = isFunction ? "Global function" : "Global object";
            json root = {{"id", 1},
                         {"headline", subtitle},
                         {"shortName", global.name},
                         {"longName", global.name},
                         {"subtitle", subtitle},
                         {"decleration", declaration},
                         {"copyDecleration", declaration},
                         {"infoSections", globalInfoSections(global)},
                         {"detailsSections", sections},
                         {"url", documentationURL(global.name)}};
            putProse(root, &global);
            writePage(folder, pageId, root);
            json entry = indexEntry(pageId, 1, global.name, subtitle, declaration, root);
            entry["isRootEntry"] = true;
            roots_.push_back(entry);
        }
    }

    // Globals have no declaration record, so the text is built from the parameter names in the
    // prose heading, without types: names a and b give "name(a, b)".
    static std::string functionDeclaration(const DocumentedMember& function) {
        std::string text = function.name + "(";
        for (size_t i = 0; i < function.declaredParameters.size(); ++i) text += (i ? ", " : "") + function.declaredParameters[i];
        return text + ")";
    }

    // The counterpart of infoSections for globals: it works from the prose alone, so parameters
    // carry a description but no type or default.
    static json globalInfoSections(const DocumentedMember& member) {
        json sections = json::array();
        json infos = json::array();
        for (const auto& p : member.parameters) infos.push_back({{"title", p.name}, {"description", p.text}});
        if (!infos.empty()) sections.push_back({{"title", "Parameters"}, {"infos", infos}});
        // The same "returns" text describes a function's result or, for a property or object, its
        // value.
        if (member.returns)
            sections.push_back({{"title", member.kind == Kind::function ? "Return Value" : "Value"},
                                {"infos", json::array({{{"description", *member.returns}}})}});
        appendErrors(sections, &member);
        return sections;
    }

    // Searchable and opened from the top of the index, not listed among the classes.
    void writeGettingStarted(const std::filesystem::path& folder, const DocumentedPage& page) {
        const std::int64_t pageId = ++pageCount_;
        std::string html = descriptionHTML(page.description);
        if (page.example) html += "<p><b>Example</b></p>" + documentationParagraphHTML("```\n" + *page.example + "```");
        // The summary is set directly, not through putText, so the key is there even when the text
        // is empty.
        json root = {{"id", 1}, {"headline", "Guide"}, {"shortName", page.title}, {"longName", page.title},
                     {"summary", page.summary}, {"description", html}, {"url", documentationURL(page.title)}};
        writePage(folder, pageId, root);
        json entry = indexEntry(pageId, 1, page.title, "Guide", "", root);
        // A guide has nothing to copy as a declaration, so the empty text passed above is taken
        // out again.
        entry.erase("copyDecleration");
        entry["tags"] = json::array({"guide", "introduction", "first script", "tutorial"});
        // Goes among the members, without isRootEntry. As run writes the guide last, this is the
        // last entry of the index.
        members_.push_back(entry);
    }

    // Both belong to the caller; in main they are locals that outlive the generator.
    const BridgeClassRecords& classes_;
    const DocumentationSources& sources_;
    // One count for classes, globals and the guide, so no two pages of a run share an id or a file
    // name.
    std::int64_t pageCount_ = 0;
    // Kept apart until run joins them. Both start as arrays, so the index is an array even with
    // nothing in it.
    json roots_ = json::array(), members_ = json::array();
};

// The pages an earlier run wrote: "index.json" and "<page id>.json". Only they are
// removed before a run, so that pages of classes that are gone do not linger; anything
// else in the folder is not ours to delete, whatever folder the tool is pointed at.
bool isGeneratedPage(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // Tells by name and file type, not content: "12.json" and "index.json" match, "notes.json" and
    // a folder named "3.json" do not.
    if (!entry.is_regular_file() || !name.ends_with(".json")) return false;
    const std::string stem = name.substr(0, name.size() - 5);
    // all_of is true for an empty range, so without the emptiness test a file named just ".json"
    // would count as a page.
    return stem == "index" || (!stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

void removeEarlierPages(const std::filesystem::path& folder) {
    // A folder that does not exist yet has nothing to remove; main creates it afterwards.
    if (!std::filesystem::exists(folder)) return;
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
    // The names are gathered before the first removal, because whether a directory iterator
    // notices entries deleted during the walk is unspecified.
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (isGeneratedPage(entry)) pages.push_back(entry.path());
    for (const auto& page : pages) std::filesystem::remove(page);
}

}  // namespace

// Ends with 0 when the documentation was written or help was asked for, 1 when loading, recording
// or writing failed, and 2 on bad usage.
int main(int argc, char** argv) {
    // The prose comes from the source tree's docs/ unless --sources names another folder.
    std::filesystem::path sourcesFolder = VELMORA_DOCUMENTATION_SOURCES;
    // Recognised only as the first of exactly three arguments. Anything else, such as "--sources
    // DOCS" without a folder, falls through to checkOutputArgument, which refuses it.
    if (argc == 4 && std::string_view(argv[1]) == "--sources") {
        // Read before the next line overwrites argv[2]. The program name moves there and the array
        // starts two later, so "gen --sources DOCS OUT" becomes "gen OUT" with argc 2, the shape
        // checkOutputArgument expects.
        sourcesFolder = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (auto status = checkOutputArgument(argc, argv, "usage: velmora-documentation-gen [--sources DOCS] FOLDER")) return *status;
    try {
        // The prose first: a malformed file fails before any script runs.
        const DocumentationSources sources = loadDocumentationSources(sourcesFolder);
        BridgeClassRecords classes;
        // The records are filled in place; a returned text is the reason it failed.
        if (auto error = recordBridgeDeclarations(classes)) {
            std::cerr << "velmora-documentation-gen: " << *error << std::endl;
            return 1;
        }
        const std::filesystem::path folder = argv[1];
        // Comes after the prose and the declarations have been loaded, so a failure in either
        // leaves the pages of the earlier run in place. A failure later, inside run, does not.
        removeEarlierPages(folder);
        // Also makes missing parent folders, and is content with a folder that already exists.
        std::filesystem::create_directories(folder);
        Generator(classes, sources).run(folder);
    } catch (const std::exception& error) {
        // Malformed prose, unresolved parameter names and failed writes all arrive here as
        // exceptions and end the run with their message.
        std::cerr << "velmora-documentation-gen: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
