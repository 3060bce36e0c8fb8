#pragma once
// The engine's start check (the canary of EngineAPI.cpp) makes two virtual machines of
// its own and tears them down again: about a third of a short headless run's work. What
// it finds depends only on the engine library and on the runtime's own library, so a
// check that passed is recorded in the user's cache folder with the identity of both
// files, and a later process of the same pair takes the record instead of checking
// again. A library replaced, rebuilt or touched has another identity, and the next
// process checks anew. A check that fails is never recorded: every process tries it
// (and says why it takes the slower path).

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::engine {

// The identity of the files at `libraries`, in their order: each one's path, device,
// inode, size and change times. Empty when one of them cannot be examined.
std::string libraryIdentity(const std::vector<std::filesystem::path>& libraries);

// Where a process records a passed check: "velmora/engine-check" in the user's cache folder.
std::filesystem::path defaultCheckRecord();

// True when `record` says the check passed for `identity`. Anything else there (no file,
// another identity, a file that is no regular file, cut short or far too large) is no
// record.
bool checkPassedFor(const std::filesystem::path& record, const std::string& identity);

// Records that the check passed for `identity`, replacing the file in one rename. A
// record that cannot be written is left out: the next process checks again.
void recordCheckPassed(const std::filesystem::path& record, const std::string& identity);

}  // namespace velmora::engine
