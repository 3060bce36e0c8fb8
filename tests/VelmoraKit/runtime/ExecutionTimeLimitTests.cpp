// The engine's watchdog as the runtime sets it: a stretch is counted from the main
// loop's last turn, not from the latest call into the engine, and a question answered
// "go on" is asked again. Only the fast path reaches a machine's watchdog.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/ExecutionTimeLimit.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/MainLoopTurns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::onTheGLibPath;

namespace {

// Processor time of this thread: the engine asks after processor time, and a loaded
// machine stretches wall time.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// `spin(seconds)` in `context`: busy for that much processor time, then back in the
// script, whose next loop step is where the engine asks whether to stop.
void defineSpin(JSCContext* context) {
    auto spin = +[](double seconds) {
        const double until = threadSeconds() + seconds;
        while (threadSeconds() < until) {
        }
    };
    OwnedValue function = js::adopt(
        jsc_value_new_function(context, "spin", G_CALLBACK(spin), nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_DOUBLE));
    jsc_context_set_value(context, "spin", function.get());
}

constexpr const char* kBusyCall = "(() => { spin(0.4); for (let i = 0; i < 1000; i++) {} return 'done' })()";

// Whether evaluating `source` in `context` came back with its value (else the engine
// ended it).
bool evaluated(JSCContext* context, const char* source) {
    jsc_context_clear_exception(context);
    OwnedValue value = js::adopt(jsc_context_evaluate(context, source, -1));
    return !jsc_context_get_exception(context) && value && jsc_value_is_string(value.get());
}

// Three calls of 0.4 s of processor time each in one turn of the main loop hold it for
// at least 1.2 s: the bound of one second ends the stretch at the latest in the third,
// although none of them alone uses a second of processor time, after which the engine's
// own clock, which starts again at every call, would ask.
TEST(ExecutionTimeLimit, AStretchOfSeveralCallsIsCountedFromTheLastTurn) {
    if (onTheGLibPath()) GTEST_SKIP() << "no machine's watchdog on the GLib path";
    GRef<JSCContext> context(jsc_context_new(), adopt);
    defineSpin(context.get());
    int stops = 0;
    limitStretches(context.get(), 1.0, [&] { ++stops; });
    std::vector<bool> finished;
    for (int i = 0; i < 3; ++i) finished.push_back(evaluated(context.get(), kBusyCall));
    EXPECT_FALSE(finished[2]);
    EXPECT_EQ(stops, std::count(finished.begin(), finished.end(), false));
    // A turn of the loop starts a new stretch: a call ends again unless it alone lasts
    // longer than the bound.
    const int stopsBefore = stops;
    mainloop::noteTurn();
    EXPECT_TRUE(evaluated(context.get(), "(() => { for (let i = 0; i < 1000; i++) {} return 'done' })()"));
    EXPECT_EQ(stops, stopsBefore);
}

// The editor's analysis is asked every interval whether to stop; answering no used to
// leave the engine asking never again, so a later stop never came.
TEST(ExecutionTimeLimit, AQuestionAnsweredGoOnIsAskedAgain) {
    if (onTheGLibPath()) GTEST_SKIP() << "no machine's watchdog on the GLib path";
    GRef<JSCContext> context(jsc_context_new(), adopt);
    int asked = 0;
    stopExecutionWhen(context.get(), 0.1, [&] { return ++asked == 3; });
    EXPECT_FALSE(evaluated(context.get(), "while (true) {} 'done'"));
    EXPECT_EQ(asked, 3);
}

}  // namespace
