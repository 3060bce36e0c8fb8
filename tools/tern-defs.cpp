// velmora-tern-defs OUTPUT.json: writes the completion definitions of every bridge
// class (its constructor, static and instance members with their parameters' names and
// types, and the summaries of docs/) and of the globals the runtime installs (log,
// console, args, config…) as a tern definition file. The definitions come from the
// classes' own declarations: a run reads every bridge global, which declares its class,
// while an observer of the declarations records them. The globals are those
// docs/globals.md documents, typed by what a run holds under their names.

#include "tools/BridgeDeclarationRecords.h"
#include "tools/DocumentationSources.h"
#include "tools/ToolArguments.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>

using namespace velmora;
using namespace velmora::tools;

namespace {

// The records in tern's notation.
class TernDefinitions {
public:
    TernDefinitions(const BridgeClassRecords& classes, const DocumentationSources& sources) : classes(classes), sources(sources) {}
    const BridgeClassRecords& classes;
    const DocumentationSources& sources;

    // A definition with the summary of its prose, which the editor shows with a
    // completion, and the declared default of a property after it.
    static nlohmann::json withDoc(nlohmann::json definition, const DocumentedMember* prose,
                                  const std::optional<std::string>& defaultValue = std::nullopt) {
        std::string doc = prose ? prose->summary : std::string();
        if (defaultValue) doc += (doc.empty() ? "" : " ") + defaultText(*defaultValue);
        if (!doc.empty()) definition["!doc"] = doc;
        return definition;
    }

    // Tags ahead of the summary, which the editor reads and does not show.
    static nlohmann::json withTags(nlohmann::json definition, const std::string& tags) {
        const std::string doc = definition.value("!doc", std::string());
        definition["!doc"] = doc.empty() ? tags : tags + " " + doc;
        return definition;
    }

    // A type of the declarations in tern's notation ("?" where tern has no word for it).
    std::string ternType(std::string_view type) const {
        if (type.empty() || type == "any" || type == "void") return "?";
        if (type == "string" || type == "number" || type == "bool") return std::string(type);
        if (type == "Date") return "+Date";
        if (type == "function") return "fn()";
        if (type.front() == '?') return ternType(type.substr(1));
        if (type.front() == '[') return "[" + ternType(type.substr(1, type.size() - 2)) + "]";
        if (type.front() == '{') return "?";
        if (type.starts_with("Promise<")) {
            std::string inner = ternType(type.substr(8, type.size() - 9));
            return inner == "?" ? "+Promise" : "+Promise[:t=" + inner + "]";
        }
        if (type.front() == '@') {
            std::string jsName = bridgeJSName(classes, type.substr(1));
            return jsName.empty() ? "?" : "+" + jsName;
        }
        return "?";
    }

    std::string functionType(const std::string& where, const BridgeMemberDeclaration& member, std::string_view result) const {
        auto parameters = bridgeParameters(member);
        if (auto* problem = std::get_if<std::string>(&parameters)) throw std::runtime_error(where + " " + *problem);
        std::string type = "fn(";
        bool first = true;
        for (const auto& parameter : std::get<std::vector<BridgeParameter>>(parameters)) {
            if (!first) type += ", ";
            first = false;
            type += parameter.name + (parameter.optional ? "?" : "") + ": " + ternType(parameter.type);
        }
        type += ")";
        if (!result.empty() && result != "?") type += " -> " + std::string(result);
        return type;
    }

