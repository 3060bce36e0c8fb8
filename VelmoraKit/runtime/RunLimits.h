#pragma once
// Every bound a run of a script is held to, in one place: how large its file may be,
// how long it may hold the main thread, how long a run outside the app may take, and
// how much memory it may take. The mechanisms that enforce them live elsewhere (named
// beside each bound); the numbers and the texts that name them live here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// --- The script file -----------------------------------------------------------------

// The most bytes one script file may hold. A script is one person's text, a few hundred
// kilobytes at most; a larger file in the scripts folder (a sparse file of gigabytes, a
// disk image given a script's name) is no script, and reading it whole took the app's
// memory and its window with it. Whatever reads a script as a script (a run from any
// way in, the editor, an import, an opened export file, a module, the listing's
// header) refuses a larger one by its size, unread.
inline constexpr std::size_t maximumScriptSize = std::size_t(8) << 20;

// How the bound reads in a message: "8 MB".
inline std::string maximumScriptSizeText() { return std::to_string(maximumScriptSize >> 20) + " MB"; }

// How a file's size reads beside the bound, in the same megabytes and rounded up, so a
// file just past the bound never reads as the bound itself: "8.1 MB", "3072 MB".
std::string scriptSizeText(std::uintmax_t bytes);

// --- Holding the main thread (ExecutionTimeLimit.h) ----------------------------------

// The bound on a stretch (the time since the main loop last turned) of a run that names
// none: the app's runs. Long enough for real work done in one piece (parsing a large
// file, laying out a big table), short enough that a frozen window comes back soon
// after the desktop first offers to end it.
inline constexpr double kStretchLimitSeconds = 10;
// The engine's process-wide cap on one call into it: as long as the longest bound a run
// is given (a notification's run), since on the engine's GLib path it is every run's
// only stop.
inline constexpr double kProcessStretchCapSeconds = 30;

// --- Whole runs outside the app (their runners' time-outs) ---------------------------

// A Siri run, from velmora-intents or a voice shortcut.
inline constexpr double kSiriRunSeconds = 8;
// A widget's timeline request, and a notification's run (NotificationScriptRunner),
// which gets as long as a widget's whole run may take.
inline constexpr double kWidgetRunSeconds = 30;
inline constexpr double kNotificationRunSeconds = kWidgetRunSeconds;
// velmora-run-script, unless given --timeout.
inline constexpr double kCommandLineRunSeconds = 60;
// How long after a headless run's own time-out its process's watchdog
// (platform/HeadlessWatchdog.h) answers in its place: the normal path gives the same
// answer when its loop can still turn.
inline constexpr std::chrono::milliseconds kHeadlessAnswerGrace{500};

// --- Memory --------------------------------------------------------------------------

// How much memory a run may take. A headless process (velmora-intents, velmora-widget
// timeline, velmora-run-script) runs one script and is ended with its answer once it
// holds more than this (HeadlessWatchdog.h); a normal run stays near 30 MB, though the
// engine reserves some 70 GB of address space (hence no RLIMIT_AS or RLIMIT_DATA: either
// would break every run). In the app, which holds every open screen, a run is stopped
// once the process has grown by more than this since the run began (RunMemoryLimit.h),
// and the app goes on. A gigabyte leaves a script ample room for images and large data
// while stopping a runaway long before it pushes the desktop into swap.
inline constexpr std::uint64_t kRunMemoryBytes = std::uint64_t{1024} << 20;

// "The script was stopped because it used more than N MB of memory."
std::string outOfMemoryMessage(std::uint64_t bytes);

}  // namespace velmora
