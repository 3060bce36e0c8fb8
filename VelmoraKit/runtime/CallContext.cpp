#include "VelmoraKit/runtime/CallContext.h"

#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/ScriptPosition.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace velmora {

namespace {

// Whether calls come through the engine's C API, else through its GLib API (see
// EngineInternals.h). Decided before the first bridge function is made.
bool internals() {
    static const bool usable = engine::internalsUsable();
    return usable;
}

// Calls through the GLib API. The member callbacks are the same functions either way;
// on this path the engine values they take and answer are borrowed JSCValue pointers
// instead, which the call's frame holds until the engine has taken the result.
namespace glib {

JSCValue* value(engine::Value value) { return reinterpret_cast<JSCValue*>(const_cast<engine::Object>(value)); }
engine::Value engineValue(JSCValue* value) { return reinterpret_cast<engine::Value>(value); }

struct Frame {
    const char* name;
    std::vector<GRef<JSCValue>> held;
    Frame* outer;
};
thread_local Frame* innermostFrame = nullptr;

// Held by the innermost frame: the value a member answers outlives its CallContext.
engine::Value hold(GRef<JSCValue> made) {
    if (!made) return nullptr;
    JSCValue* raw = made.get();
    if (innermostFrame) innermostFrame->held.push_back(std::move(made));
    return engineValue(raw);
}

struct Function {
    engine::FunctionCallback callback;
    std::string name;
};

// The one native function behind every bridge function on this path. Its script
// wrapper (withThis in the accessors' closure) passes the object it was called on
// first, which the GLib API would not hand over.
JSCValue* call(GPtrArray* arguments, gpointer data) {
    const auto* function = static_cast<const Function*>(data);
    JSCContext* ctx = jsc_context_get_current();
    Frame frame{function->name.c_str(), {}, innermostFrame};
    innermostFrame = &frame;
    const size_t count = arguments && arguments->len ? arguments->len - 1 : 0;
    const auto* values = arguments && arguments->len ? reinterpret_cast<const engine::Value*>(arguments->pdata) : nullptr;
    engine::Object thisObject = values ? const_cast<engine::Object>(values[0]) : nullptr;
    engine::Value exception = nullptr;
    engine::Value result = function->callback(nullptr, nullptr, thisObject, count, values ? values + 1 : nullptr, &exception);
    JSCValue* answer = result ? static_cast<JSCValue*>(g_object_ref(value(result))) : jsc_value_new_undefined(ctx);
    innermostFrame = frame.outer;
    return answer;
}

}  // namespace glib

// The innermost bridge call of this thread (all script work runs on the main thread).
thread_local CallContext* innermost = nullptr;

// The engine's string values of a context's recent short results, by their text:
// members answer the same few texts again and again (a name, a state, a unit). The
// engine copies a string's characters each time it makes a value of it, so a loop of
// such calls would fill the heap with copies of one text and spend its time making
// and collecting them; a value made once stands for all of them, since a script
// cannot tell two equal strings apart. Each value stays protected while it is listed
// here, and is let go when another text takes its place or its context goes.
constexpr size_t kRecentTextBytes = 64;
class RecentValues {
public:
    explicit RecentValues(engine::Context ctx) : context_(ctx) {}
    ~RecentValues() {
        for (auto& entry : entries_)
            if (entry.value) JSValueUnprotect(context_, entry.value);
    }
    RecentValues(const RecentValues&) = delete;
    RecentValues& operator=(const RecentValues&) = delete;

