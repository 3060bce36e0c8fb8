#include "VelmoraKit/runcontexts/RunRecords.h"

#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "platform/UserDefaults.h"

#include <cstdio>

namespace velmora::RunRecords {

namespace {

// The records are no part of the run's outcome: when the shared defaults cannot be
// written now (a full or read-only disk), that is said on standard error and the run
// goes on to its answer.
template <typename Write>
void record(const char* what, Write&& write) {
    try {
        write();
    } catch (const platform::UserDefaultsError& error) {
        std::fprintf(stderr, "velmora: cannot record %s: %s\n", what, error.what());
    }
}

}  // namespace

void makeFileNameRecent(const std::string& fileName) {
    record("the script as recently used", [&] {
        FileRepresentationRecencyStore(platform::UserDefaults::appGroup()).makeFileNameRecent(fileName);
    });
}

void countSuccessfulRun() {
    record("the successful run", [] { AppEventsStore(platform::UserDefaults::appGroup()).scriptSuccessfullyRunEvent(); });
}

}  // namespace velmora::RunRecords
