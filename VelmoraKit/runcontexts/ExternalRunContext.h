#pragma once
// What the widget and Siri run contexts share: both refuse interaction by reporting
// the refusal to their owner first and then throwing it, and both let presentations end
// at once.

#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <nlohmann/json.hpp>

namespace velmora {

// The JSON form of a script's output value. A value JSON cannot hold (a date, a bridge
// object) becomes a discarded value, so it can be told apart and refused.
nlohmann::json jsonFromNativeValue(const NativeValue& value);

}  // namespace velmora