    nlohmann::json definitions() const {
        nlohmann::json defs = {{"!name", "velmora"}};
        for (const auto& [className, record] : classes) {
            if (record.jsName.empty() || record.jsName.starts_with("_")) continue;
            using Kind = DocumentedMember::Kind;
            const DocumentedPage* page = sources.classNamed(record.jsName);
            auto prose = [&](Kind kind, const std::string& name) { return page ? page->member(kind, name) : nullptr; };
            nlohmann::json type;
            if (page && !page->summary.empty()) type["!doc"] = page->summary;
            if (record.constructor)
                type["!type"] = functionType("new " + record.jsName + "()", *record.constructor, "");
            else
                type["!type"] = "fn()";
            for (const auto& [name, member] : record.statics)
                type[name] = withDoc({{"!type", functionType(record.jsName + "." + name, member, ternType(member.result))}},
                                     prose(Kind::staticMethod, name));
            nlohmann::json prototype = nlohmann::json::object();
            for (const auto& [name, member] : record.instance) {
                if (member.kind == BridgeMemberDeclaration::Kind::property && member.result == "function")
                    // A handler the script assigns: the editor completes it as a function
                    // to write, "onSelect = (index: number) => {…}".
                    prototype[name] = withTags(withDoc({{"!type", functionType(record.jsName + ".prototype." + name, member, "")}},
                                                       prose(Kind::property, name)),
                                               "!prop_fn");
                else if (member.kind == BridgeMemberDeclaration::Kind::property)
                    prototype[name] =
                        withDoc({{"!type", ternType(member.result)}}, prose(Kind::property, name), member.defaultValue);
                else
                    prototype[name] = withDoc(
                        {{"!type", functionType(record.jsName + ".prototype." + name, member, ternType(member.result))}},
                        prose(Kind::method, name));
            }
            type["prototype"] = prototype;
            defs[record.jsName] = type;
        }
        if (sources.globals) addGlobals(defs, *sources.globals);
        return defs;
    }

    // The globals the runtime installs, as the documentation lists them: a function with
    // its parameters, an object with its members, each typed by what a run holds under
    // the name (args is an Arguments).
    void addGlobals(nlohmann::json& defs, const DocumentedPage& globals) const {
        using Kind = DocumentedMember::Kind;
        std::vector<std::string> names;
        for (const auto& global : globals.members) names.push_back(global.name);
        auto described = describeGlobalValues(names);
        if (auto* error = std::get_if<std::string>(&described)) throw std::runtime_error("describing the globals: " + *error);
        const auto& values = std::get<std::map<std::string, std::string>>(described);
        auto valueOf = [&](const std::string& name) {
            auto found = values.find(name);
            return found == values.end() ? std::string("undefined") : found->second;
        };
        auto definition = [&](const DocumentedMember& member) {
            const std::string value = valueOf(member.name);
            nlohmann::json type = nlohmann::json::object();
            if (member.kind == Kind::function) {
                std::string signature = "fn(";
                for (size_t i = 0; i < member.declaredParameters.size(); ++i)
                    signature += (i ? ", " : "") + member.declaredParameters[i] + ": ?";
                type["!type"] = signature + ")";
            } else if (value.starts_with("@") && isClassName(value.substr(1))) {
                type["!type"] = "+" + value.substr(1);
            } else if (value == "boolean") {
                type["!type"] = "bool";
            } else if (value == "string" || value == "number") {
                type["!type"] = value;
            }
            return withDoc(type, &member);
        };
        for (const auto& global : globals.members) {
            if (global.name.find('.') != std::string::npos) continue;
            if (valueOf(global.name) == "undefined")
                throw std::runtime_error("the documented global " + global.name + " is not in a run");
            nlohmann::json type = definition(global);
            for (const auto& member : globals.members)
                if (member.name.starts_with(global.name + "."))
                    type[member.name.substr(global.name.size() + 1)] = definition(member);
            defs[global.name] = type;
        }
    }

    bool isClassName(const std::string& jsName) const {
        for (const auto& [cppName, record] : classes)
            if (record.jsName == jsName) return true;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (auto status = checkOutputArgument(argc, argv, "usage: velmora-tern-defs OUTPUT.json")) return *status;
    BridgeClassRecords classes;
    if (auto error = recordBridgeDeclarations(classes)) {
        std::cerr << "velmora-tern-defs: " << *error << std::endl;
        return 1;
    }
    try {
        // The summaries of the prose beside the code (docs/) go with the definitions.
        const DocumentationSources sources = loadDocumentationSources(VELMORA_DOCUMENTATION_SOURCES);
        if (auto error = writeOutputFile(argv[1], TernDefinitions(classes, sources).definitions().dump(1) + "\n")) {
            std::cerr << "velmora-tern-defs: " << *error << std::endl;
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "velmora-tern-defs: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