    // The engine value of `text` (UTF-8 without a NUL, at most kRecentTextBytes long),
    // made by `make` when no recent one is listed. Call with the engine's lock held.
    template <typename Make>
    engine::Value value(const std::string& text, Make make) {
        Entry& entry = entries_[std::hash<std::string>{}(text) % entries_.size()];
        if (entry.value && entry.text == text) return entry.value;
        engine::Value made = make();
        JSValueProtect(context_, made);
        if (entry.value) JSValueUnprotect(context_, entry.value);
        entry.text = text;
        entry.value = made;
        return made;
    }

private:
    struct Entry {
        std::string text;
        engine::Value value = nullptr;
    };
    engine::Context context_;
    std::array<Entry, 64> entries_;
};

// The contexts whose bridge functions may be called, by their engine context. A run
// has a handful (its main context and its modules'), so a list with the last one
// found first costs less than any map.
struct KnownContext {
    engine::Context engineContext;
    JSCContext* context;
    std::unique_ptr<RecentValues> recentValues;
};
// Never destroyed: a context still listed when the process exits keeps its values, as
// the engine is no longer there to take them back.
thread_local std::vector<KnownContext>& knownContexts = *new std::vector<KnownContext>;

KnownContext* findKnownContext(engine::Context ctx) {
    for (size_t i = knownContexts.size(); i-- > 0;) {
        if (knownContexts[i].engineContext != ctx) continue;
        if (i + 1 != knownContexts.size()) std::swap(knownContexts[i], knownContexts.back());
        return &knownContexts.back();
    }
    return nullptr;
}

JSCContext* knownContext(engine::Context ctx) {
    KnownContext* known = findKnownContext(ctx);
    return known ? known->context : nullptr;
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

// The same value through the GLib API alone: thrown into a script function that
// catches it and answers it.
OwnedValue caughtValue(JSCContext* ctx, JSCException* kept) {
    OwnedValue thrower =
        js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(throwRethrown), nullptr, nullptr, JSC_TYPE_VALUE));
    OwnedValue catcher = js::evaluateRuntimeSource(ctx, "(function (f) { try { f() } catch (e) { return e } })");
    if (!js::isFunction(catcher.get())) return nullptr;
    JSCException* outer = std::exchange(rethrown, kept);
    OwnedValue value = js::adopt(jsc_value_function_call(catcher.get(), JSC_TYPE_VALUE, thrower.get(), G_TYPE_NONE));
    rethrown = outer;
    return value;
}

engine::Value thrownValue(JSCContext* ctx, JSCException* kept) {
    OwnedValue thrower =
        js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(throwRethrown), nullptr, nullptr, JSC_TYPE_VALUE));
    JSCException* outer = std::exchange(rethrown, kept);
    engine::Value value = nullptr;
    JSObjectCallAsFunction(jscContextGetJSContext(ctx), const_cast<engine::Object>(jscValueGetJSValue(thrower.get())), nullptr,
                           0, nullptr, &value);
    rethrown = outer;
    return value;
}

// Numbers, Booleans, undefined and null live in the engine's values themselves, not on
// its heap: a value's 64 bits hold a 32-bit integer under a tag, a double offset by
// 2^49, or one of a few fixed patterns. Reading and making them from those bits needs
// none of the C API, each function of which takes the engine's lock and releases it
// again, which costs more than the rest of reading a number argument. That layout is
// the engine's own, not its API's promise, so it is used only once this process has
// checked it against the API (checkLayout, at the first context); where they differ,
// every value goes through the API.
namespace immediate {

constexpr uint64_t kNumberTag = 0xfffe000000000000ull;
constexpr uint64_t kDoubleOffset = 1ull << 49;
constexpr uint64_t kFalse = 0x6;
constexpr uint64_t kTrue = 0x7;
constexpr uint64_t kUndefined = 0xa;
constexpr uint64_t kNull = 0x2;

uint64_t bitsOf(engine::Value value) { return uint64_t(reinterpret_cast<uintptr_t>(value)); }
engine::Value valueOf(uint64_t bits) { return reinterpret_cast<engine::Value>(uintptr_t(bits)); }

std::optional<double> number(engine::Value value) {
    const uint64_t bits = bitsOf(value);
    if ((bits & kNumberTag) == kNumberTag) return double(int32_t(uint32_t(bits)));
    if (bits & kNumberTag) return std::bit_cast<double>(bits - kDoubleOffset);
    return std::nullopt;
}

std::optional<bool> boolean(engine::Value value) {
    const uint64_t bits = bitsOf(value);
    if (bits == kTrue || bits == kFalse) return bits == kTrue;
    return std::nullopt;
}

bool isUndefinedOrNull(engine::Value value) { return bitsOf(value) == kUndefined || bitsOf(value) == kNull; }

// Not a string, object, symbol or big integer (whatever lives on the heap).
bool isImmediate(engine::Value value) {
    return number(value) || boolean(value) || isUndefinedOrNull(value);
}

// As the engine makes it: one NaN for all, and integers that fit 32 bits (but -0) as
// integers.
engine::Value fromNumber(double number) {
    if (std::isnan(number)) number = std::numeric_limits<double>::quiet_NaN();
    if (number >= double(std::numeric_limits<int32_t>::min()) && number <= double(std::numeric_limits<int32_t>::max())) {
        const auto integer = int32_t(number);
        if (double(integer) == number && !(number == 0 && std::signbit(number)))
            return valueOf(kNumberTag | uint32_t(integer));
    }
    return valueOf(std::bit_cast<uint64_t>(number) + kDoubleOffset);
}

engine::Value fromBoolean(bool value) { return valueOf(value ? kTrue : kFalse); }

bool sameNumber(double a, double b) { return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// True when the engine of this process lays its values out as above, in both
// directions, for numbers at the edges of each form.
bool checkLayout(engine::Context ctx) {
    const double samples[] = {0.0,
                              -0.0,
                              1.0,
                              -1.0,
                              0.5,
                              -2.75,
                              double(std::numeric_limits<int32_t>::max()),
                              double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max()) + 1,
                              double(std::numeric_limits<int32_t>::min()) - 1,
                              1e300,
                              -1e-300,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN()};
    for (double sample : samples) {
        engine::Value made = JSValueMakeNumber(ctx, sample);
        if (made != fromNumber(sample) || JSValueGetType(ctx, made) != kJSTypeNumber) return false;
        const auto read = number(made);
        if (!read || !sameNumber(*read, sample) || !sameNumber(*read, JSValueToNumber(ctx, made, nullptr))) return false;
    }
    if (JSValueMakeBoolean(ctx, true) != fromBoolean(true) || JSValueMakeBoolean(ctx, false) != fromBoolean(false) ||
        bitsOf(JSValueMakeUndefined(ctx)) != kUndefined || bitsOf(JSValueMakeNull(ctx)) != kNull)
        return false;
    JSStringRef text = JSStringCreateWithUTF8CString("1");
    const bool stringIsNoImmediate = !isImmediate(JSValueMakeString(ctx, text));
    JSStringRelease(text);
    return stringIsNoImmediate;
}

}  // namespace immediate

}  // namespace

