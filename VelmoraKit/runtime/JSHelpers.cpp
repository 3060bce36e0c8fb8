#include "VelmoraKit/runtime/JSHelpers.h"

#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/RuntimeValues.h"
#include "VelmoraKit/core/PlatformExtensions.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

namespace velmora::js {

namespace {

// Marks the runtime's own sources; errors raised inside them carry it as "sourceURL".
constexpr const char* kRuntimeSourceURI = "velmora-runtime:";

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-8 form of a string value, read from its UTF-16 units: paired surrogates
// become one character, a lone surrogate becomes U+FFFD, a zero unit stays the
// character U+0000. (The engine's own UTF-8 conversion stops at a lone surrogate and
// drops the rest; its JSON form escapes it, but a text read that way went through
// three conversions.) The length is counted first, so a long text (a file's contents)
// is written once into a string of its exact size.
std::string utf8OfUnits(const unsigned short* units, size_t count) {
    size_t length = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned unit = units[i];
        if (unit < 0x80) length += 1;
        else if (unit < 0x800) length += 2;
        else if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(units[i + 1])) length += 4, ++i;
        else length += 3;  // a lone surrogate's U+FFFD too
    }
    std::string out(length, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (size_t i = 0; i < count; ++i) {
        unsigned c = units[i];
        if (c < 0x80) {
            *p++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00u);
            *p++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            *p++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *p++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string textOf(::JSContextRef ctx, ::JSValueRef string) {
    ::JSStringRef text = ctx ? JSValueToStringCopy(ctx, string, nullptr) : nullptr;
    if (!text) return "";
    std::string out = utf8OfUnits(JSStringGetCharactersPtr(text), JSStringGetLength(text));
    JSStringRelease(text);
    return out;
}

void appendUnits(std::u16string& out, gunichar c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        out += char16_t(0xD800 + ((c - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// A string's UTF-16 units through the GLib API: its JSON form, where the engine writes
// every character as UTF-8 but escapes lone surrogates (and control characters), read
// back.
std::u16string unitsFromJSON(JSCValue* string) {
    GCharPtr json(jsc_value_to_json(string, 0));
    std::u16string out;
    if (!json) return out;
    std::string_view in(json.get());
    if (in.size() < 2 || in.front() != '"' || in.back() != '"') return out;
    in = in.substr(1, in.size() - 2);
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        if (in[i] != '\\') {
            const gunichar c = g_utf8_get_char_validated(in.data() + i, gssize(in.size() - i));
            if (c == gunichar(-1) || c == gunichar(-2)) return out;
            appendUnits(out, c);
            i = size_t(g_utf8_next_char(in.data() + i) - in.data());
            continue;
        }
        if (i + 1 >= in.size()) return out;
        const char escaped = in[i + 1];
        i += 2;
        switch (escaped) {
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u': {
            if (i + 4 > in.size()) return out;
            unsigned unit = 0;
            for (size_t k = i; k < i + 4; ++k) {
                const int digit = g_ascii_xdigit_value(in[k]);
                if (digit < 0) return out;
                unit = unit * 16 + unsigned(digit);
            }
            i += 4;
            out += char16_t(unit);
            break;
        }
        default: out += char16_t(escaped); break;
        }
    }
    return out;
}

std::string stringValue(JSCValue* string) {
    JSCContext* ctx = jsc_value_get_context(string);
    if (!ctx) return "";
    if (!engine::internalsUsable()) {
        const std::u16string units = unitsFromJSON(string);
        return utf8OfUnits(reinterpret_cast<const unsigned short*>(units.data()), units.size());
    }
    return textOf(jscContextGetJSContext(ctx), jscValueGetJSValue(string));
}

}  // namespace

std::string engineText(const OpaqueJSContext* ctx, const OpaqueJSValue* string) { return textOf(ctx, string); }

std::u16string stringUnits(JSCValue* string) { return unitsFromJSON(string); }

JSCContext* currentContext() { return CallContext::current(); }

// Runs a small piece of JavaScript kept on the global object under a runtime name,
// creating it on first use in a context. The function is part of the script's own
// global object, so nothing native keeps it alive.
OwnedValue runtimeFunction(JSCContext* ctx, const char* name, const char* source) {
    OwnedValue fn = runtimeValue(ctx, name);
    if (!isFunction(fn.get())) {
        fn = evaluateRuntimeSource(ctx, source);
        keepRuntimeValue(ctx, name, fn.get());
    }
    return fn;
}

std::string toString(JSCValue* value) {
    if (jsc_value_is_string(value)) return stringValue(value);
    // The engine's ToString, run so that a throwing toString() (or a Symbol) gives an
    // empty text instead of an exception in the script's context.
    JSCContext* ctx = jsc_value_get_context(value);
    OwnedValue fn = runtimeFunction(ctx, "_velmora_toString",
                                    "(function(v) { try { return `${v}` } catch (e) { return '' } })");
    OwnedValue result = adopt(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    return result && jsc_value_is_string(result.get()) ? stringValue(result.get()) : "";
}

std::string sourceText(const std::string& source) {
    if (isUTF8(source)) return source;
    if (auto decoded = toStringUsingRecommendedEncoding(std::vector<std::uint8_t>(source.begin(), source.end()));
        decoded && isUTF8(*decoded))
        return *decoded;
    GCharPtr valid(g_utf8_make_valid(source.data(), gssize(source.size())));
    return valid ? valid.get() : "";
}

OwnedValue evaluateRuntimeSource(JSCContext* ctx, const std::string& source) {
    return adopt(jsc_context_evaluate_with_source_uri(ctx, source.c_str(), gssize(source.size()), kRuntimeSourceURI, 1));
}

bool isRuntimePosition(JSCValue* error) {
    if (!error || !jsc_value_is_object(error)) return false;
    OwnedValue url = property(error, "sourceURL");
    return jsc_value_is_string(url.get()) && stringValue(url.get()) == kRuntimeSourceURI;
}

OwnedValue callableOrThrower(JSCContext* ctx, JSCValue* value) {
    if (isFunction(value)) return OwnedValue(value);
    // Shown as the engine shows the value in its own message: strings quoted.
    std::string shown = !value ? "undefined" : jsc_value_is_string(value) ? "\"" + toString(value) + "\"" : toString(value);
    OwnedValue message = string(ctx, shown + " is not a function");
    OwnedValue ctor = adopt(jsc_context_get_value(ctx, "TypeError"));
    // Made here, while the script's call is the innermost script frame: the error takes
    // that call's line and column.
    OwnedValue error = jsc_value_is_constructor(ctor.get())
                           ? adopt(jsc_value_constructor_call(ctor.get(), JSC_TYPE_VALUE, message.get(), G_TYPE_NONE))
                           : newError(ctx, shown + " is not a function");
    OwnedValue thrower = runtimeFunction(ctx, "_velmora_thrower", "(function(e) { return function() { throw e } })");
    return adopt(jsc_value_function_call(thrower.get(), JSC_TYPE_VALUE, error.get(), G_TYPE_NONE));
}

namespace {

// The GLib API has no call that tells the collector of native memory, but the engine
// counts the length of every array buffer it meets toward its next collection, one over
// bytes it does not own included. So on the GLib path a report is an array buffer of that
// length, dropped at once, over this range: address space only, readable zeros, never
// written (no script ever sees such a buffer), shared by every report.
constexpr size_t kReportRangeBytes = size_t{1} << 30;

void* reportRange() {
    static void* const range = [] {
        void* mapped = mmap(nullptr, kReportRangeBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return mapped == MAP_FAILED ? nullptr : mapped;
    }();
    return range;
}

}  // namespace

void reportNativeMemory(JSCContext* ctx, size_t bytes) {
    if (!ctx || !bytes) return;
    if (engine::internalsUsable()) {
        JSReportExtraMemoryCost(jscContextGetJSContext(ctx), bytes);
        return;
    }
    if (void* range = reportRange())
        OwnedValue(adopt(jsc_value_new_array_buffer(ctx, range, std::min(bytes, kReportRangeBytes), nullptr, nullptr)));
}

OwnedValue undefined(JSCContext* ctx) { return adopt(jsc_value_new_undefined(ctx)); }
OwnedValue null(JSCContext* ctx) { return adopt(jsc_value_new_null(ctx)); }
OwnedValue string(JSCContext* ctx, const std::string& s) {
    if (s.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw LocalizedError("The text is too long for a script: it has " + std::to_string(s.size()) +
                             " bytes, and a script's text holds at most 2147483647.");
    // The engine makes its string of the bytes during the call and keeps no hold on
    // them: no copy of a long text is needed to hand it over.
    GRef<GBytes> bytes = adoptGRef(g_bytes_new_static(s.data(), s.size()));
    return adopt(jsc_value_new_string_from_bytes(ctx, bytes.get()));
}
bool appendJSONString(std::string& out, std::string_view text) {
    // The library checks UTF-8 too, but lets a zero byte through.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return false;
    out += nlohmann::json(std::string(text)).dump();
    return true;
}
OwnedValue number(JSCContext* ctx, double d) { return adopt(jsc_value_new_number(ctx, d)); }
OwnedValue boolean(JSCContext* ctx, bool b) { return adopt(jsc_value_new_boolean(ctx, b)); }

OwnedValue newError(JSCContext* ctx, const std::string& message) {
    OwnedValue ctor = adopt(jsc_context_get_value(ctx, "Error"));
    OwnedValue text = string(ctx, message);
    if (!jsc_value_is_constructor(ctor.get())) return text;
    return adopt(jsc_value_constructor_call(ctor.get(), JSC_TYPE_VALUE, text.get(), G_TYPE_NONE));
}

void throwError(JSCContext* ctx, const std::string& message) {
    GRef<JSCException> exception = adoptGRef(jsc_exception_new(ctx, message.c_str()));
    jsc_context_throw_exception(ctx, exception.get());
}

bool isFunction(JSCValue* value) { return value && jsc_value_is_object(value) && jsc_value_is_function(value); }

bool isDate(JSCValue* value) {
    if (!jsc_value_is_object(value)) return false;
    JSCContext* ctx = jsc_value_get_context(value);
    OwnedValue fn = runtimeFunction(ctx, "_velmora_isDate",
                                    "(function(v) { return Object.prototype.toString.call(v) === '[object Date]' })");
    OwnedValue result = adopt(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    return result && jsc_value_to_boolean(result.get());
}

OwnedValue newDate(JSCContext* ctx, Date date) {
    OwnedValue fn = runtimeFunction(ctx, "_velmora_newDate", "(function(ms) { return new Date(ms) })");
    return adopt(jsc_value_function_call(fn.get(), G_TYPE_DOUBLE, millisecondsOf(date), G_TYPE_NONE));
}

std::optional<Date> dateValue(JSCValue* value) {
    if (!isDate(value)) return std::nullopt;
    JSCContext* ctx = jsc_value_get_context(value);
    OwnedValue fn = runtimeFunction(ctx, "_velmora_dateValue", "(function(d) { return Date.prototype.getTime.call(d) })");
    OwnedValue ms = adopt(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    return dateFromMilliseconds(jsc_value_to_double(ms.get()));
}

bool isBigIntOrSymbol(JSCValue* value) {
    if (jsc_value_is_object(value) || jsc_value_is_string(value) || jsc_value_is_number(value) ||
        jsc_value_is_boolean(value) || jsc_value_is_null(value) || jsc_value_is_undefined(value))
        return false;
    return true;
}

std::shared_ptr<BridgeObject> nativeObject(JSCValue* value) {
    if (!jsc_value_is_object(value)) return nullptr;
    return ClassRegistry::instanceBehind(value);
}

OwnedValue callFunction(JSCContext* ctx, JSCValue* function, const std::vector<OwnedValue>& arguments) {
    OwnedValue invoke = runtimeValue(ctx, "invoke");
    if (!isFunction(invoke.get())) {
        std::vector<JSCValue*> raw;
        for (const auto& a : arguments) raw.push_back(a.get());
        if (!isFunction(function)) return nullptr;
        return adopt(jsc_value_function_callv(function, guint(raw.size()), raw.data()));
    }
    OwnedValue list = adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
    for (size_t i = 0; i < arguments.size(); ++i) jsc_value_object_set_property_at_index(list.get(), guint(i), arguments[i].get());
    return adopt(jsc_value_function_call(invoke.get(), JSC_TYPE_VALUE, function, JSC_TYPE_VALUE, list.get(), G_TYPE_NONE));
}

OwnedValue property(JSCValue* object, const char* name) {
    return adopt(jsc_value_object_get_property(object, name));
}

void defineEntry(JSCValue* object, const std::string& name, JSCValue* value) {
    if (name.find('\0') == std::string::npos) {
        // Defined, not assigned: assigning "__proto__" would replace the prototype and
        // leave the entry out.
        jsc_value_object_define_property_data(
            object, name.c_str(),
            static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE |
                                               JSC_VALUE_PROPERTY_WRITABLE),
            value);
        return;
    }
    // The GLib API takes names as C strings, which end at the zero byte; the key goes to
    // the engine as a script string instead. A name with a zero byte is never "__proto__".
    JSCContext* ctx = jsc_value_get_context(object);
    OwnedValue key = string(ctx, name);
    if (!engine::internalsUsable()) {
        OwnedValue set = evaluateRuntimeSource(
            ctx, "(function (o, k, v) { Object.defineProperty(o, k, { value: v, writable: true, enumerable: true, "
                 "configurable: true }) })");
        if (isFunction(set.get()))
            adopt(jsc_value_function_call(set.get(), JSC_TYPE_VALUE, object, JSC_TYPE_VALUE, key.get(), JSC_TYPE_VALUE, value,
                                          G_TYPE_NONE));
        return;
    }
    JSObjectSetPropertyForKey(jscContextGetJSContext(ctx), const_cast<::JSObjectRef>(jscValueGetJSValue(object)),
                              jscValueGetJSValue(key.get()), jscValueGetJSValue(value), 0, nullptr);
}

}  // namespace velmora::js
