#pragma once
// Names native types and script values in the script's own vocabulary ("string",
// "[number]", "{string: any}", "Color"), for type-mismatch messages.

#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <jsc/jsc.h>

#include <string>

namespace velmora {

class TypeWriterError : public LocalizedError {
public:
    enum class Kind { unsupportedWrapperIdentifier, unexpectedNumberOfKeyValueComponentsInDictionary, unexpectedTypeOfJavaScriptValue };

    static TypeWriterError unsupportedWrapperIdentifier(const std::string& wrapper);
    static TypeWriterError unexpectedNumberOfKeyValueComponentsInDictionary(long count);
    static TypeWriterError unexpectedTypeOfJavaScriptValue();

    Kind kind() const { return kind_; }

private:
    TypeWriterError(Kind kind, const std::string& description) : LocalizedError(description), kind_(kind) {}
    Kind kind_;
};

class TypeWriter {
public:
    // A type in generic notation without module prefix: String, Int, Optional<Date>,
    // Array<PointBridge>, Dictionary<String, Any>, ColorBridge.
    // Every kind of number is a "number" to a script, unless `namingNumberKinds`: then
    // Int, Int32 and Float name themselves and the numbers they hold, for a number the
    // member refuses although it is one (2.5 where a whole number is wanted).
    static std::string writeTypeForTypeNotation(const std::string& notation, bool namingNumberKinds = false);
    // The type of a script value. Objects are named by their native form; cycles and
    // very deep nesting name the part that could not be converted "any".
    static std::string writeTypeOf(JSCValue* value);
    static std::string writeTypeOf(const NativeValue& value);
};

}  // namespace velmora
