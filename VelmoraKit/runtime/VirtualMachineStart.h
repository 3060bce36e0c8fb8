#pragma once
// The moment before a process makes its first JavaScript virtual machine. Some engine
// users must set themselves up before any script has run in the process (a web engine
// takes part of the engine's process-wide configuration when it starts, and cannot
// once JavaScript has run). A program that starts such a user late, to show its first
// window sooner, registers it here, and every maker of a virtual machine announces
// itself first, so the late start still comes before the first script.
//
//   VirtualMachineStart::setBeforeFirstVirtualMachine([] { startWebEngine(); });
//   …
//   VirtualMachineStart::willCreateVirtualMachine();   // then jsc_virtual_machine_new()
//
// All are for the main thread.

#include <functional>
#include <string>

namespace velmora::VirtualMachineStart {

// `prepare` runs once, at the first `willCreateVirtualMachine()` after this call (if
// it has not run by then through `runPreparation()`).
void setBeforeFirstVirtualMachine(std::function<void()> prepare);
void willCreateVirtualMachine();
// Runs the preparation now, if it has not run yet.
void runPreparation();

// Such a user that lives in a bridge library (the web engine) registers how it starts
// under the global its scripts name, as its library loads. `start` is false when the
// user cannot start in this process.
void registerEngineUser(const std::string& global, std::function<bool()> start);
// Loads the bridge library of `global` and starts its engine user, for a process that
// starts it only for the scripts that name it. False when it could not start.
bool startEngineUser(const std::string& global);

}  // namespace velmora::VirtualMachineStart
