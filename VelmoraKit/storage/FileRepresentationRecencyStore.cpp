#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"

#include "platform/BundleInfo.h"

#include <algorithm>

namespace velmora {

using platform::DefaultsValue;

const std::string& FileRepresentationRecencyStore::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".FileRepresentationRecencyStore.recentFileNames";
    return value;
}

FileRepresentationRecencyStore::FileRepresentationRecencyStore(platform::UserDefaults store) : store_(std::move(store)) {
    if (auto names = store_.stringArray(key())) recentFileNames_ = std::move(*names);
}

void FileRepresentationRecencyStore::write() {
    store_.set(key(), DefaultsValue::stringArray(recentFileNames_));
}

void FileRepresentationRecencyStore::removeFileName(const std::string& name) {
    auto it = std::find(recentFileNames_.begin(), recentFileNames_.end(), name);
    if (it == recentFileNames_.end()) return;
    recentFileNames_.erase(it);
    write();
}

void FileRepresentationRecencyStore::makeFileNameRecent(const std::string& name) {
    removeFileName(name);
    recentFileNames_.insert(recentFileNames_.begin(), name);
    if (recentFileNames_.size() > maximumCount) recentFileNames_.resize(maximumCount);
    write();
}

platform::NotificationToken FileRepresentationRecencyStore::observeChanges(
    std::function<void(const platform::Notification&)> callback) const {
    return platform::NotificationCenter::defaultCenter().observe(platform::UserDefaults::didChangeNotification,
                                                                  store_.identity(), std::move(callback));
}

}  // namespace velmora
