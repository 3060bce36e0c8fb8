#include "desktop/services/ApplicationShortcutItemManager.h"

#include "desktop/services/AppIcon.h"
#include "desktop/services/ScriptLaunchers.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/SiblingProgram.h"

#include <glib.h>

#include <algorithm>
#include <fstream>

namespace velmora {

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kTypeKey = "X-Velmora-Type";
constexpr const char* kIdentifierKey = "X-Velmora-DocumentIdentifier";
constexpr const char* kIconKey = "X-Velmora-IconName";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// The program as an Exec line names it, quoted as the script launchers quote it.
std::string quoteForExec(const std::string& executable) { return ScriptLaunchers::execArgument(executable); }

// A value as a desktop file writes it: its backslashes escaped.
std::string escapedValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string applicationDesktopEntry(const std::string& executable, const std::string& iconName) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velmora\n"
           "Comment=Write and run JavaScript scripts\n"
           "Exec=" + escapedValue(quoteForExec(executable)) + " %U\n"
           "Icon=" + iconName + "\n"
           "Terminal=false\n"
           "StartupNotify=true\n"
           "Categories=Development;Utility;\n"
           "MimeType=x-scheme-handler/velmora;application/x-velmora;\n";
}

std::filesystem::path ApplicationShortcutItems::defaultDesktopFile() {
    return std::filesystem::path(g_get_user_data_dir()) / "applications" /
           (platform::BundleInfo::bundleIdentifier() + ".desktop");
}

ApplicationShortcutItems::ApplicationShortcutItems(std::filesystem::path desktopFile, std::string executable)
    : desktopFile_(std::move(desktopFile)),
      // By its absolute path, as the installed entry and the script launchers name it: a
      // launcher refuses an entry whose program is not on its PATH, and the app with it.
      executable_(executable.empty() ? platform::siblingProgram("velmora") : std::move(executable)) {}

