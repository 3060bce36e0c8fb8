// velmora-documentation-gen FOLDER: writes the offline documentation of every bridge
// class, generated from the classes' own declarations: FOLDER/index.json (one root
// entry per class, one entry per constructor, method and property) and one page per
// class, FOLDER/<pageId>.json, whose first entry is the class with its members nested
// in sections. The declarations carry names and types only, so the pages say what a
// member takes and gives and add no prose of their own.

#include "Velmora/documentation/model/DocumentationInitialDisplay.h"
#include "tools/BridgeDeclarationRecords.h"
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

class Generator {
public:
    explicit Generator(const BridgeClassRecords& classes) : classes_(classes) {}

    // A declared type as a script author reads it.
    std::string typeText(std::string_view type) const {
        if (type.empty() || type == "any") return "any";
        if (type == "bool") return "boolean";
        if (type == "string" || type == "number" || type == "void" || type == "Date") return std::string(type);
        if (type.front() == '?') return typeText(type.substr(1)) + " | null";
        if (type.front() == '[') {
            std::string inner = typeText(type.substr(1, type.size() - 2));
            return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
        }
        if (type.front() == '{') return "{[key: string]: " + typeText(type.substr(1, type.size() - 2)) + "}";
        if (type.starts_with("Promise<")) return "Promise<" + typeText(type.substr(8, type.size() - 9)) + ">";
        if (type.front() == '@') {
            std::string jsName = bridgeJSName(classes_, type.substr(1));
            return jsName.empty() ? "any" : jsName;
        }
        return "any";
    }

    std::string parameterList(const BridgeMemberDeclaration& member) const {
        const auto names = bridgeParameterNames(classes_, member);
        std::string text;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) text += ", ";
            const std::string& type = member.parameters[i];
            const bool optional = !type.empty() && type.front() == '?';
            text += names[i] + (optional ? "?: " + typeText(type.substr(1)) : ": " + typeText(type));
        }
        return text;
    }

    void run(const std::filesystem::path& folder) {
        std::int64_t pageId = 0;
        json roots = json::array(), members = json::array();
        for (const auto& [cppName, record] : classes_) {
            // Classes whose script name starts with "_" are the runtime's own plumbing.
            if (record.jsName.empty() || record.jsName.starts_with("_")) continue;
            ++pageId;
            writePage(folder, pageId, record, roots, members);
        }
        // Classes first: a link naming a class finds it before a member of the same name.
        json index = roots;
        for (auto& member : members) index.push_back(std::move(member));
        if (auto error = writeOutputFile(folder / "index.json", index.dump(1) + "\n")) throw std::runtime_error(*error);
    }

