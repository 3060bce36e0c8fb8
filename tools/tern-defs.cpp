// velmora-tern-defs OUTPUT.json: writes the completion definitions of every bridge
// class (its constructor, static and instance members with their types) as a tern
// definition file. The definitions come from the classes' own declarations: a run
// reads every bridge global, which declares its class, while an observer of the
// declarations records them.

#include "tools/BridgeDeclarationRecords.h"
#include "tools/ToolArguments.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <iostream>
#include <map>

using namespace velmora;
using namespace velmora::tools;

namespace {

// The records in tern's notation.
class TernDefinitions {
public:
    explicit TernDefinitions(const BridgeClassRecords& classes) : classes(classes) {}
    const BridgeClassRecords& classes;

    // A type of the declarations in tern's notation ("?" where tern has no word for it).
    std::string ternType(std::string_view type) const {
        if (type.empty() || type == "any" || type == "void") return "?";
        if (type == "string" || type == "number" || type == "bool") return std::string(type);
        if (type == "Date") return "+Date";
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

    std::string functionType(const BridgeMemberDeclaration& member, std::string_view result) const {
        std::string type = "fn(";
        const auto names = bridgeParameterNames(classes, member);
        for (size_t i = 0; i < member.parameters.size(); ++i) {
            const auto& parameter = member.parameters[i];
            const std::string& name = names[i];
            if (i) type += ", ";
            type += name + (parameter.front() == '?' ? "?" : "") + ": " + ternType(parameter);
        }
        type += ")";
        if (!result.empty() && result != "?") type += " -> " + std::string(result);
        return type;
    }

    nlohmann::json definitions() const {
        nlohmann::json defs = {{"!name", "velmora"}};
        for (const auto& [className, record] : classes) {
            if (record.jsName.empty() || record.jsName.starts_with("_")) continue;
            nlohmann::json type;
            if (record.constructor)
                type["!type"] = functionType(*record.constructor, "");
            else
                type["!type"] = "fn()";
            for (const auto& [name, member] : record.statics)
                type[name] = {{"!type", functionType(member, ternType(member.result))}};
            nlohmann::json prototype = nlohmann::json::object();
            for (const auto& [name, member] : record.instance) {
                if (member.kind == BridgeMemberDeclaration::Kind::property)
                    prototype[name] = {{"!type", ternType(member.result)}};
                else
                    prototype[name] = {{"!type", functionType(member, ternType(member.result))}};
            }
            type["prototype"] = prototype;
            defs[record.jsName] = type;
        }
        return defs;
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
    if (auto error = writeOutputFile(argv[1], TernDefinitions(classes).definitions().dump(1) + "\n")) {
        std::cerr << "velmora-tern-defs: " << *error << std::endl;
        return 1;
    }
    return 0;
}
