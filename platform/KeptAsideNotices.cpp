#include "platform/KeptAsideNotices.h"

#include "platform/AppGroup.h"
#include "platform/BoundedJSON.h"
#include "platform/LockedStore.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace velmora::platform {

namespace {

using json = nlohmann::json;

// A few notices at a time; a larger file is none of ours.
constexpr std::size_t noticesSizeLimit = std::size_t(1) << 20;

std::vector<KeptAsideNotice> parseNotices(const std::string& text) {
    std::vector<KeptAsideNotice> notices;
    json root = parseBoundedJSON(text, 4);
    auto list = root.is_object() ? root.find("notices") : root.end();
    if (root.is_discarded() || !root.is_object() || list == root.end() || !list->is_array()) return notices;
    for (const auto& entry : *list) {
        auto text = [&](const char* key) {
            auto found = entry.is_object() ? entry.find(key) : entry.end();
            return entry.is_object() && found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
        };
        KeptAsideNotice notice{text("store"), text("problem"), text("keptAs")};
        if (!notice.store.empty() && !notice.keptAs.empty()) notices.push_back(std::move(notice));
    }
    return notices;
}

// Changes the list under the lock; `change` answers whether to write it back.
void changeNotices(const std::filesystem::path& url, const std::function<bool(std::vector<KeptAsideNotice>&)>& change) {
    LockedStore locked(url);
    auto read = locked.read(noticesSizeLimit);
    // An unreadable list holds no notice a person could act on more than on the
    // stores kept aside themselves, which stay where they went: it is started anew.
    if (read.problem) g_warning("%s could not be read (%s); its notices are lost", url.c_str(), read.problem->c_str());
    auto notices = read.text ? parseNotices(*read.text) : std::vector<KeptAsideNotice>{};
    if (!change(notices)) return;
    json list = json::array();
    for (const auto& notice : notices)
        list.push_back({{"store", notice.store}, {"problem", notice.problem}, {"keptAs", notice.keptAs.string()}});
    locked.replace(json{{"notices", std::move(list)}}.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace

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
            notices.push_back(notice);
            return true;
        });
    } catch (const std::exception& error) {
        g_warning("could not keep the notice that %s was kept as %s: %s", notice.store.c_str(), notice.keptAs.c_str(),
                  error.what());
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
