#include "VelmoraKit/runtime/CallContext.h"

#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// The innermost bridge call of this thread (all script work runs on the main thread).
thread_local CallContext* innermost = nullptr;

// The contexts whose bridge functions may be called, by their engine context. A run
// has a handful (its main context and its modules'), so a list with the last one
// found first costs less than any map.
struct KnownContext {
    engine::Context engineContext;
    JSCContext* context;
};
thread_local std::vector<KnownContext> knownContexts;

JSCContext* knownContext(engine::Context ctx) {
    for (size_t i = knownContexts.size(); i-- > 0;) {
        if (knownContexts[i].engineContext != ctx) continue;
        if (i + 1 != knownContexts.size()) std::swap(knownContexts[i], knownContexts.back());
        return knownContexts.back().context;
    }
    return nullptr;
}

// The exception `kept` as the value the engine throws: a function of the GLib API that
// throws it is called through the C API, which hands back the very value the
// exception stands for. Only errors go this way.
thread_local JSCException* rethrown = nullptr;

JSCValue* throwRethrown(GPtrArray*, gpointer) {
    JSCContext* ctx = jsc_context_get_current();
    if (rethrown) jsc_context_throw_exception(ctx, rethrown);
    return jsc_value_new_undefined(ctx);
}

engine::Value thrownValue(JSCContext* ctx, JSCException* kept) {
    JSValueRef thrower =
        js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(throwRethrown), nullptr, nullptr, JSC_TYPE_VALUE));
    JSCException* outer = std::exchange(rethrown, kept);
    engine::Value value = nullptr;
    JSObjectCallAsFunction(jscContextGetJSContext(ctx), const_cast<engine::Object>(jscValueGetJSValue(thrower.get())), nullptr,
                           0, nullptr, &value);
    rethrown = outer;
    return value;
}

}  // namespace

CallContext::CallContext(engine::Context ctx, engine::Object thisObject, size_t count, const engine::Value arguments[])
    : engineContext_(ctx), thisObject_(thisObject), count_(count), arguments_(arguments) {
    JSCContext* known = knownContext(ctx);
    if (known) {
        context_ = GRef<JSCContext>(known);
    } else {
        // A context whose JSCContext went away while its functions stay callable: the
        // engine makes a new one, as it does for its own callbacks.
        context_ = jscContextGetOrCreate(JSContextGetGlobalContext(ctx));
    }
    enter();
}

CallContext::CallContext(JSCContext* ctx, GPtrArray* args)
    : context_(ctx), engineContext_(ctx ? jscContextGetJSContext(ctx) : nullptr), count_(args ? args->len : 0),
      glibArguments_(args), throughGLib_(true) {
    enter();
}

void CallContext::enter() {
    outer_ = std::exchange(innermost, this);
    if (!context_) return;
    // An exception pending from before the call is not the call's: set aside and
    // restored after it.
    if (JSCException* pending = jsc_context_get_exception(context_.get())) {
        outerException_ = GRef<JSCException>(pending);
        jsc_context_clear_exception(context_.get());
    }
}

CallContext::~CallContext() {
    innermost = outer_;
    if (!context_) return;
    // A call through the GLib API throws what is pending when it returns.
    if (throughGLib_ && scriptException_) jsc_context_throw_exception(context_.get(), scriptException_.get());
    if (outerException_) jsc_context_throw_exception(context_.get(), outerException_.get());
}

bool CallContext::keepForCall(JSCContext* ctx, JSCException* exception) {
    for (CallContext* call = innermost; call; call = call->outer_) {
        if (call->context_.get() != ctx) continue;
        call->scriptException_ = GRef<JSCException>(exception);
        return true;
    }
    return false;
}

JSCContext* CallContext::current() { return innermost ? innermost->context() : jsc_context_get_current(); }

void CallContext::addContext(JSCContext* ctx) { knownContexts.push_back({jscContextGetJSContext(ctx), ctx}); }

void CallContext::removeContext(JSCContext* ctx) {
    std::erase_if(knownContexts, [ctx](const KnownContext& known) { return known.context == ctx; });
}

engine::Value CallContext::rawArgument(size_t index) const {
    if (index < count_) {
        if (glibArguments_) return jscValueGetJSValue(static_cast<JSCValue*>(g_ptr_array_index(glibArguments_, index)));
        return arguments_[index];
    }
    return JSValueMakeUndefined(engineContext_);
}