private:
    struct Member {
        std::string section, subtitle, shortName, longName, decleration, fragment, indexTitle;
        const BridgeMemberDeclaration* declaration;
    };

    std::vector<Member> membersOf(const BridgeClassRecord& record) const {
        const std::string& c = record.jsName;
        std::vector<Member> list;
        if (record.constructor) {
            std::string declaration = "new " + c + "(" + parameterList(*record.constructor) + ")";
            list.push_back({"Constructor", "Constructor", "new " + c, declaration, declaration, "new-" + c, "new " + c,
                            &*record.constructor});
        }
        for (const auto& [name, member] : record.statics) {
            std::string signature = name + "(" + parameterList(member) + ")";
            list.push_back({"Static Methods", "Static method", c + "." + name, c + "." + signature,
                            "static " + signature + ": " + typeText(member.result), c + "." + name, c + "." + name, &member});
        }
        for (const auto& [name, member] : record.instance) {
            if (member.kind != BridgeMemberDeclaration::Kind::property) continue;
            std::string declaration = name + ": " + typeText(member.result);
            list.push_back({"Properties", "Property", name, name, declaration, "-" + name, c + "." + name, &member});
        }
        for (const auto& [name, member] : record.instance) {
            if (member.kind == BridgeMemberDeclaration::Kind::property) continue;
            std::string signature = name + "(" + parameterList(member) + ")";
            list.push_back({"Methods", "Method", name, signature, signature + ": " + typeText(member.result), "-" + name,
                            c + "." + name, &member});
        }
        return list;
    }

    json infoSections(const BridgeMemberDeclaration& member) const {
        json sections = json::array();
        if (member.kind == BridgeMemberDeclaration::Kind::property) return sections;
        const auto names = bridgeParameterNames(classes_, member);
        if (!names.empty()) {
            json infos = json::array();
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string& type = member.parameters[i];
                const bool optional = !type.empty() && type.front() == '?';
                json info = {{"title", names[i]}, {"subtitle", typeText(optional ? type.substr(1) : type)}};
                if (optional) info["description"] = "Optional.";
                infos.push_back(info);
            }
            sections.push_back({{"title", "Parameters"}, {"infos", infos}});
        }
        if (member.kind != BridgeMemberDeclaration::Kind::constructor && member.result != "void")
            sections.push_back({{"title", "Return Value"}, {"infos", json::array({{{"title", typeText(member.result)}}})}});
        return sections;
    }

    void writePage(const std::filesystem::path& folder, std::int64_t pageId, const BridgeClassRecord& record, json& roots,
                   json& members) const {
        const std::string& c = record.jsName;
        const std::string classDeclaration = "class " + c;
        json sections = json::array();
        std::int64_t nextId = 2;
        for (const auto& member : membersOf(record)) {
            if (sections.empty() || sections.back()["title"] != member.section)
                sections.push_back({{"title", member.section}, {"details", json::array()}});
            json details = {{"id", nextId},
                            {"headline", c},
                            {"shortName", member.shortName},
                            {"longName", member.longName},
                            {"subtitle", member.subtitle},
                            {"decleration", member.decleration},
                            {"copyDecleration", member.decleration},
                            {"infoSections", infoSections(*member.declaration)},
                            {"url", documentationURL(c, member.fragment)}};
            if (member.declaration->kind == BridgeMemberDeclaration::Kind::property && !member.declaration->writable)
                details["characteristics"] = json::array({"readOnly"});
            sections.back()["details"].push_back(details);
            members.push_back({{"pageId", pageId},
                               {"pageEntryId", nextId},
                               {"title", member.indexTitle},
                               {"subtitle", member.subtitle},
                               {"copyDecleration", member.decleration}});
            ++nextId;
        }
        json page = {{"pageId", pageId},
                     {"details", json::array({{{"id", 1},
                                               {"headline", "Class"},
                                               {"shortName", c},
                                               {"longName", c},
                                               {"decleration", classDeclaration},
                                               {"copyDecleration", classDeclaration},
                                               {"detailsSections", sections},
                                               {"url", documentationURL(c)}}})}};
        roots.push_back({{"pageId", pageId},
                         {"pageEntryId", 1},
                         {"title", c},
                         {"subtitle", "Class"},
                         {"copyDecleration", classDeclaration},
                         {"isRootEntry", true}});
        const auto file = folder / (std::to_string(pageId) + ".json");
        if (auto error = writeOutputFile(file, page.dump(1) + "\n")) throw std::runtime_error(*error);
    }

    const BridgeClassRecords& classes_;
};

// The pages an earlier run wrote: "index.json" and "<page id>.json". Only they are
// removed before a run, so that pages of classes that are gone do not linger; anything
// else in the folder is not ours to delete, whatever folder the tool is pointed at.
bool isGeneratedPage(const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.ends_with(".json")) return false;
    const std::string stem = name.substr(0, name.size() - 5);
    return stem == "index" || (!stem.empty() && std::all_of(stem.begin(), stem.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

void removeEarlierPages(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder)) return;
    if (!std::filesystem::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (isGeneratedPage(entry)) pages.push_back(entry.path());
    for (const auto& page : pages) std::filesystem::remove(page);
}

}  // namespace

int main(int argc, char** argv) {
    if (auto status = checkOutputArgument(argc, argv, "usage: velmora-documentation-gen FOLDER")) return *status;
    BridgeClassRecords classes;
    if (auto error = recordBridgeDeclarations(classes)) {
        std::cerr << "velmora-documentation-gen: " << *error << std::endl;
        return 1;
    }
    try {
        const std::filesystem::path folder = argv[1];
        removeEarlierPages(folder);
        std::filesystem::create_directories(folder);
        Generator(classes).run(folder);
    } catch (const std::exception& error) {
        std::cerr << "velmora-documentation-gen: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
