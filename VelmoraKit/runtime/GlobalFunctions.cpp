/*
 * Wraps native callbacks in engine functions and carries a script's arguments to a delegate or
 * back into the engine. The log, run-end and deprecation functions share one pattern: the engine
 * function owns a heap-allocated weak_ptr as its user data, and the callback locks it, captures
 * the arguments and passes them to the delegate if that is still alive. Log and deprecation finish
 * inside the script's call, while the run's end and dispatch post a block to the main queue. An
 * object must already be owned by a shared_ptr when its makeFunction runs, or the weak_ptr is
 * empty and calls do nothing.
 */
#include "VelmoraKit/runtime/GlobalFunctions.h"

#include "VelmoraKit/runtime/VelmoraJSContext.h"
#include "platform/MainQueue.h"

#include <cctype>
#include <utility>

namespace velmora {

namespace {

// Frees the weak_ptr that makeFunction allocated. F must be the type it was allocated with, since
// a gpointer carries none.
template <typename F>
void deleteWeak(gpointer p) {
    delete static_cast<std::weak_ptr<F>*>(p);
}

// The bounds check matters because a variadic function gets just as many arguments as the script
// passed.
JSCValue* argumentAt(GPtrArray* args, guint index) {
    return args && index < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, index)) : nullptr;
}

// A captured argument: null when missing.
OwnedValue capture(GPtrArray* args, guint index) { return OwnedValue(argumentAt(args, index)); }

// A missing argument reads like an explicit undefined, so log() and log(undefined) give the same
// text.
std::string textOf(const OwnedValue& value, JSCContext* ctx) {
    if (!value) return "undefined";
    return js::toString(value.get());
}

}  // namespace

// "DispatchGlobalFunction" has 22 characters; cutting the 14 of the suffix leaves "Dispatch",
// which becomes "dispatch". A given name is returned untouched, even an empty one.
std::string globalFunctionName(const std::optional<std::string>& name, const std::string& typeName) {
    if (name) return *name;
    std::string result = typeName;
    const std::string suffix = "GlobalFunction";
    // The size test comes first: the unsigned subtraction would wrap for a shorter name.
    if (result.size() >= suffix.size() && result.compare(result.size() - suffix.size(), suffix.size(), suffix) == 0)
        result.resize(result.size() - suffix.size());
    // A type named just "GlobalFunction" is empty by now. The cast keeps a negative char out of
    // tolower, where it is undefined behaviour.
    if (!result.empty()) result[0] = char(std::tolower(static_cast<unsigned char>(result[0])));
    return result;
}

OwnedValue LogGlobalFunction::makeFunction(JSCContext* ctx) {
    // The plus turns the lambda into a plain function pointer for G_CALLBACK, so it can capture
    // nothing and its state comes through data.
    auto callback = +[](GPtrArray* args, gpointer data) -> JSCValue* {
        auto self = static_cast<std::weak_ptr<LogGlobalFunction>*>(data)->lock();
        JSCContext* calling = jsc_context_get_current();
        if (!self) return jsc_value_new_undefined(calling);
        // A value whose toString() throws logs an empty line instead of failing the run.
        // The text is made now: the value then is what was logged.
        const std::string text = textOf(capture(args, 0), calling);
        // The delegate is looked up at each call, so a later change takes effect; without one the
        // line is dropped.
        if (auto delegate = self->delegate.lock()) delegate->logGlobalFunctionDidReceiveMessage(*self, text);
        return jsc_value_new_undefined(calling);
    };
    return js::adopt(jsc_value_new_function_variadic(ctx, name_.c_str(), G_CALLBACK(callback),
                                                     new std::weak_ptr<LogGlobalFunction>(weak_from_this()),
                                                     deleteWeak<LogGlobalFunction>, JSC_TYPE_VALUE));
}

