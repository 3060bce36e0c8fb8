#include "VelmoraKit/runcontexts/RunRecords.h"

#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"
#include "platform/UserDefaults.h"

namespace velmora::RunRecords {

void makeFileNameRecent(const std::string& fileName) {
    FileRepresentationRecencyStore(platform::UserDefaults::appGroup()).makeFileNameRecent(fileName);
}

void countSuccessfulRun() { AppEventsStore(platform::UserDefaults::appGroup()).scriptSuccessfullyRunEvent(); }

}  // namespace velmora::RunRecords
