#pragma once
// The native functions every script context installs: "dispatch" on its global object;
// the run's end, the three log functions and the deprecation notice among its runtime
// values (RuntimeValues.h), which the prelude's log functions and the run's driver call;
// and the native side of importModule (ImportModuleGlobalFunction.h).
//
// A logged line and a deprecation notice reach the delegate while the script calls for
// them, in call order with the lines bridges report during their calls: a run that is
// stopped, or a process that ends, has delivered every line logged before. The run's end
// is queued on the main queue, so it comes after the script has returned control. The
// engine function holds its function object weakly: a call made after the context is
// gone does nothing.

#include "VelmoraKit/core/LogLevel.h"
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
    LogGlobalFunction(std::string name, LogLevel level) : name_(std::move(name)), level_(level) {}
    const std::string& name() const { return name_; }
    LogLevel level() const { return level_; }
    std::weak_ptr<LogGlobalFunctionDelegate> delegate;
    OwnedValue makeFunction(JSCContext* ctx);

private:
    std::string name_;
    LogLevel level_;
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