JSCValue* CallContext::argument(size_t index) {
    if (glibArguments_ && index < count_) return static_cast<JSCValue*>(g_ptr_array_index(glibArguments_, index));
    kept_.push_back(jscContextGetOrCreateValue(context_.get(), rawArgument(index)));
    return kept_.back().get();
}

std::optional<double> CallContext::numberArgument(size_t index) const {
    engine::Value value = rawArgument(index);
    if (!JSValueIsNumber(engineContext_, value)) return std::nullopt;
    return JSValueToNumber(engineContext_, value, nullptr);
}

std::optional<bool> CallContext::booleanArgument(size_t index) const {
    engine::Value value = rawArgument(index);
    if (!JSValueIsBoolean(engineContext_, value)) return std::nullopt;
    return JSValueToBoolean(engineContext_, value);
}

std::optional<std::string> CallContext::textArgument(size_t index) const {
    engine::Value value = rawArgument(index);
    if (!JSValueIsString(engineContext_, value)) return std::nullopt;
    std::string text = js::engineText(engineContext_, value);
    // Past the bound the typed reading raises its error.
    if (text.size() > kMaximumConversionTextBytes) return std::nullopt;
    return text;
}

bool CallContext::isUndefinedOrNull(size_t index) const {
    engine::Value value = rawArgument(index);
    return JSValueIsUndefined(engineContext_, value) || JSValueIsNull(engineContext_, value);
}

InstanceHolder* CallContext::instance() const {
    if (!thisObject_ || !context_) return nullptr;
    return ClassRegistry::holderBehind(context_.get(), thisObject_);
}

engine::Value CallContext::undefined() const { return JSValueMakeUndefined(engineContext_); }
engine::Value CallContext::null() const { return JSValueMakeNull(engineContext_); }
engine::Value CallContext::number(double value) const { return JSValueMakeNumber(engineContext_, value); }
engine::Value CallContext::boolean(bool value) const { return JSValueMakeBoolean(engineContext_, value); }

engine::Value CallContext::text(const std::string& value) {
    // Converted here only when it is UTF-8 of a size the engine takes; anything else
    // goes the way of every other text handed to a script, which decides (and raises)
    // what becomes of it.
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    const size_t size = value.size();
    if (size > size_t(std::numeric_limits<int32_t>::max())) return keep(js::string(context_.get(), value));
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; ++i) ascii = bytes[i] < 0x80;
    if (!ascii && !g_utf8_validate_len(value.data(), size, nullptr)) return keep(js::string(context_.get(), value));
    std::vector<unsigned short> units;
    units.reserve(size);
    if (ascii) {
        units.assign(bytes, bytes + size);
    } else {
        for (const char* p = value.data(); p < value.data() + size; p = g_utf8_next_char(p)) {
            const gunichar c = g_utf8_get_char(p);
            if (c < 0x10000) {
                units.push_back(static_cast<unsigned short>(c));
            } else {
                units.push_back(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            }
        }
    }
    JSStringRef string = JSStringCreateWithCharacters(units.data(), units.size());
    engine::Value result = JSValueMakeString(engineContext_, string);
    JSStringRelease(string);
    return result;
}

engine::Value CallContext::keep(GRef<JSCValue> value) {
    if (!value) return undefined();
    kept_.push_back(std::move(value));
    return jscValueGetJSValue(kept_.back().get());
}

bool CallContext::hasPendingException() const {
    return context_ && (scriptException_ || jsc_context_get_exception(context_.get()));
}

engine::Value CallContext::finish(engine::Value result, engine::Value* exception) {
    if (!context_) return result;
    JSCException* pending = jsc_context_get_exception(context_.get());
    if (!pending && !scriptException_) return result;
    GRef<JSCException> kept = scriptException_ ? std::move(scriptException_) : GRef<JSCException>(pending);
    jsc_context_clear_exception(context_.get());
    if (exception) *exception = thrownValue(context_.get(), kept.get());
    return undefined();
}

engine::Value CallContext::fail(const std::exception& error, engine::Value* exception) {
    // A script exception raised while the member ran wins over the member's own error,
    // which it usually caused.
    if (!hasPendingException() && context_) js::throwError(context_.get(), errorText(error));
    return finish(undefined(), exception);
}

engine::Value CallContext::invalidInstance(engine::Value* exception) {
    if (context_) jsc_context_throw_with_name(context_.get(), "TypeError", "invalid instance type in method");
    return finish(undefined(), exception);
}

}  // namespace velmora
