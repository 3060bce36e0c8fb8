/*
 * Learns about the script runtime by running small scripts in it and turning what comes back into
 * C++ values. Both kinds of query go through run(), which drives an Executor until its script ends
 * and returns the logged lines or an error. recordBridgeDeclarations ignores the lines and
 * collects through an observer installed for the length of the run, while describeGlobalValues
 * gets its answer as one logged line of JSON. bridgeParameters works on recorded declarations and
 * needs no run.
 */
#include "tools/BridgeDeclarationRecords.h"

#include "VelmoraKit/runtime/Executor.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <iostream>

namespace velmora::tools {

namespace {

class Recorder : public BridgeDeclarationObserver {
public:
    explicit Recorder(BridgeClassRecords& records) : records_(records) {}
    void bridgeClassDeclared(std::string_view className, const std::string& jsName) override {
        // The record is made on first mention, so a class and its members may be reported in
        // either order; a class whose name never comes keeps an empty jsName.
        records_[std::string(className)].jsName = jsName;
    }
    void bridgeMemberDeclared(std::string_view className, const BridgeMemberDeclaration& member) override {
        auto& record = records_[std::string(className)];
        switch (member.kind) {
        case BridgeMemberDeclaration::Kind::constructor: record.constructor = member; break;
        case BridgeMemberDeclaration::Kind::staticMethod: record.statics[member.name] = member; break;
        // Properties and instance methods share one map, so their kind has to be read from the
        // declaration.
        default: record.instance[member.name] = member; break;
        }
    }

private:
    BridgeClassRecords& records_;
};

class Waiter : public ExecutorDelegate {
public:
    GMainLoop* loop = nullptr;
    std::optional<std::string> error;
    std::vector<std::string> lines;
    void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
        // Info lines are what run() returns. Errors go to stderr and do not by themselves make the
        // run fail.
        if (level == LogLevel::info) lines.push_back(m);
        else if (level == LogLevel::error) std::cerr << m << std::endl;
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        error = errorMessage;
        g_main_loop_quit(loop);
    }
};

// Runs `source` to its end; the lines it logged, or the error that ended it.
std::variant<std::vector<std::string>, std::string> run(const std::string& source) {
    Waiter waiter;
    waiter.loop = g_main_loop_new(nullptr, FALSE);
    {
        // The inner scope destroys the executor before the loop is released, and detaching the
        // delegate first keeps that destruction from calling back into the waiter.
        Executor executor;
        executor.setDelegate(&waiter);
        executor.execute({.source = source});
        g_main_loop_run(waiter.loop);
        executor.setDelegate(nullptr);
    }
    g_main_loop_unref(waiter.loop);
    if (waiter.error) return *waiter.error;
    return std::move(waiter.lines);
}

}  // namespace

std::optional<std::string> recordBridgeDeclarations(BridgeClassRecords& records) {
    Recorder recorder(records);
    // Installed before the run, because classes report themselves during it. The script reads just
    // the globals that have a getter, each in a try of its own, so one that throws does not keep
    // the rest from being recorded.
    bridgeDeclarationObserver() = &recorder;
    // Reading a bridge global declares its class (and loads its bridge library).
    auto result = run(
        "for (const name of Object.getOwnPropertyNames(globalThis)) {"
        "  const d = Object.getOwnPropertyDescriptor(globalThis, name);"
        "  if (d && d.get) { try { globalThis[name] } catch (e) { logError(name + ': ' + e) } }"
        "}");
    // The recorder is a local, so the observer must not point at it after the return.
    bridgeDeclarationObserver() = nullptr;
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    return std::nullopt;
}