CallContext::CallContext(engine::Context ctx, engine::Object thisObject, size_t count, const engine::Value arguments[])
    : engineContext_(ctx), thisObject_(thisObject), count_(count), arguments_(arguments) {
    JSCContext* known = internals() ? knownContext(ctx) : jsc_context_get_current();
    if (known) {
        context_ = GRef<JSCContext>(known);
    } else {
        // A context whose JSCContext went away while its functions stay callable: the
        // engine makes a new one, as it does for its own callbacks.
        context_ = jscContextGetOrCreate(JSContextGetGlobalContext(ctx));
    }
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
    // Before the context may go with the last reference to it.
    if (holdsEngine_) JSUnlock(engineContext_);
    innermost = outer_;
    if (!context_) return;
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

void CallContext::addContext(JSCContext* ctx) {
    if (!internals()) return;
    engine::Context engineContext = jscContextGetJSContext(ctx);
    knownContexts.push_back({engineContext, ctx, std::make_unique<RecentValues>(engineContext)});
}

bool CallContext::valueBitsHold(engine::Context ctx) { return immediate::checkLayout(ctx); }

bool CallContext::usesEngineInternals() { return internals(); }

GRef<JSCValue> CallContext::makeFunction(JSCContext* ctx, const char* name, engine::FunctionCallback callback) {
    if (internals()) {
        JSStringRef functionName = name ? JSStringCreateWithUTF8CString(name) : nullptr;
        engine::Object function = JSObjectMakeFunctionWithCallback(jscContextGetJSContext(ctx), functionName, callback);
        if (functionName) JSStringRelease(functionName);
        return jscContextGetOrCreateValue(ctx, function);
    }
    auto* function = new glib::Function{callback, name ? name : ""};
    OwnedValue native = js::adopt(jsc_value_new_function_variadic(
        ctx, nullptr, G_CALLBACK(glib::call), function, [](gpointer data) { delete static_cast<glib::Function*>(data); },
        JSC_TYPE_VALUE));
    OwnedValue withThis = js::property(ClassRegistry::of(ctx).accessorDefinition().get(), "withThis");
    if (!js::isFunction(withThis.get())) throw LocalizedError("The script engine could not make a native function.");
    return js::adopt(jsc_value_function_call(withThis.get(), JSC_TYPE_VALUE, native.get(), G_TYPE_STRING, name ? name : "",
                                             G_TYPE_NONE));
}

engine::Value CallContext::holdResult(GRef<JSCValue> value) { return glib::hold(std::move(value)); }

const char* CallContext::functionName() { return glib::innermostFrame ? glib::innermostFrame->name : ""; }

void CallContext::removeContext(JSCContext* ctx) {
    std::erase_if(knownContexts, [ctx](const KnownContext& known) { return known.context == ctx; });
}

void CallContext::holdEngine() const {
    if (holdsEngine_ || !engineContext_) return;
    JSLock(engineContext_);
    holdsEngine_ = true;
}


engine::Value CallContext::rawArgument(size_t index) const {
    if (index < count_) return arguments_[index];
    return undefined();
}

namespace {
JSCValue* argumentValue(const CallContext& call, size_t index) { return glib::value(call.rawArgument(index)); }
}  // namespace

JSCValue* CallContext::argument(size_t index) {
    if (!internals()) return argumentValue(*this, index);
    kept_.push_back(jscContextGetOrCreateValue(context_.get(), rawArgument(index)));
    return kept_.back().get();
}

std::optional<double> CallContext::numberArgument(size_t index) const {
    if (index >= count_) return std::nullopt;
    if (internals()) return immediate::number(rawArgument(index));
    if (JSCValue* value = argumentValue(*this, index); jsc_value_is_number(value)) return jsc_value_to_double(value);
    return std::nullopt;
}

std::optional<bool> CallContext::booleanArgument(size_t index) const {
    if (index >= count_) return std::nullopt;
    if (internals()) return immediate::boolean(rawArgument(index));
    if (JSCValue* value = argumentValue(*this, index); jsc_value_is_boolean(value)) return jsc_value_to_boolean(value);
    return std::nullopt;
}

std::optional<std::string> CallContext::textArgument(size_t index) const {
    if (index >= count_) return std::nullopt;
    engine::Value value = rawArgument(index);
    std::string text;
    if (!internals()) {
        if (!jsc_value_is_string(glib::value(value))) return std::nullopt;
        text = js::toString(glib::value(value));
    } else {
        if (immediate::isImmediate(value)) return std::nullopt;
        holdEngine();
        if (JSValueGetType(engineContext_, value) != kJSTypeString) return std::nullopt;
        text = js::engineText(engineContext_, value);
    }
    // Past the bound the typed reading raises its error.
    if (text.size() > kMaximumConversionTextBytes) return std::nullopt;
    return text;
}

bool CallContext::isUndefinedOrNull(size_t index) const {
    if (index >= count_) return true;
    if (internals()) return immediate::isUndefinedOrNull(rawArgument(index));
    JSCValue* value = argumentValue(*this, index);
    return jsc_value_is_undefined(value) || jsc_value_is_null(value);
}

InstanceHolder* CallContext::instance() const {
    if (!thisObject_ || !context_) return nullptr;
    return ClassRegistry::holderBehind(context_.get(), thisObject_);
}

engine::Value CallContext::undefined() const {
    if (internals()) return immediate::valueOf(immediate::kUndefined);
    return glib::hold(js::undefined(context_.get()));
}
engine::Value CallContext::null() const {
    if (internals()) return immediate::valueOf(immediate::kNull);
    return glib::hold(js::null(context_.get()));
}
engine::Value CallContext::number(double value) const {
    if (internals()) return immediate::fromNumber(value);
    return glib::hold(js::number(context_.get(), value));
}
engine::Value CallContext::boolean(bool value) const {
    if (internals()) return immediate::fromBoolean(value);
    return glib::hold(js::boolean(context_.get(), value));
}

engine::Value CallContext::text(const std::string& value) {
    // Converted here only when it is UTF-8 of a size the engine takes; anything else
    // goes the way of every other text handed to a script, which decides (and raises)
    // what becomes of it.
    if (!internals()) return keep(js::string(context_.get(), value));
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    const size_t size = value.size();
    if (size > size_t(std::numeric_limits<int32_t>::max())) return keep(js::string(context_.get(), value));
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; ++i) ascii = bytes[i] < 0x80;
    if (!ascii && !g_utf8_validate_len(value.data(), size, nullptr)) return keep(js::string(context_.get(), value));
    holdEngine();
    // The engine reads UTF-8 itself, into a string of bytes when it is all ASCII, but
    // only up to a NUL.
    if (!std::memchr(bytes, 0, size)) {
        auto make = [&] {
            JSStringRef string = JSStringCreateWithUTF8CString(value.c_str());
            engine::Value result = JSValueMakeString(engineContext_, string);
            JSStringRelease(string);
            return result;
        };
        if (size <= kRecentTextBytes)
            if (KnownContext* known = findKnownContext(engineContext_)) return known->recentValues->value(value, make);
        return make();
    }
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

void FixedPropertyName::declare(const char* propertyName) {
    if (text.empty()) {
        text = propertyName;
        // On the GLib path objects keep no values: there is no name to make.
        if (internals()) name = JSStringCreateWithUTF8CString(propertyName);
    } else if (text != propertyName) {
        ambiguous = true;
    }
}

void CallContext::keepOnInstance(const FixedPropertyName& name, engine::Value value) {
    if (!name.name || name.ambiguous || !callsTheObjectItself()) return;
    if (!value || JSValueGetType(engineContext_, value) == kJSTypeObject) return;
    engine::Object define = ClassRegistry::of(context_.get()).accessorFunction(ClassRegistry::AccessorFunction::fix);
    if (!define) return;
    const engine::Value arguments[] = {thisObject_, JSValueMakeString(engineContext_, name.name), value};
    // Only a speed-up: a failure leaves the property read natively, and raises nothing.
    engine::Value ignored = nullptr;
    JSObjectCallAsFunction(engineContext_, define, nullptr, 3, arguments, &ignored);
}

bool CallContext::callsTheObjectItself() {
    if (!internals() || !thisObject_ || !context_ || hasPendingException()) return false;
    holdEngine();
    // Only on the bridge object itself, never through a proxy (whose traps are script code).
    InstanceHolder* holder = instance();
    return holder && holder->scriptObject == thisObject_;
}

void CallContext::keepLive(engine::Value value, uint32_t generation) {
    if (!callsTheObjectItself()) return;
    const std::optional<double> index = numberArgument(0);
    // The accessors pass their own small index; anything else keeps nothing.
    if (!index || !(*index >= 0 && *index < 256) || *index != std::floor(*index)) return;
    if (!value || JSValueGetType(engineContext_, value) == kJSTypeObject) return;
    engine::Object keep = ClassRegistry::of(context_.get()).accessorFunction(ClassRegistry::AccessorFunction::keepLive);
    if (!keep) return;
    const engine::Value arguments[] = {thisObject_, JSValueMakeNumber(engineContext_, *index), value,
                                       JSValueMakeNumber(engineContext_, double(generation))};
    // Only a speed-up: a failure leaves the property read natively, and raises nothing.
    engine::Value ignored = nullptr;
    JSObjectCallAsFunction(engineContext_, keep, nullptr, 4, arguments, &ignored);
}

void CallContext::keepNumbers(std::span<double> numbers, std::shared_ptr<BridgeObject> owner) {
    if (numbers.empty() || !owner || !callsTheObjectItself()) return;
    engine::Object keep = ClassRegistry::of(context_.get()).accessorFunction(ClassRegistry::AccessorFunction::keepNumbers);
    if (!keep) return;
    // The array holds the instance, and so its numbers, until the engine collects it.
    auto* held = new std::shared_ptr<BridgeObject>(std::move(owner));
    engine::Value ignored = nullptr;
    engine::Object array = JSObjectMakeTypedArrayWithBytesNoCopy(
        engineContext_, kJSTypedArrayTypeFloat64Array, numbers.data(), numbers.size_bytes(),
        [](void*, void* instance) { delete static_cast<std::shared_ptr<BridgeObject>*>(instance); }, held, &ignored);
    // Without an array the engine has already called the deallocator (its buffer went).
    if (!array) return;
    const engine::Value arguments[] = {thisObject_, array};
    JSObjectCallAsFunction(engineContext_, keep, nullptr, 2, arguments, &ignored);
}

engine::Value CallContext::keep(GRef<JSCValue> value) {
    if (!value) return undefined();
    if (!internals()) return glib::hold(std::move(value));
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
    if (!internals()) {
        // The engine throws the context's exception when the GLib function returns.
        placeAtScriptLine(caughtValue(context_.get(), kept.get()).get());
        jsc_context_throw_exception(context_.get(), kept.get());
        return nullptr;
    }
    if (exception) {
        *exception = thrownValue(context_.get(), kept.get());
        placeAtScriptLine(jscContextGetOrCreateValue(context_.get(), *exception).get());
    }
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

void CallContext::placeAtScriptLine(JSCValue* value) {
    if (!value || !context_) return;
    if (!js::isRuntimePosition(value)) return;
    const std::optional<unsigned> line = innermostScriptLine(context_.get());
    if (!line) return;
    JSCContext* ctx = context_.get();
    jsc_value_object_set_property(value, "line", OwnedValue(js::adopt(jsc_value_new_number(ctx, *line))).get());
    OwnedValue none = js::adopt(jsc_value_new_undefined(ctx));
    jsc_value_object_set_property(value, "column", none.get());
    jsc_value_object_set_property(value, "sourceURL", none.get());
}

}  // namespace velmora
