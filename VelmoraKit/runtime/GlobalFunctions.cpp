#include "VelmoraKit/runtime/GlobalFunctions.h"

#include "VelmoraKit/runtime/VelmoraJSContext.h"
#include "platform/MainQueue.h"

#include <cctype>
#include <deque>
#include <utility>

namespace velmora {

namespace {

template <typename F>
void deleteWeak(gpointer p) {
    delete static_cast<std::weak_ptr<F>*>(p);
}

JSCValue* argumentAt(GPtrArray* args, guint index) {
    return args && index < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, index)) : nullptr;
}

// A captured argument: null when missing.
OwnedValue capture(GPtrArray* args, guint index) { return OwnedValue(argumentAt(args, index)); }

std::string textOf(const OwnedValue& value, JSCContext* ctx) {
    if (!value) return "undefined";
    return js::toString(value.get());
}

// A logged line on its way to the delegate, which hears it in a later turn of the main
// queue. Lines of every context wait in one list, in the order they were logged, so
// that an exception report can hand over the lines before it first. The text is made
// while `log` is called: the value then is what was logged, and a run stopped before
// the later turn can no longer make text of anything.
struct PendingLogMessage {
    std::weak_ptr<LogGlobalFunction> function;
    std::string text;
    // Keeps the context, and the run's objects it holds (the delegate among them), until
    // the line is delivered: a line logged on the run's last turn still arrives.
    GRef<JSCContext> context;
    bool delivered = false;

    void deliver() {
        if (std::exchange(delivered, true)) return;
        auto target = function.lock();
        if (!target) return;
        auto delegate = target->delegate.lock();
        if (!delegate) return;
        delegate->logGlobalFunctionDidReceiveMessage(*target, text);
    }
};

std::deque<std::shared_ptr<PendingLogMessage>>& pendingLogMessages() {
    static std::deque<std::shared_ptr<PendingLogMessage>> messages;  // main thread only
    return messages;
}

bool& deliversAsLogged() {
    static bool asLogged = false;  // main thread only
    return asLogged;
}

}  // namespace

void LogGlobalFunction::setDeliversAsLogged(bool asLogged) { deliversAsLogged() = asLogged; }

void LogGlobalFunction::deliverPendingMessages() {
    auto& pending = pendingLogMessages();
    while (!pending.empty()) {
        auto next = std::move(pending.front());
        pending.pop_front();
        next->deliver();
    }
}

std::string globalFunctionName(const std::optional<std::string>& name, const std::string& typeName) {
    if (name) return *name;
    std::string result = typeName;
    const std::string suffix = "GlobalFunction";
    if (result.size() >= suffix.size() && result.compare(result.size() - suffix.size(), suffix.size(), suffix) == 0)
        result.resize(result.size() - suffix.size());
    if (!result.empty()) result[0] = char(std::tolower(static_cast<unsigned char>(result[0])));
    return result;
}

OwnedValue LogGlobalFunction::makeFunction(JSCContext* ctx) {
    auto callback = +[](GPtrArray* args, gpointer data) -> JSCValue* {
        auto self = static_cast<std::weak_ptr<LogGlobalFunction>*>(data)->lock();
        JSCContext* calling = jsc_context_get_current();
        if (!self) return jsc_value_new_undefined(calling);
        // A value whose toString() throws logs an empty line instead of failing the run.
        auto pending = std::make_shared<PendingLogMessage>(PendingLogMessage{self, textOf(capture(args, 0), calling), GRef<JSCContext>(calling)});
        pendingLogMessages().push_back(pending);
        if (deliversAsLogged()) {
            // The lines before it first, should any still wait.
            deliverPendingMessages();
            return jsc_value_new_undefined(calling);
        }
        platform::MainQueue::async([pending] {
            auto& waiting = pendingLogMessages();
            pending->deliver();
            while (!waiting.empty() && waiting.front()->delivered) waiting.pop_front();
        });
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
        OwnedValue returnValue = capture(args, 0), error = capture(args, 1);
        GRef<JSCContext> context(calling);
        platform::MainQueue::async([weak = std::weak_ptr<DidRunScriptGlobalFunction>(self), returnValue, error, context] {
            auto present = [](const OwnedValue& v) -> JSCValue* {
                return v && !jsc_value_is_undefined(v.get()) ? v.get() : nullptr;
            };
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
            delegate->deprecationGlobalFunctionDidReport(*function, textOf(apiName, context.get()),
                                                         textOf(version, context.get()), textOf(message, context.get()));
        };
        // The notice takes its place among the lines while the script calls for it, as a
        // bridge reports its deprecated members: after the lines logged before it, which
        // are handed over first, and before the lines logged after it, which still wait.
        // A notice queued for a later turn found those delivered with the earlier ones.
        LogGlobalFunction::deliverPendingMessages();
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
        if (!function) function = js::undefined(calling);
        // A value that cannot be called still fails on the later turn, but with the
        // TypeError made at this call, so the script's line is the one reported.
        function = js::callableOrThrower(calling, function.get());
        GRef<JSCContext> context(calling);
        platform::MainQueue::async([function, context] { js::callFunction(context.get(), function.get(), {}); });
        return jsc_value_new_undefined(calling);
    };
    return js::adopt(
        jsc_value_new_function_variadic(ctx, "dispatch", G_CALLBACK(callback), nullptr, nullptr, JSC_TYPE_VALUE));
}

}  // namespace velmora
