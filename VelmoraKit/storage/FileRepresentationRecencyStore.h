#pragma once
// The names of the scripts used most recently, newest first, at most 50, in the app
// group's defaults so the app and its extensions share one list. The list is read at
// creation and again by each change; an owner that needs another process's changes
// without making one makes a new store.

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <string>
#include <vector>

namespace velmora {

class FileRepresentationRecencyStore {
public:
    static constexpr std::size_t maximumCount = 50;
    // Bundle identifier + ".FileRepresentationRecencyStore.recentFileNames".
    static const std::string& key();

    explicit FileRepresentationRecencyStore(platform::UserDefaults store);

    const std::vector<std::string>& recentFileNames() const { return recentFileNames_; }
    void makeFileNameRecent(const std::string& name);
    void removeFileName(const std::string& name);
    // Runs for every change of the store's defaults (any key), on the changing thread.
    [[nodiscard]] platform::NotificationToken observeChanges(std::function<void(const platform::Notification&)> callback) const;

private:
    // Edits the stored list under the suite's lock and writes it when `edit` answers true.
    void change(const std::function<bool(std::vector<std::string>&)>& edit);

    platform::UserDefaults store_;
    std::vector<std::string> recentFileNames_;
};

}  // namespace velmora
