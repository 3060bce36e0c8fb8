// Bridge libraries load when a script first reads one of their globals, and only then.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/Bridge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace {

bool probeLibraryLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libvelmora-test-probe.so") != std::string::npos) return true;
    return false;
}

std::vector<std::string> run(const std::string& source) {
    ScriptRun run;
    EXPECT_TRUE(run.run(source)) << source;
    return run.delegate.events;
}

}  // namespace

TEST(BridgeLibraries, LoadOnTheFirstReadOfTheirGlobalAndInstallPerContext) {
    BridgeInstaller::registerDeferred("Probe", "libvelmora-test-probe.so");
    ASSERT_FALSE(probeLibraryLoaded());

    // Naming other globals, or none, leaves the library alone.
    EXPECT_EQ(run("log(typeof Data)"), (std::vector<std::string>{"log:function", "end:nil"}));
    EXPECT_FALSE(probeLibraryLoaded());

    // The first read loads it; its class installs in the context that reads it.
    EXPECT_EQ(run("log(typeof Probe); log(Probe.answer())"),
              (std::vector<std::string>{"log:function", "log:probed 1", "end:nil"}));
    EXPECT_TRUE(probeLibraryLoaded());

    // Later runs find it loaded: its install hook runs once in each new context, used or
    // not (it resets what an earlier context left behind), and not again when the class
    // is declared there.
    EXPECT_EQ(run("log(1)"), (std::vector<std::string>{"log:1", "end:nil"}));
    EXPECT_EQ(run("log(Probe.answer())"), (std::vector<std::string>{"log:probed 3", "end:nil"}));
    EXPECT_EQ(run("log(Probe.answer()); log(Probe.answer())"),
              (std::vector<std::string>{"log:probed 4", "log:probed 4", "end:nil"}));

    // A script may still take the name for its own value.
    EXPECT_EQ(run("Probe = 5; log(Probe)"), (std::vector<std::string>{"log:5", "end:nil"}));
}

TEST(BridgeLibraries, AMissingLibraryIsAClearErrorNotACrash) {
    BridgeInstaller::registerDeferred("Absent", "libvelmora-no-such-bridges.so");
    const auto events = run("try { Absent } catch (e) { log(e.message) }");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("log:Could not load Absent: ", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("libvelmora-no-such-bridges.so"), std::string::npos) << events[0];
}

// The hook runs once in every context before its class is seen there: in the context
// that loads the library, just before the class is declared; in one made before the
// library was loaded (the importing script's, here), when it first reads the global;
// and in every context made afterwards, when its bridges install.
TEST(BridgeLibraries, TheInstallHookRunsOnceInEachContextBeforeItsClassIsSeen) {
    BridgeInstaller::registerDeferred("Probe", "libvelmora-test-probe.so");
    const auto folder = makeTempDir("probe-hooks");
    writeFile(folder / "reader.js", "module.exports = Probe.installsHere() + ' ' + Probe.installsHere()");
    const std::string source = "log(importModule('reader')); log(Probe.installsHere()); log(Probe.declaredBeforeItsHook())";
    for (const char* when : {"loading the library", "with the library loaded"}) {
        ScriptRun run;
        EXPECT_TRUE(run.run(source, Executor::FileInfo{folder / "main.js", folder, "main"})) << when;
        EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:1 1", "log:1", "log:false", "end:nil"})) << when;
    }
}
