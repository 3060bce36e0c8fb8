#include "VelmoraKit/runtime/ClassBuilder.h"

#include "VelmoraKit/runtime/RunScope.h"

#include <map>

namespace velmora {

namespace {

// The undefined that missing arguments read as, one per context for the length of its
// run: making a wrapper for each missing argument and releasing it after the call
// cost more than many a member's own work. Released when the run ends, since a
// wrapper holds its context.
struct MissingArgumentValue {
    std::map<JSCContext*, JSValueRef> byContext;
    void runDidEnd() { byContext.clear(); }
};

}  // namespace

JSCValue* CallContext::argument(size_t index) {
    if (args_ && index < args_->len) return static_cast<JSCValue*>(g_ptr_array_index(args_, index));
    JSValueRef undefined;
    if (auto scope = RunScope::of(context_); scope && !scope->hasEnded()) {
        JSValueRef& kept = scope->state<MissingArgumentValue>()->byContext[context_];
        if (!kept) kept = js::undefined(context_);
        undefined = kept;
    } else {
        undefined = js::undefined(context_);
    }
    // Held by the call as well: a member may end the run, and with it the kept value.
    undefinedValues_.push_back(std::move(undefined));
    return undefinedValues_.back().get();
}

namespace binding {

JSCValue* invalidInstance(JSCContext* ctx) {
    jsc_context_throw_with_name(ctx, "TypeError", "invalid instance type in method");
    return jsc_value_new_undefined(ctx);
}

ScriptExceptionCapture::ScriptExceptionCapture(JSCContext* ctx) : context_(ctx) {
    jsc_context_push_exception_handler(
        ctx,
        [](JSCContext* c, JSCException* exception, gpointer data) {
            auto* self = static_cast<ScriptExceptionCapture*>(data);
            self->captured_ = GRef<JSCException>(exception);  // the last one wins
            jsc_context_clear_exception(c);
        },
        this, nullptr);
}

ScriptExceptionCapture::~ScriptExceptionCapture() { jsc_context_pop_exception_handler(context_); }

bool ScriptExceptionCapture::rethrow() {
    if (!captured_) return false;
    jsc_context_throw_exception(context_, captured_.get());
    captured_.reset();
    return true;
}

gpointer refusingConstructor(GPtrArray*, gpointer jsName) {
    JSCContext* ctx = jsc_context_get_current();
    GRef<JSCException> exception = adoptGRef(
        jsc_exception_new_with_name_printf(ctx, "TypeError", "%s is not a constructor.", static_cast<const char*>(jsName)));
    jsc_context_throw_exception(ctx, exception.get());
    return nullptr;
}

namespace {

// The accessors of read-write properties, with the values a bridge may hand over for
// its objects (rememberPropertyValues). They are kept in a weak map of this closure,
// which no script can see, list or change: each object maps to the names' columns
// (shared by one hand-over) and its row. A script assignment to any property of the
// object drops them, and from then on every read asks native code again. Nothing here
// calls a global or a prototype method a script could have replaced: the map's
// methods are bound before any script runs. (A map rather than a private field on each
// object: handing over a thousand objects' values costs a tenth as much.)
constexpr const char* kAccessorSource = R"JS((function () {
    const remembered = new WeakMap();
    const lookUp = WeakMap.prototype.get.bind(remembered);
    const keep = WeakMap.prototype.set.bind(remembered);
    const drop = WeakMap.prototype.delete.bind(remembered);
    const InvalidInstance = TypeError;
    // Read on an object of another class (through Reflect.get, or a copied accessor),
    // the native member is missing: said as a method called that way says it.
    function check(o, m) {
        if (typeof o[m] !== 'function') throw new InvalidInstance('invalid instance type in method');
    }
    function define(p, n, g, s) {
        Object.defineProperty(p, n, { get() {
            const entry = lookUp(this);
            if (entry !== undefined) {
                const k = entry[0][n], row = entry[1];
                if (k !== undefined && k < row.length) { const v = row[k]; if (v !== undefined) return v }
            }
            check(this, g);
            return this[g]();
        }, set(v) { drop(this); check(this, s); this[s](v); }, configurable: true, enumerable: true });
    }
    define.all = function (constructor, names, getters, setters) {
        const p = constructor.prototype;
        for (let k = 0; k < names.length; k++) define(p, names[k], getters[k], setters[k]);
    };
    define.remember = function (objects, names, rows) {
        const columns = { __proto__: null };
        for (let k = 0; k < names.length; k++) columns[names[k]] = k;
        for (let i = 0; i < objects.length && i < rows.length; i++) {
            const o = objects[i], row = rows[i];
            if (!row || typeof o !== 'object' || o === null) continue;
            keep(o, [columns, row]);
        }
    };
    return define;
})())JS";

JSValueRef accessorDefinition(JSCContext* ctx) {
    // Compiled once per context, not once per property.
    return js::runtimeFunction(ctx, "_velmora_defineAccessor", kAccessorSource);
}

}  // namespace

void defineAccessors(JSCContext* ctx, JSCValue* constructor, const std::vector<AccessorNames>& accessors) {
    if (accessors.empty()) return;
    // One call for the whole class: each call into the engine through the GLib API
    // boxes its arguments and costs far more than defining one accessor.
    std::vector<const char*> names, getters, setters;
    for (const auto& a : accessors) {
        names.push_back(a.name.c_str());
        getters.push_back(a.getter.c_str());
        setters.push_back(a.setter.c_str());
    }
    names.push_back(nullptr);
    getters.push_back(nullptr);
    setters.push_back(nullptr);
    JSValueRef all = js::property(accessorDefinition(ctx).get(), "all");
    JSValueRef nameList = js::adopt(jsc_value_new_array_from_strv(ctx, names.data()));
    JSValueRef getterList = js::adopt(jsc_value_new_array_from_strv(ctx, getters.data()));
    JSValueRef setterList = js::adopt(jsc_value_new_array_from_strv(ctx, setters.data()));
    js::adopt(jsc_value_function_call(all.get(), JSC_TYPE_VALUE, constructor, JSC_TYPE_VALUE, nameList.get(), JSC_TYPE_VALUE,
                                      getterList.get(), JSC_TYPE_VALUE, setterList.get(), G_TYPE_NONE));
}

}  // namespace binding

void rememberPropertyValues(JSCContext* ctx, JSCValue* objects, const std::string& namesJSON, const std::string& rowsJSON) {
    // Only a speed-up: whatever goes wrong here leaves the objects reading natively,
    // and raises nothing in the script.
    jsc_context_push_exception_handler(
        ctx, [](JSCContext* c, JSCException*, gpointer) { jsc_context_clear_exception(c); }, nullptr, nullptr);
    JSValueRef remember = js::property(binding::accessorDefinition(ctx).get(), "remember");
    JSValueRef names = js::adopt(jsc_value_new_from_json(ctx, namesJSON.c_str()));
    JSValueRef rows = js::adopt(jsc_value_new_from_json(ctx, rowsJSON.c_str()));
    if (js::isFunction(remember.get()) && names && rows && jsc_value_is_array(names.get()) && jsc_value_is_array(rows.get()))
        js::adopt(jsc_value_function_call(remember.get(), JSC_TYPE_VALUE, objects, JSC_TYPE_VALUE, names.get(), JSC_TYPE_VALUE,
                                          rows.get(), G_TYPE_NONE));
    jsc_context_pop_exception_handler(ctx);
}

}  // namespace velmora
