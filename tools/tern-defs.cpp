// velmora-tern-defs OUTPUT.json: writes the completion definitions of every bridge
// class (its constructor, static and instance members with their types) as a tern
// definition file. The definitions come from the classes' own declarations: a run
// reads every bridge global, which declares its class, while an observer of the
// declarations records them.

#include "VelmoraKit/runtime/BridgeDeclarations.h"
#include "VelmoraKit/runtime/Executor.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

using namespace velmora;

namespace {

struct ClassRecord {
    std::string jsName;
    std::optional<BridgeMemberDeclaration> constructor;
    std::map<std::string, BridgeMemberDeclaration> statics, instance;
};

class Recorder : public BridgeDeclarationObserver {
public:
    std::map<std::string, ClassRecord, std::less<>> classes;

    void bridgeClassDeclared(std::string_view className, const std::string& jsName) override {
        classes[std::string(className)].jsName = jsName;
    }
    void bridgeMemberDeclared(std::string_view className, const BridgeMemberDeclaration& member) override {
        auto& record = classes[std::string(className)];
        switch (member.kind) {
        case BridgeMemberDeclaration::Kind::constructor: record.constructor = member; break;
        case BridgeMemberDeclaration::Kind::staticMethod: record.statics[member.name] = member; break;
        default: record.instance[member.name] = member; break;
        }
    }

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
            auto found = classes.find(type.substr(1));
            return found == classes.end() || found->second.jsName.empty() ? "?" : "+" + found->second.jsName;
        }
        return "?";
    }

    // A parameter's name for the completion's placeholder, after what it takes.
    std::string parameterName(std::string_view type) const {
        std::string_view bare = type.front() == '?' ? type.substr(1) : type;
        std::string name = "value";
        if (bare == "string") name = "text";
        else if (bare == "number") name = "number";
        else if (bare == "bool") name = "flag";
        else if (bare == "Date") name = "date";
        else if (bare.front() == '[') name = "items";
        else if (bare.front() == '{') name = "values";
        else if (bare.front() == '@') {
            auto found = classes.find(bare.substr(1));
            if (found != classes.end() && !found->second.jsName.empty()) {
                name = found->second.jsName;
                name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
            }
        }
        return name;
    }

    std::string functionType(const BridgeMemberDeclaration& member, std::string_view result) const {
        std::string type = "fn(";
        std::map<std::string, int> seen;
        for (size_t i = 0; i < member.parameters.size(); ++i) {
            const auto& parameter = member.parameters[i];
            std::string name = parameterName(parameter);
            if (int count = ++seen[name]; count > 1) name += std::to_string(count);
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

class Waiter : public ExecutorDelegate {
public:
    GMainLoop* loop = nullptr;
    std::optional<std::string> error;
    void executorDidReceiveLogMessage(Executor&, const std::string&) override {}
    void executorDidReceiveWarningLogMessage(Executor&, const std::string&) override {}
    void executorDidReceiveErrorLogMessage(Executor&, const std::string& m) override { std::cerr << m << std::endl; }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        error = errorMessage;
        g_main_loop_quit(loop);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velmora-tern-defs OUTPUT.json" << std::endl;
        return 2;
    }
    Recorder recorder;
    bridgeDeclarationObserver() = &recorder;
    Waiter waiter;
    waiter.loop = g_main_loop_new(nullptr, FALSE);
    {
        Executor executor;
        executor.setDelegate(&waiter);
        // Reading a bridge global declares its class (and loads its bridge library).
        executor.execute(
            "for (const name of Object.getOwnPropertyNames(globalThis)) {"
            "  const d = Object.getOwnPropertyDescriptor(globalThis, name);"
            "  if (d && d.get) { try { globalThis[name] } catch (e) { logError(name + ': ' + e) } }"
            "}",
            Executor::FileInfo{});
        g_main_loop_run(waiter.loop);
        executor.setDelegate(nullptr);
    }
    g_main_loop_unref(waiter.loop);
    bridgeDeclarationObserver() = nullptr;
    if (waiter.error) {
        std::cerr << "velmora-tern-defs: " << *waiter.error << std::endl;
        return 1;
    }
    std::ofstream out(argv[1]);
    out << recorder.definitions().dump(1) << std::endl;
    return out ? 0 : 1;
}