OwnedValue DidRunScriptGlobalFunction::makeFunction(JSCContext* ctx) {
    auto callback = +[](GPtrArray* args, gpointer data) -> JSCValue* {
        auto self = static_cast<std::weak_ptr<DidRunScriptGlobalFunction>*>(data)->lock();
        JSCContext* calling = jsc_context_get_current();
        if (!self) return jsc_value_new_undefined(calling);
        // The block runs after this callback has returned, so it holds the values themselves and
        // not the argument array.
        OwnedValue returnValue = capture(args, 0), error = capture(args, 1);
        GRef<JSCContext> context(calling);
        platform::MainQueue::async([weak = std::weak_ptr<DidRunScriptGlobalFunction>(self), returnValue, error, context] {
            // Folds undefined into null for the delegate. A JavaScript null is still passed on as
            // a value.
            auto present = [](const OwnedValue& v) -> JSCValue* {
                return v && !jsc_value_is_undefined(v.get()) ? v.get() : nullptr;
            };
            // Locked again, because the function object may have gone between the script's call
            // and this turn.
            auto function = weak.lock();
            if (!function) return;
            if (auto delegate = function->delegate.lock())
                delegate->didRunScriptGlobalFunctionDidRun(*function, present(returnValue), present(error));
        });
        return jsc_value_new_undefined(calling);
    };
    return js::adopt(jsc_value_new_function_variadic(ctx, name().c_str(), G_CALLBACK(callback),
                                                     new std::weak_ptr<DidRunScriptGlobalFunction>(weak_from_this()),
                                                     deleteWeak<DidRunScriptGlobalFunction>, JSC_TYPE_VALUE));
}

OwnedValue DeprecationGlobalFunction::makeFunction(JSCContext* ctx) {
    auto callback = +[](GPtrArray* args, gpointer data) -> JSCValue* {
        auto self = static_cast<std::weak_ptr<DeprecationGlobalFunction>*>(data)->lock();
        JSCContext* calling = jsc_context_get_current();
        if (!self) return jsc_value_new_undefined(calling);
        OwnedValue apiName = capture(args, 0), version = capture(args, 1), message = capture(args, 2);
        GRef<JSCContext> context(calling);
        auto report = [weak = std::weak_ptr<DeprecationGlobalFunction>(self), apiName, version, message, context] {
            auto function = weak.lock();
            if (!function) return;
            auto delegate = function->delegate.lock();
            if (!delegate) return;
            // Missing arguments arrive as the text "undefined", not as empty strings.
            delegate->deprecationGlobalFunctionDidReport(*function, textOf(apiName, context.get()),
                                                         textOf(version, context.get()), textOf(message, context.get()));
        };
        // The notice takes its place among the lines while the script calls for it, as a
        // bridge reports its deprecated members.
        report();
        return jsc_value_new_undefined(calling);
    };
    return js::adopt(jsc_value_new_function_variadic(ctx, name().c_str(), G_CALLBACK(callback),
                                                     new std::weak_ptr<DeprecationGlobalFunction>(weak_from_this()),
                                                     deleteWeak<DeprecationGlobalFunction>, JSC_TYPE_VALUE));
}

OwnedValue DispatchGlobalFunction::makeFunction(JSCContext* ctx) {
    auto callback = +[](GPtrArray* args, gpointer) -> JSCValue* {
        JSCContext* calling = jsc_context_get_current();
        OwnedValue function = capture(args, 0);
        // dispatch() without an argument thus fails as dispatch(undefined) does, with "undefined
        // is not a function".
        if (!function) function = js::undefined(calling);
        // A value that cannot be called still fails on the later turn, but with the
        // TypeError made at this call, so the script's line is the one reported.
        function = js::callableOrThrower(calling, function.get());
        GRef<JSCContext> context(calling);
        // The block holds function and context until its turn has run; the function gets no
        // arguments and its result is dropped.
        platform::MainQueue::async([function, context] { js::callFunction(context.get(), function.get(), {}); });
        return jsc_value_new_undefined(calling);
    };
    return js::adopt(
        jsc_value_new_function_variadic(ctx, "dispatch", G_CALLBACK(callback), nullptr, nullptr, JSC_TYPE_VALUE));
}

}  // namespace velmora
