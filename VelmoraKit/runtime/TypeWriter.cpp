/*
 * Turns types and values into the short names a script author reads in a mismatch message. One
 * path parses a type notation by recursion, peeling one wrapper at a time. The other starts from a
 * script value: primitives, dates and native functions are named directly, while other objects are
 * first converted to a native value and named from that. A bridge object found there goes back
 * through the notation path, so both give a class the same name. Notation that cannot be parsed
 * and script values with no name here raise a TypeWriterError.
 */
#include "VelmoraKit/runtime/TypeWriter.h"

#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <regex>
#include <set>

namespace velmora {

// The constructor is private, so outside code gets its errors from these factories, which keep
// each kind paired with its text.
TypeWriterError TypeWriterError::unsupportedWrapperIdentifier(const std::string& wrapper) {
    return TypeWriterError(Kind::unsupportedWrapperIdentifier,
                           "Encountered unsupported wrapper idenitifer '" + wrapper + "' while writing type for class.");
}

TypeWriterError TypeWriterError::unexpectedNumberOfKeyValueComponentsInDictionary(long count) {
    return TypeWriterError(Kind::unexpectedNumberOfKeyValueComponentsInDictionary,
                           "Encountered an unexpected number (" + std::to_string(count) +
                               ") of key/value components in a dictionary type while writing type for class.");
}

TypeWriterError TypeWriterError::unexpectedTypeOfJavaScriptValue() {
    return TypeWriterError(Kind::unexpectedTypeOfJavaScriptValue, "Encountered a JavaScript value with an unexpected type.");
}

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap around for a string shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty set gives "any" just as a mixed one does, so an empty array is named "[any]".
std::string nameOfDistinct(const std::set<std::string>& names) {
    return names.size() == 1 ? *names.begin() : "any";
}

// A list (also one behind a proxy) longer than any conversion takes, whose text form
// would join every element up to its length, however far past its elements that was set.
bool isListTooLongToConvert(JSCValue* value) {
    if (!jsc_value_is_object(value)) return false;
    JSCContext* ctx = jsc_value_get_context(value);
    // The negated comparison also counts a length that is not a number, which a proxy can report,
    // as too long. A revoked proxy makes Array.isArray throw, and the answer is then false.
    OwnedValue tooLong = js::runtimeFunction(
        ctx, "_velmora_isListTooLongToConvert",
        "(function (v, most) { try { return Array.isArray(v) && !(v.length <= most) } catch (e) { return false } })");
    OwnedValue most = js::number(ctx, double(kMaximumConversionElements));
    OwnedValue answer = js::adopt(
        jsc_value_function_call(tooLong.get(), JSC_TYPE_VALUE, value, JSC_TYPE_VALUE, most.get(), G_TYPE_NONE));
    return answer && jsc_value_to_boolean(answer.get());
}

}  // namespace

