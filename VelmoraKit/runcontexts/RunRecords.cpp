#include "VelmoraKit/runcontexts/RunRecords.h"

#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "platform/UserDefaults.h"

namespace velmora::RunRecords {

// The records are no part of the run's outcome: when the shared defaults cannot be
// written now (a full or read-only disk), that is said on standard error and the run
// goes on to its answer.

void makeFileNameRecent(const std::string& fileName) {
    writeOrReport("the script as recently used", [&] {
        FileRepresentationRecencyStore(platform::UserDefaults::appGroup()).makeFileNameRecent(fileName);
    });
}

void countSuccessfulRun() { AppEventsStore(platform::UserDefaults::appGroup()).scriptSuccessfullyRunEvent(); }

}  // namespace velmora::RunRecords
