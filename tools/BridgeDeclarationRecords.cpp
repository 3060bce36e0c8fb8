#include "tools/BridgeDeclarationRecords.h"

#include "VelmoraKit/runtime/Executor.h"

#include <glib.h>

#include <cctype>
#include <iostream>

namespace velmora::tools {

namespace {

class Recorder : public BridgeDeclarationObserver {
public:
    explicit Recorder(BridgeClassRecords& records) : records_(records) {}
    void bridgeClassDeclared(std::string_view className, const std::string& jsName) override {
        records_[std::string(className)].jsName = jsName;
    }
    void bridgeMemberDeclared(std::string_view className, const BridgeMemberDeclaration& member) override {
        auto& record = records_[std::string(className)];
        switch (member.kind) {
        case BridgeMemberDeclaration::Kind::constructor: record.constructor = member; break;
        case BridgeMemberDeclaration::Kind::staticMethod: record.statics[member.name] = member; break;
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
    void executorDidReceiveLogMessage(Executor&, const std::string&) override {}
    void executorDidReceiveWarningLogMessage(Executor&, const std::string&) override {}
    void executorDidReceiveErrorLogMessage(Executor&, const std::string& m) override { std::cerr << m << std::endl; }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        error = errorMessage;
        g_main_loop_quit(loop);
    }
};

}  // namespace

std::optional<std::string> recordBridgeDeclarations(BridgeClassRecords& records) {
    Recorder recorder(records);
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
    return waiter.error;
}

std::string bridgeJSName(const BridgeClassRecords& records, std::string_view cppName) {
    auto found = records.find(cppName);
    return found == records.end() ? std::string() : found->second.jsName;
}

std::vector<std::string> bridgeParameterNames(const BridgeClassRecords& records, const BridgeMemberDeclaration& member) {
    std::vector<std::string> names;
    std::map<std::string, int> seen;
    for (const auto& type : member.parameters) {
        std::string_view bare = !type.empty() && type.front() == '?' ? std::string_view(type).substr(1) : std::string_view(type);
        std::string name = "value";
        if (bare == "string") name = "text";
        else if (bare == "number") name = "number";
        else if (bare == "bool") name = "flag";
        else if (bare == "Date") name = "date";
        else if (!bare.empty() && bare.front() == '[') name = "items";
        else if (!bare.empty() && bare.front() == '{') name = "values";
        else if (!bare.empty() && bare.front() == '@') {
            if (std::string jsName = bridgeJSName(records, bare.substr(1)); !jsName.empty()) {
                name = jsName;
                name[0] = char(std::tolower(static_cast<unsigned char>(name[0])));
            }
        }
        if (int count = ++seen[name]; count > 1) name += std::to_string(count);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace velmora::tools