std::string TypeWriter::writeTypeForTypeNotation(const std::string& notation, bool namingNumberKinds) {
    // [A-z] deliberately admits the six characters between the letter ranges; the
    // greedy inner group runs to the last ">".
    static const std::regex wrapperPattern("([A-z]+)<(.*)>");
    std::smatch match;
    // "Array<Optional<Int>>" matches with wrapper "Array" and inner "Optional<Int>", and the
    // recursion ends in "[number]".
    if (std::regex_search(notation, match, wrapperPattern)) {
        const std::string wrapper = match[1];
        const std::string inner = match[2];
        if (wrapper == "Optional") return writeTypeForTypeNotation(inner, namingNumberKinds);
        if (wrapper == "Array") return "[" + writeTypeForTypeNotation(inner, namingNumberKinds) + "]";
        if (wrapper == "Dictionary") {
            std::vector<std::string> parts;
            size_t start = 0;
            // Every ", " splits, nested ones included, so the inner text must hold exactly one.
            // For "String, Int" the loop cuts "String", moves start to 8, and the line after it
            // adds "Int".
            for (size_t pos; (pos = inner.find(", ", start)) != std::string::npos; start = pos + 2)
                parts.push_back(inner.substr(start, pos - start));
            parts.push_back(inner.substr(start));
            if (parts.size() != 2)
                throw TypeWriterError::unexpectedNumberOfKeyValueComponentsInDictionary(long(parts.size()));
            return "{" + writeTypeForTypeNotation(parts[0], namingNumberKinds) + ": " + writeTypeForTypeNotation(parts[1], namingNumberKinds) + "}";
        }
        throw TypeWriterError::unsupportedWrapperIdentifier(wrapper);
    }
    if (notation == "String") return "string";
    if (notation == "Bool") return "boolean";
    // Must stay ahead of the general number test below, which would otherwise answer for these
    // three; Double and CGFloat still become "number".
    if (namingNumberKinds) {
        if (notation == "Int") return "Int (a whole number from -9223372036854775808 to 9223372036854775807)";
        if (notation == "Int32") return "Int32 (a whole number from -2147483648 to 2147483647)";
        if (notation == "Float") return "Float (a number that a 32-bit float holds exactly)";
    }
    if (notation == "Int" || notation == "Int32" || notation == "Float" || notation == "Double" || notation == "CGFloat")
        return "number";
    if (notation == "Date") return "Date";
    // Drops the six characters of the suffix: "ColorBridge" becomes "Color".
    if (endsWith(notation, "Bridge")) return notation.substr(0, notation.size() - 6);
    return "any";
}

std::string TypeWriter::writeTypeOf(const NativeValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) return "string";
            else if constexpr (std::is_same_v<V, double>) return "number";
            else if constexpr (std::is_same_v<V, bool>) return "boolean";
            else if constexpr (std::is_same_v<V, Date>) return "Date";
            else if constexpr (std::is_same_v<V, NativeArray>) {
                std::set<std::string> names;
                // Duplicates collapse in the set: 1 and 2 leave one name and give "[number]",
                // while 1 and "a" leave two and give "[any]".
                for (const auto& element : v) names.insert(writeTypeOf(element));
                return "[" + nameOfDistinct(names) + "]";
            } else if constexpr (std::is_same_v<V, NativeDictionary>) {
                std::set<std::string> keys, values;
                for (const auto& [key, element] : v) {
                    // Keys are strings by construction, so the key name is "any" only when the
                    // dictionary is empty.
                    keys.insert("string");
                    values.insert(writeTypeOf(element));
                }
                return "{" + nameOfDistinct(keys) + ": " + nameOfDistinct(values) + "}";
            } else if constexpr (std::is_same_v<V, std::shared_ptr<BridgeObject>>) {
                return v ? writeTypeForTypeNotation(std::string(v->bridgeClassName())) : "any";
            } else {
                return "any";  // the engine's null marker
            }
        },
        value.value);
}

std::string TypeWriter::writeTypeOf(JSCValue* value) {
    if (jsc_value_is_undefined(value)) return "undefined";
    if (jsc_value_is_null(value)) return "null";
    if (js::isBigIntOrSymbol(value)) throw TypeWriterError::unexpectedTypeOfJavaScriptValue();
    // It converts to nothing.
    if (isListTooLongToConvert(value)) return "any";
    const std::string description = js::toString(value);
    // Matches the text of a built-in such as "function push() { [native code] }". It has to
    // precede the object branch, since functions are objects too.
    if (description.find("function") != std::string::npos && description.find("[native code]") != std::string::npos)
        return "function";
    if (jsc_value_is_string(value)) return "string";
    if (jsc_value_is_number(value)) return "number";
    if (jsc_value_is_boolean(value)) return "boolean";
    // Tested before the object branch because a Date is also an object.
    if (js::isDate(value)) return "Date";
    if (jsc_value_is_object(value)) {
        try {
            // The conversion finishes before naming starts, so when it throws, the whole value is
            // named "any". Other exception types pass through to the caller.
            return writeTypeOf(nativeForm(value));
        } catch (const TypeCheckerError&) {
            return "any";  // a cycle or nesting too deep to convert
        }
    }
    throw TypeWriterError::unexpectedTypeOfJavaScriptValue();
}

}  // namespace velmora
