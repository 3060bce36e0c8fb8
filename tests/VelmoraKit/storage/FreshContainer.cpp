// Every storage test starts from an empty app-group container, also when the whole
// executable runs in one process (CTest runs each test in a process of its own): no
// scripts, no cloud folder, no stored order, recency or bookmarks.

#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "platform/AppGroup.h"
#include "platform/UserDefaults.h"
#include "platform/Ubiquity.h"

#include <gtest/gtest.h>


namespace {

class FreshContainer : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        auto container = velmora::platform::AppGroup::containerURL();
        auto& cloudStore = velmora::platform::UbiquitousKeyValueStore::defaultStore();
        if (velmora::platform::Ubiquity::containerURL()) cloudStore.remove(velmora::iCloudPriorityStore::key());
        std::error_code ignored;
        std::filesystem::remove_all(container / "Cloud", ignored);
        for (auto& entry : std::filesystem::directory_iterator(container / "Documents", ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        auto defaults = velmora::platform::UserDefaults::appGroup();
        for (auto& [key, value] : defaults.dictionaryRepresentation()) defaults.remove(key);
        cloudStore.remove(velmora::iCloudPriorityStore::key());
    }
};

const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshContainer);
    return true;
}();

}  // namespace