std::variant<std::map<std::string, std::string>, std::string> describeGlobalValues(const std::vector<std::string>& names) {
    // A dumped JSON array is also a valid script array literal, with quotes escaped, so the names
    // can be spliced into the source.
    nlohmann::json list = names;
    // An indirect eval reads at the global scope, where the runtime's own declarations
    // (the constant `console`, `exports`) are, beside the global object's properties.
    auto result = run(
        "const described = {};"
        "for (const name of " + list.dump() + ") {"
        "  let value;"
        "  try { value = (0, eval)(name) } catch (e) { described[name] = 'undefined'; continue }"
        "  let kind = value === null ? 'undefined' : typeof value;"
        "  if (kind === 'object') {"
        "    const prototype = Object.getPrototypeOf(value);"
        "    if (prototype && prototype !== Object.prototype && prototype.constructor && prototype.constructor.name)"
        "      kind = '@' + prototype.constructor.name;"
        "  }"
        "  described[name] = kind;"
        "}"
        "log(JSON.stringify(described))");
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    const auto& lines = std::get<std::vector<std::string>>(result);
    // The script logs once, as its last step, so with any other count no line is known to be the
    // answer.
    if (lines.size() != 1) return "the description of the globals logged " + std::to_string(lines.size()) + " lines";
    return nlohmann::json::parse(lines.front()).get<std::map<std::string, std::string>>();
}

std::string bridgeJSName(const BridgeClassRecords& records, std::string_view cppName) {
    auto found = records.find(cppName);
    return found == records.end() ? std::string() : found->second.jsName;
}

namespace {

bool isIdentifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$') return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

std::variant<std::vector<BridgeParameter>, std::string> bridgeParameters(const BridgeMemberDeclaration& member) {
    const auto& names = member.parameterNames;
    const auto& types = member.parameters;
    // Surplus names are accepted only for a member that reads its arguments itself; too few never
    // are. The error texts are fragments that follow a subject, as in "the declaration of X names
    // 1 parameters but takes 2".
    if (names.size() < types.size() || (names.size() > types.size() && !member.readsArgumentsItself))
        return "names " + std::to_string(names.size()) + " parameters but takes " + std::to_string(types.size());
    std::vector<BridgeParameter> parameters;
    for (size_t i = 0; i < names.size(); ++i) {
        // For example, "html?: string" over the type "any" splits into the name "html?" and the
        // given type "string"; the question mark then sets optional, which leaves html of type
        // string.
        std::string_view text = names[i], name = text, givenType;
        if (auto colon = text.find(':'); colon != std::string_view::npos) {
            name = trimmed(text.substr(0, colon));
            givenType = trimmed(text.substr(colon + 1));
            if (givenType.empty()) return "gives no type after the colon in \"" + names[i] + "\"";
        }
        BridgeParameter parameter;
        if (name.ends_with('?')) {
            parameter.optional = true;
            name.remove_suffix(1);
        }
        if (!isIdentifier(name)) return "names a parameter \"" + names[i] + "\", which is no identifier";
        parameter.name = std::string(name);
        for (const auto& earlier : parameters)
            if (earlier.name == parameter.name) return "names the parameter \"" + parameter.name + "\" twice";
        if (i < types.size()) {
            // A raw value ("any") the member checks itself may be given the type it accepts.
            if (!givenType.empty() && types[i] != "any")
                return "gives the parameter \"" + parameter.name + "\" a type although the member declares it";
            // A leading "?" on the type also means optional: "?number" gives the type "number"
            // with optional set, whether or not the name ended in "?".
            std::string_view type = givenType.empty() ? std::string_view(types[i]) : givenType;
            if (type.starts_with('?')) {
                parameter.optional = true;
                type.remove_prefix(1);
            }
            parameter.type = std::string(type);
        } else {
            parameter.type = givenType.empty() ? "any" : std::string(givenType);
        }
        // There may be fewer defaults than names; parameters past their end have none.
        if (i < member.parameterDefaults.size()) parameter.defaultValue = member.parameterDefaults[i];
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::string defaultText(const std::string& defaultValue) { return "Default: " + defaultValue; }

}  // namespace velmora::tools