std::vector<ShortcutItem> ApplicationShortcutItems::items() const {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_file(file.get(), desktopFile_.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) return {};
    gsize count = 0;
    GStrvPtr actions(g_key_file_get_string_list(file.get(), kEntryGroup, "Actions", &count, nullptr));
    std::vector<ShortcutItem> items;
    for (gsize i = 0; i < count; ++i) {
        std::string group = std::string("Desktop Action ") + actions.get()[i];
        if (!g_key_file_has_group(file.get(), group.c_str())) continue;
        auto read = [&](const char* key) -> std::optional<std::string> {
            GCharPtr value(g_key_file_get_string(file.get(), group.c_str(), key, nullptr));
            if (!value) return std::nullopt;
            return std::string(value.get());
        };
        ShortcutItem item;
        item.type = read(kTypeKey).value_or("");
        item.title = read("Name").value_or("");
        item.iconName = read(kIconKey);
        if (auto identifier = read(kIdentifierKey)) {
            char* end = nullptr;
            errno = 0;
            long long value = g_ascii_strtoll(identifier->c_str(), &end, 10);
            if (!identifier->empty() && end && *end == '\0' && errno == 0) {
                item.documentIdentifier = value;
            } else {
                item.documentIdentifierIsNumber = false;
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string ApplicationShortcutItems::desktopFileText(const std::vector<ShortcutItem>& items) const {
    KeyFile file(g_key_file_new());
    std::string base = applicationDesktopEntry(executable_, appIconName(SettingsStore().appIconStyle()));
    g_key_file_load_from_data(file.get(), base.data(), base.size(), G_KEY_FILE_NONE, nullptr);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ShortcutItem& item = items[i];
        std::string name = "item" + std::to_string(i);
        names.push_back(name);
        std::string group = "Desktop Action " + name;
        g_key_file_set_string(file.get(), group.c_str(), "Name", item.title.c_str());
        std::string exec = quoteForExec(executable_) + " --quick-action=" + std::to_string(i);
        g_key_file_set_string(file.get(), group.c_str(), "Exec", exec.c_str());
        g_key_file_set_string(file.get(), group.c_str(), kTypeKey, item.type.c_str());
        if (item.iconName) g_key_file_set_string(file.get(), group.c_str(), kIconKey, item.iconName->c_str());
        if (item.documentIdentifier)
            g_key_file_set_string(file.get(), group.c_str(), kIdentifierKey, std::to_string(*item.documentIdentifier).c_str());
        else if (!item.documentIdentifierIsNumber)
            g_key_file_set_string(file.get(), group.c_str(), kIdentifierKey, "not a number");
    }
    std::vector<const char*> list;
    for (const auto& name : names) list.push_back(name.c_str());
    if (!list.empty()) g_key_file_set_string_list(file.get(), kEntryGroup, "Actions", list.data(), list.size());
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file.get(), &length, nullptr));
    return std::string(data.get(), length);
}

bool ApplicationShortcutItems::setItems(const std::vector<ShortcutItem>& items) {
    std::error_code error;
    // Without quick actions and with the primary icon the copy would say what the
    // installed entry says.
    if (items.empty() && SettingsStore().appIconStyle() == AppIconStyle::blue) {
        std::filesystem::remove(desktopFile_, error);
        return !error;
    }
    std::filesystem::create_directories(desktopFile_.parent_path(), error);
    std::string text = desktopFileText(items);
    GErrorHolder writeError;
    // Replaced atomically: a launcher reading the file never sees half of it.
    if (!g_file_set_contents(desktopFile_.c_str(), text.data(), static_cast<gssize>(text.size()), writeError.out())) {
        g_printerr("velmora: cannot write the launcher entry %s: %s\n", desktopFile_.c_str(), writeError.message());
        return false;
    }
    return true;
}

std::string ApplicationShortcutItemManager::runScriptType() {
    return platform::BundleInfo::bundleIdentifier() + ".ApplicationShortcutItem.RunScript";
}

ApplicationShortcutItemManager::ApplicationShortcutItemManager(ApplicationShortcutItems items) : items_(std::move(items)) {}

std::optional<std::int64_t> ApplicationShortcutItemManager::documentIdentifier(const ShortcutItem& item) {
    return item.documentIdentifier;
}

ShortcutItem ApplicationShortcutItemManager::makeShortcutItem(const std::string& title, std::int64_t documentIdentifier,
                                                              const std::optional<std::string>& iconName) {
    // The title is the script's file name, and goes into the app's desktop entry, which
    // holds UTF-8 only; a direction override in it would let it read as another name.
    return ShortcutItem{runScriptType(), shownNameWithVisibleControls(title), iconName, documentIdentifier, true};
}

ShortcutItem ApplicationShortcutItemManager::addShortcutItem(const std::string& title, std::int64_t documentIdentifier,
                                                             const std::optional<std::string>& iconName) {
    auto items = items_.items();
    auto item = makeShortcutItem(title, documentIdentifier, iconName);
    items.push_back(item);
    items_.setItems(items);
    return item;
}

void ApplicationShortcutItemManager::removeShortcutItems(std::int64_t documentIdentifier) {
    auto items = items_.items();
    std::vector<ShortcutItem> kept;
    for (auto& item : items)
        if (item.documentIdentifier && *item.documentIdentifier != documentIdentifier) kept.push_back(item);
    items_.setItems(kept);
}

void ApplicationShortcutItemManager::moveShortcutItem(std::size_t from, std::size_t to) {
    auto items = items_.items();
    if (from >= items.size()) return;
    ShortcutItem moved = items[from];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    to = std::min(to, items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), moved);
    items_.setItems(items);
}

void ApplicationShortcutItemManager::updateShortcutItems(const std::vector<FileRepresentationPtr>& fileRepresentations) {
    std::vector<ShortcutItem> updated;
    for (const auto& item : items_.items()) {
        auto identifier = documentIdentifier(item);
        if (!identifier) continue;
        auto found = std::find_if(fileRepresentations.begin(), fileRepresentations.end(),
                                  [&](const FileRepresentationPtr& file) { return file && file->documentIdentifier() == *identifier; });
        if (found == fileRepresentations.end()) continue;
        std::optional<std::string> icon;
        if (auto variables = (*found)->fileVariables()) icon = variables->iconGlyphName();
        updated.push_back(makeShortcutItem((*found)->fileName(), *identifier, icon));
    }
    items_.setItems(updated);
}

std::optional<ShortcutItem> ApplicationShortcutItemManager::item(std::size_t index) const {
    auto items = items_.items();
    if (index >= items.size()) return std::nullopt;
    return items[index];
}

}  // namespace velmora
