/*
 * Gives a script its name and takes the results it hands back. A shortcut output is checked,
 * converted to a native value, stored in the run's scope, where the getter reads it again, and
 * then passed to the hooks; a widget and the completion go to the hooks alone. Where there is no
 * scope or there are no hooks, that step is skipped without an error. An unsupported value throws
 * a ScriptBridgeError before anything is stored or forwarded.
 */
#include "VelmoraKit/bridges/ScriptBridge.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <cmath>

namespace velmora {

VELMORA_INSTALL_BRIDGE(ScriptBridge)

namespace {

// What JSON can hold: text, finite numbers, Booleans, null, arrays and dictionaries.
bool isValidJSON(const NativeValue& value) {
    // Recurses through arrays and dictionaries and stops at the first value that does not fit: {a:
    // [1, NaN]} fails at NaN, which makes the array and then the dictionary invalid.
    return std::visit(
        [](const auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) return std::isfinite(v);
            else if constexpr (std::is_same_v<V, NativeArray>) {
                for (const auto& e : v) if (!isValidJSON(e)) return false;
                return true;
            } else if constexpr (std::is_same_v<V, NativeDictionary>) {
                for (const auto& [k, e] : v) if (!isValidJSON(e)) return false;
                return true;
            } else if constexpr (std::is_same_v<V, Date> || std::is_same_v<V, std::shared_ptr<BridgeObject>>) {
                // This catches a date or native object nested in the output;
                // setShortcutOutputValue() turns away one given directly before converting it.
                return false;
            } else {
                return true;
            }
        },
        value.value);
}

}  // namespace

ScriptBridgeError ScriptBridgeError::make(Kind kind) {
    switch (kind) {
    case Kind::arrayOutputNotSupported:
        return {kind, "Outputting an array is not currently supported. Consider wrapping your array in a dictionary before outputting it: {\"value\": myArray}"};
    case Kind::invalidShortcutOutput:
        return {kind, "Unsupported shortcut output."};
    case Kind::invalidWidget:
        break;
    }
    // invalidWidget leaves the switch and is built here, so the function returns a value on every
    // path.
    return {Kind::invalidWidget, "Unsupported widget."};
}

void ScriptBridge::declare(ClassBuilder<ScriptBridge>& c) {
    c.staticMethod<&ScriptBridge::name>("name")
        .staticMethod<&ScriptBridge::shortcutOutputValue>("shortcutOutput")
        .staticMethod<&ScriptBridge::complete>("complete")
        .staticMethod<&ScriptBridge::setShortcutOutputValue>("setShortcutOutput", {"value"})
        .staticMethod<&ScriptBridge::setWidget>("setWidget", {"widget"});
}

std::string ScriptBridge::name(CallContext& call) {
    auto scope = RunScope::of(call.context());
    return scope ? scope->shownScriptName : std::string();
}

OwnedValue ScriptBridge::shortcutOutputValue(CallContext& call) {
    auto scope = RunScope::of(call.context());
    // An output that was never set and one taken back with null read the same.
    if (!scope || !scope->shortcutOutput) return js::null(call.context());
    return toJS(call.context(), *scope->shortcutOutput);
}

void ScriptBridge::complete() {
    if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->completeScript();
}

// Any value: what it is decides what the shortcut gets, or which error the script does.
void ScriptBridge::setShortcutOutputValue(CallContext& call, OwnedValue given) {
    JSCValue* value = given.get();
    std::optional<NativeValue> output;
    if (jsc_value_is_null(value)) {
        // Null takes back an earlier output: the empty optional is still stored and forwarded
        // below.
        output.reset();
    } else if (jsc_value_is_boolean(value) || jsc_value_is_string(value) || jsc_value_is_number(value)) {
        output = nativeForm(value);
    } else if (jsc_value_is_object(value) && !js::isDate(value) && !js::nativeObject(value)) {
        NativeValue converted;
        // The conversion's own error is replaced, so a script gets the same error for a cycle as
        // for other unsupported values.
        try {
            converted = nativeForm(value);
        } catch (const LocalizedError&) {
            throw ScriptBridgeError::make(ScriptBridgeError::Kind::invalidShortcutOutput);  // a cycle
        }
        if (!isValidJSON(converted)) throw ScriptBridgeError::make(ScriptBridgeError::Kind::invalidShortcutOutput);
        output = std::move(converted);
    } else {
        throw ScriptBridgeError::make(ScriptBridgeError::Kind::invalidShortcutOutput);
    }
    // The scope is updated first, so it already holds the new output when the hooks are told.
    if (auto scope = RunScope::of(call.context())) scope->shortcutOutput = output;
    if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->setShortcutOutput(output);
}

// Any value: null takes the widget away, a widget sets it, and anything else, undefined
// included, is the widget error rather than a type error.
void ScriptBridge::setWidget(OwnedValue widget) {
    if (jsc_value_is_null(widget.get())) {
        if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->setWidget(nullptr);
        return;
    }
    // A native object that is no widget provider casts to null, just as a missing object does, so
    // both end in the same error.
    auto provider = std::dynamic_pointer_cast<WidgetDataProvider>(js::nativeObject(widget.get()));
    if (!provider) throw ScriptBridgeError::make(ScriptBridgeError::Kind::invalidWidget);
    // Asked for before the hooks are called, so an exception here leaves the current widget in
    // place.
    auto data = provider->widgetData();
    if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->setWidget(data);
}

}  // namespace velmora
