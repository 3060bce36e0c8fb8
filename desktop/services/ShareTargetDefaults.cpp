#include "desktop/services/ShareTargetDefaults.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace velmora {

namespace {

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct AppListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using AppList = std::unique_ptr<GList, AppListDeleter>;

// The mimeapps.list files that name defaults, as the desktop reads them: the user's
// and the system's configuration, then the data folders' (desktop-specific ones first).
std::vector<std::filesystem::path> defaultsLists() {
    std::vector<std::string> names;
    if (const char* desktops = g_getenv("XDG_CURRENT_DESKTOP")) {
        GStrvPtr split(g_strsplit(desktops, ":", -1));
        for (char** desktop = split.get(); *desktop; ++desktop)
            if (**desktop) names.push_back(GCharPtr(g_ascii_strdown(*desktop, -1)).get() + std::string("-mimeapps.list"));
    }
    names.push_back("mimeapps.list");
    std::vector<std::filesystem::path> lists;
    auto add = [&](const std::filesystem::path& folder) {
        for (const auto& name : names) lists.push_back(folder / name);
    };
    add(g_get_user_config_dir());
    for (const char* const* folder = g_get_system_config_dirs(); *folder; ++folder) add(*folder);
    add(std::filesystem::path(g_get_user_data_dir()) / "applications");
    for (const char* const* folder = g_get_system_data_dirs(); *folder; ++folder)
        add(std::filesystem::path(*folder) / "applications");
    return lists;
}

// Whether a mimeapps.list names the share target as a default of the type: somebody
// chose it, and it stays.
bool chosenAsDefault(const std::string& type, const std::string& shareEntry) {
    for (const auto& path : defaultsLists()) {
        KeyFile file(g_key_file_new());
        if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) continue;
        gsize count = 0;
        GStrvPtr defaults(g_key_file_get_string_list(file.get(), "Default Applications", type.c_str(), &count, nullptr));
        for (gsize i = 0; i < count; ++i)
            if (shareEntry == defaults.get()[i]) return true;
    }
    return false;
}

std::vector<std::string> shareTypes(const std::string& shareEntry) {
    auto info = adoptGRef(g_desktop_app_info_new(shareEntry.c_str()));
    if (!info) return {};
    const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info.get()));
    std::vector<std::string> result;
    for (; types && *types; ++types) result.emplace_back(*types);
    return result;
}

}  // namespace

std::string ShareTargetDefaults::shareEntryIdentifier() {
    return platform::BundleInfo::bundleIdentifier() + ".Share.desktop";
}

std::vector<std::string> ShareTargetDefaults::keepOtherApplicationsAsDefaults() {
    const std::string shareEntry = shareEntryIdentifier();
    std::vector<std::string> givenBack;
    for (const auto& type : shareTypes(shareEntry)) {
        auto current = adoptGRef(g_app_info_get_default_for_type(type.c_str(), FALSE));
        if (!current || shareEntry != g_app_info_get_id(current.get())) continue;
        if (chosenAsDefault(type, shareEntry)) continue;
        // The applications of the type in the desktop's order of preference: the first
        // other one is what the type opens with when the share target is left aside.
        AppList recommended(g_app_info_get_recommended_for_type(type.c_str()));
        GAppInfo* other = nullptr;
        for (GList* item = recommended.get(); item; item = item->next) {
            const char* id = g_app_info_get_id(G_APP_INFO(item->data));
            if (id && shareEntry != id && g_str_has_prefix(id, platform::BundleInfo::bundleIdentifier().c_str()) == FALSE) {
                other = G_APP_INFO(item->data);
                break;
            }
        }
        if (!other) continue;  // nothing else opens it: the share target may
        GErrorHolder error;
        if (!g_app_info_set_as_default_for_type(other, type.c_str(), error.out())) {
            g_printerr("velmora: cannot keep %s as the default application of %s: %s\n", g_app_info_get_id(other),
                       type.c_str(), error.message());
            continue;
        }
        givenBack.push_back(type);
    }
    return givenBack;
}

}  // namespace velmora
