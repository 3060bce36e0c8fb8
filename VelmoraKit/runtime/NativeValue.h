#pragma once
// Native forms of script values, and the scalar types the bridges use.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class BridgeObject;

// A point in time, in milliseconds since 1970 like a script's Date, so a Date
// crosses the bridge without rounding.
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double, std::milli>>;
inline Date dateFromMilliseconds(double ms) { return Date(std::chrono::duration<double, std::milli>(ms)); }
inline double millisecondsOf(Date d) { return d.time_since_epoch().count(); }

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// The engine's null marker, as distinct from an absent value.
struct NullValue {
    bool operator==(const NullValue&) const = default;
};

struct NativeValue;
using NativeArray = std::vector<NativeValue>;
using NativeDictionary = std::map<std::string, NativeValue>;

// The native form of any script value (the `Any` target): text, number, Boolean,
// date, list, dictionary, a bridge instance, or null.
struct NativeValue {
    using Storage = std::variant<NullValue, bool, double, std::string, Date, NativeArray, NativeDictionary,
                                 std::shared_ptr<BridgeObject>>;
    Storage value;

    NativeValue() : value(NullValue{}) {}
    NativeValue(NullValue v) : value(v) {}
    NativeValue(bool v) : value(v) {}
    NativeValue(double v) : value(v) {}
    NativeValue(int v) : value(double(v)) {}
    NativeValue(std::string v) : value(std::move(v)) {}
    NativeValue(const char* v) : value(std::string(v)) {}
    NativeValue(Date v) : value(v) {}
    NativeValue(NativeArray v) : value(std::move(v)) {}
    NativeValue(NativeDictionary v) : value(std::move(v)) {}
    NativeValue(std::shared_ptr<BridgeObject> v) : value(std::move(v)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T& get() const { return std::get<T>(value); }
    bool isNull() const { return is<NullValue>(); }
    bool operator==(const NativeValue& other) const { return value == other.value; }
};

}  // namespace velmora
