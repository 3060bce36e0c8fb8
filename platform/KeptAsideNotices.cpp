#include "platform/KeptAsideNotices.h"

#include "platform/AppGroup.h"
#include "platform/BoundedJSON.h"
#include "platform/JSONShape.h"
#include "platform/LockedStore.h"
#include "platform/NotificationCenter.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>

namespace velmora::platform {

namespace {

using json = nlohmann::json;

// A few notices at a time; a larger file is none of ours.
constexpr std::size_t noticesSizeLimit = std::size_t(1) << 20;

StoreReading<std::vector<KeptAsideNotice>> parseNotices(const std::string& text) {
    StoreReading<std::vector<KeptAsideNotice>> reading;
    // A list made and not yet written holds no notice.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return reading;
    json root = parseBoundedJSON(text, 4);
    if (root.is_discarded() || !root.is_object()) {
        reading.problem = "it holds no list of notices";
        return reading;
    }
    if (auto problem = jsonShapeProblem(root, {{"notices", JSONKind::list}})) {
        reading.problem = std::move(*problem);
        return reading;
    }
    auto list = root.find("notices");
    if (list == root.end()) return reading;
    std::size_t index = 0;
    for (const auto& entry : *list) {
        ++index;
        const bool shaped = entry.is_object() && !jsonShapeProblem(entry, {{"store", JSONKind::string},
                                                                            {"problem", JSONKind::string},
                                                                            {"keptAs", JSONKind::string}});
        KeptAsideNotice notice;
        if (shaped) notice = {entry.value("store", ""), entry.value("problem", ""), entry.value("keptAs", "")};
        if (notice.store.empty() || notice.keptAs.empty()) {
            if (!reading.problem) reading.problem = "entry " + std::to_string(index) + " of its \"notices\" does not read";
            continue;
        }
        reading.store.push_back(std::move(notice));
    }
    return reading;
}

std::string writeNotices(const std::vector<KeptAsideNotice>& notices) {
    json list = json::array();
    for (const auto& notice : notices)
        list.push_back({{"store", notice.store}, {"problem", notice.problem}, {"keptAs", notice.keptAs.string()}});
    return json{{"notices", std::move(list)}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

// Changes the list under the lock; `change` answers whether it changed it. A list that
// does not read is kept aside (the notices of other stores cannot go through the list
// they are about) and its own notice begins the new one, before the notices that read.
void changeNotices(const std::filesystem::path& url, const std::function<bool(std::vector<KeptAsideNotice>&)>& change) {
    LockedStore locked(url);
    auto read = locked.read(noticesSizeLimit);
    StoreReading<std::vector<KeptAsideNotice>> reading;
    if (read.problem) reading.problem = read.problem;
    else if (read.text) reading = parseNotices(*read.text);
    if (reading.problem) {
        const std::string problem = unreadableStoreMessage("notices of files kept aside", url, *reading.problem);
        const auto aside = keepAside(url);
        g_warning("%s Kept as %s", problem.c_str(), aside.c_str());
        reading.store.insert(reading.store.begin(), {KeptAsideNotices::keptAsideNoticeStore, problem, aside});
    }
    if (!change(reading.store) && !reading.problem) return;
    locked.replace(writeNotices(reading.store));
}

}  // namespace

const std::string KeptAsideNotices::keptAsideNoticeStore = "keptAsideNotices";
const std::string KeptAsideNotices::didRecordNotification = "KeptAsideNoticesDidRecord";

KeptAsideNotices::KeptAsideNotices() : fileURL_(AppGroup::containerURL() / "Library" / "KeptAsideNotices.json") {}

KeptAsideNotices::KeptAsideNotices(std::filesystem::path fileURL) : fileURL_(std::move(fileURL)) {}

KeptAsideNotices KeptAsideNotices::forStore(const std::filesystem::path& storeURL) {
    // Compared as written, not resolved: the Cloud folder may be a link to a folder
    // elsewhere, and its store is still one of this app group.
    const auto group = (std::filesystem::path(g_get_user_data_dir()) / "velmora").lexically_normal();
    const auto store = storeURL.lexically_normal();
    auto [groupEnd, storeAt] = std::mismatch(group.begin(), group.end(), store.begin(), store.end());
    if (groupEnd == group.end()) return KeptAsideNotices();
    return KeptAsideNotices(storeURL.parent_path() / "KeptAsideNotices.json");
}

void KeptAsideNotices::record(const KeptAsideNotice& notice) const {
    try {
        changeNotices(fileURL_, [&](std::vector<KeptAsideNotice>& notices) {
            if (std::find(notices.begin(), notices.end(), notice) != notices.end()) return false;
            notices.push_back(notice);
            return true;
        });
    } catch (const std::exception& error) {
        g_warning("could not keep the notice that %s was kept as %s: %s", notice.store.c_str(), notice.keptAs.c_str(),
                  error.what());
        return;
    }
    NotificationCenter::defaultCenter().post(didRecordNotification, nullptr);
}

void KeptAsideNotices::withdraw(const KeptAsideNotice& notice) const {
    try {
        changeNotices(fileURL_, [&](std::vector<KeptAsideNotice>& notices) { return std::erase(notices, notice) > 0; });
    } catch (const std::exception& error) {
        g_warning("could not take back the notice that %s was kept as %s: %s", notice.store.c_str(),
                  notice.keptAs.c_str(), error.what());
    }
}

std::optional<KeptAsideNotice> KeptAsideNotices::take(const std::string& store) const {
    std::optional<KeptAsideNotice> taken;
    try {
        changeNotices(fileURL_, [&](std::vector<KeptAsideNotice>& notices) {
            auto found = std::find_if(notices.begin(), notices.end(), [&](const auto& n) { return n.store == store; });
            if (found == notices.end()) return false;
            taken = std::move(*found);
            notices.erase(found);
            return true;
        });
    } catch (const std::exception& error) {
        g_warning("could not read the notices of stores kept aside: %s", error.what());
        taken.reset();
    }
    return taken;
}

}  // namespace velmora::platform
