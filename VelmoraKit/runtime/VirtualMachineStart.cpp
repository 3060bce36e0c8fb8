#include "VelmoraKit/runtime/VirtualMachineStart.h"

#include <glib.h>
#include <jsc/jsc.h>

#include "VelmoraKit/runtime/BridgeLibraries.h"
#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include <map>
#include <string>

namespace velmora::VirtualMachineStart {

namespace {

// Every run gets a virtual machine of its own, and what the engine compiled for it goes
// with it. By default the engine compiles a function after a few dozen calls, which
// pays off in a page that lives for hours; a run of a few hundred bridge calls (a widget
// refresh, an intent, a page driven through a web view) mostly compiles code it then
// barely uses, the engine's promise machinery first: a few milliseconds per run on the
// main thread and the compiler's thread, during the run's first awaits. Compiling later
// keeps short runs interpreted, and a long computation reaches compiled code a few
// thousand steps later, which it does not notice. Set while the kit loads, because the
// options must be set before the process's first virtual machine and writing one after
// it crashes. An environment variable named after the option still decides.
struct EngineTuning {
    EngineTuning() {
        for (const char* option : {"thresholdForJITAfterWarmUp", "thresholdForJITSoon"})
            if (!g_getenv(("JSC_" + std::string(option)).c_str())) jsc_options_set_int(option, 2000);
        capEveryStretch();
    }
} engineTuning;

std::function<void()>& preparation() {
    static std::function<void()> prepare;
    return prepare;
}

std::map<std::string, std::function<bool()>>& engineUsers() {
    static std::map<std::string, std::function<bool()>> users;
    return users;
}
}  // namespace

void setBeforeFirstVirtualMachine(std::function<void()> prepare) { preparation() = std::move(prepare); }

void runPreparation() {
    // Taken out before it runs, so it runs once even if it makes a machine itself.
    if (auto prepare = std::move(preparation())) {
        preparation() = nullptr;
        prepare();
    }
}

void willCreateVirtualMachine() { runPreparation(); }

void registerEngineUser(const std::string& global, std::function<bool()> start) { engineUsers()[global] = std::move(start); }

bool startEngineUser(const std::string& global) {
    if (!loadBridgeLibraryOf(global).empty()) return false;
    auto user = engineUsers().find(global);
    return user != engineUsers().end() && user->second();
}

}  // namespace velmora::VirtualMachineStart
