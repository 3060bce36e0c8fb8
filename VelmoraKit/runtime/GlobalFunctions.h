#pragma once
// The native functions every script context installs: "dispatch" on its global object;
// the run's end, the three log functions and the deprecation notice among its runtime
// values (RuntimeValues.h), which the prelude's log functions and the run's driver call;
// and the native side of importModule (ImportModuleGlobalFunction.h).
//
// None of the reporting functions acts during the script's call: each queues its work
// on the main queue and returns, so reports reach the delegate after the script has
// returned control, in call order. The engine function holds its function object
// weakly: a call made after the context is gone does nothing.

#include "VelmoraKit/runtime/JSHelpers.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class LogGlobalFunction;
class DidRunScriptGlobalFunction;
class DeprecationGlobalFunction;

class LogGlobalFunctionDelegate {
public:
    virtual ~LogGlobalFunctionDelegate() = default;
    virtual void logGlobalFunctionDidReceiveMessage(LogGlobalFunction& function, const std::string& message) = 0;
};

class DidRunScriptGlobalFunctionDelegate {
public:
    virtual ~DidRunScriptGlobalFunctionDelegate() = default;
    // Either value may be null (missing or undefined).
    virtual void didRunScriptGlobalFunctionDidRun(DidRunScriptGlobalFunction& function, JSCValue* returnValue,
                                                  JSCValue* error) = 0;
};

class DeprecationGlobalFunctionDelegate {
public:
    virtual ~DeprecationGlobalFunctionDelegate() = default;
    virtual void deprecationGlobalFunctionDidReport(DeprecationGlobalFunction& function, const std::string& apiName,
                                                    const std::string& deprecationVersion, const std::string& message) = 0;
};

// The install name: `name` when given, else the type name without a trailing
// "GlobalFunction" and with its first character lower-cased.
std::string globalFunctionName(const std::optional<std::string>& name, const std::string& typeName);

class LogGlobalFunction : public std::enable_shared_from_this<LogGlobalFunction> {
public:
    explicit LogGlobalFunction(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::weak_ptr<LogGlobalFunctionDelegate> delegate;
    OwnedValue makeFunction(JSCContext* ctx);
    // Hands every line logged so far, of any context, to its delegate now, in the
    // order logged, instead of in the later turn each waits for: an exception report
    // ends the run at once, and the lines before it must come first.
    static void deliverPendingMessages();
    // Whether every line reaches its delegate while `log` is still being called, instead
    // of in a later turn of the main queue. A headless process sets it: its lines are all
    // a person watching it sees of a run, and a script that keeps the main thread busy
    // (or is stopped by a watchdog that ends the process) would otherwise show none of
    // the lines it logged before. Deprecation notices then arrive in their place among
    // the lines too. The app keeps the later turn.
    static void setDeliversAsLogged(bool asLogged);

private:
    std::string name_;
};

class DidRunScriptGlobalFunction : public std::enable_shared_from_this<DidRunScriptGlobalFunction> {
public:
    DidRunScriptGlobalFunction() = default;
    std::string name() const { return "_velmora_didRun"; }
    std::weak_ptr<DidRunScriptGlobalFunctionDelegate> delegate;
    OwnedValue makeFunction(JSCContext* ctx);
};

class DeprecationGlobalFunction : public std::enable_shared_from_this<DeprecationGlobalFunction> {
public:
    DeprecationGlobalFunction() = default;
    std::string name() const { return "_velmora_deprecation"; }
    std::weak_ptr<DeprecationGlobalFunctionDelegate> delegate;
    OwnedValue makeFunction(JSCContext* ctx);
};

// Calls a function on a later turn of the main queue. Its engine function holds
// nothing; an exception the function throws goes to the exception handler of the
// context `dispatch` was called in.
class DispatchGlobalFunction {
public:
    std::string name() const { return globalFunctionName(std::nullopt, "DispatchGlobalFunction"); }
    static OwnedValue makeFunction(JSCContext* ctx);
};

}  // namespace velmora
