// Whether scripts call native code through the engine's internals: on this machine's
// engine every start check passes, unless the environment refuses them (the GLib-path
// run of these tests), and then every part of the runtime agrees on the GLib path.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace velmora;

namespace {

bool refusedByTheEnvironment() {
    const char* value = std::getenv("VELMORA_ENGINE_PUBLIC_API");
    return value && *value && std::strcmp(value, "0") != 0;
}

TEST(EngineInternals, UsedUnlessTheEnvironmentRefusesThem) {
    if (refusedByTheEnvironment()) {
        EXPECT_FALSE(engine::internalsUsable());
        EXPECT_EQ(engine::internalsRefusal(), "VELMORA_ENGINE_PUBLIC_API is set");
    } else {
        // A check that fails on the engine the runtime was checked on would put every
        // program on the slow path for nothing.
        EXPECT_TRUE(engine::internalsUsable()) << engine::internalsRefusal();
        EXPECT_EQ(engine::internalsRefusal(), "");
    }
    EXPECT_EQ(CallContext::usesEngineInternals(), engine::internalsUsable());
}

// Nothing can reach a machine's watchdog on the GLib path, so the kit caps every stretch
// of the process as it loads; the fast path must get no such cap, which would end a
// long computation no limit was asked for.
TEST(EngineInternals, OnlyTheGLibPathCapsEveryStretch) {
    const char* fromTheEnvironment = std::getenv("JSC_watchdog");
    std::optional<double> expected;
    if (refusedByTheEnvironment())
        expected = fromTheEnvironment ? std::atof(fromTheEnvironment) / 1000 : kGLibPathStretchLimitSeconds;
    EXPECT_EQ(glibPathStretchLimit(), expected);
    EXPECT_EQ(engine::refusedWithoutAMachine(), refusedByTheEnvironment());
}

}  // namespace
