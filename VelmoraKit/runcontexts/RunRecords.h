#pragma once
// What a run started from an intent leaves in the app group's user defaults, shared with
// the app: the script's name among the recently used ones, and the count of successful runs.

#include <string>

namespace velmora::RunRecords {

void makeFileNameRecent(const std::string& fileName);
void countSuccessfulRun();

}  // namespace velmora::RunRecords
