#pragma once
// How a bound member's result goes back to the script.

#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/Promise.h"
#include "VelmoraKit/runtime/ToJS.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace velmora::binding {

// A result as the engine's value: numbers, Booleans and text made directly, anything
// else converted by ToJS and kept by the call.
template <typename R>
engine::Value toEngine(CallContext& call, const R& value) {
    if constexpr (std::is_same_v<R, double> || std::is_same_v<R, float> || std::is_same_v<R, int64_t> || std::is_same_v<R, int>)
        return call.number(double(value));
    else if constexpr (std::is_same_v<R, bool>)
        return call.boolean(value);
    else if constexpr (std::is_same_v<R, std::string>)
        return call.text(value);
    else
        return call.keep(toJS<R>(call.context(), value));
}

template <typename R, typename F>
engine::Value invokeAndConvert(CallContext& call, F&& f) {
    if constexpr (std::is_void_v<R>) {
        f();
        return call.noResult();
    } else {
        return toEngine<std::decay_t<R>>(call, f());
    }
}

}  // namespace velmora::binding
