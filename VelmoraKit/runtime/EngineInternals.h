#pragma once
// Whether this process calls the script engine through its internals (its C API and
// the functions its GLib layer exports for itself, EngineAPI.h) or through its GLib
// API alone.
//
// The internals make a call from a script into native code several times cheaper, but
// the engine library installs no header for them and promises nothing about them. So
// they are looked up when the runtime first needs them, and used only when each one is
// there, the engine is a version they were checked on, and a canary (EngineAPI.cpp, and
// docs/ARCHITECTURE.md, list what it tries; not what cannot be forced, such as when an
// object is collected) holds here: run once for each pair of engine and runtime library
// files, its pass recorded for the processes after (EngineCheckRecord.h). Else scripts
// run on the GLib API, more slowly.
//
// VELMORA_ENGINE_PUBLIC_API=1 in the environment refuses the internals, so that the
// GLib path is tested as well as the fast one.

#include <string>

namespace velmora::engine {

// Decided at the first call, then fixed for the life of the process.
bool internalsUsable();
// Why the internals are not used, empty when they are.
const std::string& internalsRefusal();
// True when the internals are refused by a check that needs no virtual machine (the
// environment, a missing function, an unchecked version), so that the GLib path is
// certain before the process makes its first machine; only the canary needs one. Safe
// to ask while the kit loads, and makes no machine.
bool refusedWithoutAMachine();

}  // namespace velmora::engine
