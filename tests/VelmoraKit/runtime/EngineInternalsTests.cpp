// Whether scripts call native code through the engine's internals: on this machine's
// engine every start check passes, unless the environment refuses them (the GLib-path
// run of these tests), and then every part of the runtime agrees on the GLib path.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/EngineCheckRecord.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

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

// The file a loaded function was mapped from.
std::string libraryOf(void* function) {
    Dl_info info{};
    return dladdr(function, &info) && info.dli_fname ? info.dli_fname : "";
}

// A process that took the fast path leaves the record of its check for the engine and
// runtime libraries it loaded, so the next process need not check again.
TEST(EngineInternals, APassedCheckIsRecordedForTheLoadedLibraries) {
    if (!engine::internalsUsable()) GTEST_SKIP() << "the check did not pass here: " << engine::internalsRefusal();
    const std::string identity = engine::libraryIdentity(
        {libraryOf(reinterpret_cast<void*>(&jsc_context_new)), libraryOf(reinterpret_cast<void*>(&engine::internalsUsable))});
    ASSERT_NE(identity, "");
    EXPECT_TRUE(engine::checkPassedFor(engine::defaultCheckRecord(), identity));
}

// The engine's process-wide cap is set as the kit loads, before the canary makes a
// machine, on whichever path the process then takes: where only the canary refuses the
// internals, it is too late to set it then. On the fast path each run's own bound
// replaces it for the run's machine.
TEST(EngineInternals, EveryPathCapsEveryStretch) {
    const char* fromTheEnvironment = std::getenv("JSC_watchdog");
    const double cap = fromTheEnvironment ? std::atof(fromTheEnvironment) / 1000 : kProcessStretchCapSeconds;
    guint milliseconds = 0;
    ASSERT_TRUE(jsc_options_get_uint("watchdog", &milliseconds));
    EXPECT_EQ(milliseconds / 1000.0, cap);
    EXPECT_EQ(glibPathStretchLimit(), refusedByTheEnvironment() ? std::optional<double>(cap) : std::nullopt);
    EXPECT_EQ(engine::refusedWithoutAMachine(), refusedByTheEnvironment());
}

}  // namespace
