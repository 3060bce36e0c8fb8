#pragma once
// Scripts against the desktop's calendars and contacts, run through the real
// Executor inside the private bus that run-with-eds.sh made.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include "VelmoraKit/bridges/pim/LocalCalendar.h"
#include "VelmoraKit/bridges/pim/PimAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::test {

// Lines the script logged, then "end:…".
inline std::vector<std::string> runScript(const std::string& source, int timeoutMs = 20000) {
    ScriptRun run;
    EXPECT_TRUE(run.run(source, ScriptRun::inlineInfo(), timeoutMs)) << source;
    return run.delegate.events;
}

// A gate that answers as a test says: the refused paths without a desktop prompt.
class FixedGate : public AccessGate {
public:
    FixedGate(AuthorizationStatus status, bool grants) : status_(status), grants_(grants) {}
    AuthorizationStatus status(AccessEntity) override { return status_; }
    void request(AccessEntity entity, std::function<void(std::exception_ptr, bool)> answer) override {
        ++requests;
        queueFor(entity).addOperation([answer, grants = grants_] { answer(nullptr, grants); });
    }
    int requests = 0;

private:
    AuthorizationStatus status_;
    bool grants_;
};

// Each test starts with the service gate and the system clock.
class PimTest : public ::testing::Test {
protected:
    void TearDown() override {
        AccessGate::setCurrent(nullptr);
        LocalCalendar::setClock(nullptr);
    }
};

// 2026-03-04T05:06:07.000Z style text of a Date (milliseconds since 1970).
inline std::string isoUTC(double ms) {
    std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
    return text;
}

}  // namespace velmora::test
