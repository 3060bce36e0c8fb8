#include "VelmoraKit/storage/FileRepresentationRecencyStore.h"

#include "platform/BundleInfo.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace velmora {

using platform::DefaultsValue;

const std::string& FileRepresentationRecencyStore::key() {
    static const std::string value = platform::BundleInfo::bundleIdentifier() + ".FileRepresentationRecencyStore.recentFileNames";
    return value;
}

FileRepresentationRecencyStore::FileRepresentationRecencyStore(platform::UserDefaults store) : store_(std::move(store)) {
    if (auto names = store_.stringArray(key())) recentFileNames_ = std::move(*names);
}

// Every process that runs scripts makes them recent (widgets and intents run side by
// side), so a change is made to the list stored now, under the suite's lock, never to
// the one this store read earlier: writing that back would drop the others' names.
// A change that cannot be stored (a full disk, settings that cannot be locked) leaves
// the list as it was, said on standard error: which scripts ran last is no reason to end
// a run, or the app, on the thread that records it.
void FileRepresentationRecencyStore::change(const std::function<bool(std::vector<std::string>&)>& edit) {
    std::vector<std::string> names;
    try {
        store_.updateValues([&](platform::DefaultsDictionary& values) {
            auto it = values.find(key());
            names = it == values.end() ? std::vector<std::string>{} : it->second.strings().value_or(std::vector<std::string>{});
            if (!edit(names)) return false;
            values.insert_or_assign(key(), DefaultsValue::stringArray(names));
            return true;
        });
    } catch (const platform::UserDefaultsError& error) {
        std::fprintf(stderr, "velmora: cannot record the recent scripts: %s\n", error.what());
        return;
    }
    recentFileNames_ = std::move(names);
}

void FileRepresentationRecencyStore::removeFileName(const std::string& name) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return;  // never listed
    change([&](std::vector<std::string>& names) {
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) return false;
        names.erase(it);
        return true;
    });
}

void FileRepresentationRecencyStore::makeFileNameRecent(const std::string& name) {
    // The settings hold text only: a file name that is no UTF-8 is left out of the list
    // (it could not find its file again as text either).
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return;
    removeFileName(name);
    change([&](std::vector<std::string>& names) {
        // Another process may have made the same name recent since the removal.
        std::erase(names, name);
        names.insert(names.begin(), name);
        if (names.size() > maximumCount) names.resize(maximumCount);
        return true;
    });
}

platform::NotificationToken FileRepresentationRecencyStore::observeChanges(
    std::function<void(const platform::Notification&)> callback) const {
    return platform::NotificationCenter::defaultCenter().observe(platform::UserDefaults::didChangeNotification,
                                                                  store_.identity(), std::move(callback));
}

}  // namespace velmora
