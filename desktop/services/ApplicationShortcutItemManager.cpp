/*
 * Keeps an ordered list of pinned scripts in a key file and mirrors it as desktop actions in the
 * app's launcher entry. The manager's changes read the list from disk, edit that copy and hand it
 * to setItems, which writes the list first and the entry second; no list is held in memory between
 * calls. An item's position ties the two files together: the action for position 2 runs the
 * program with --quick-action=2, and item(2) finds it in the list. Reading falls back to the entry
 * only when the list file does not exist.
 */
#include "desktop/services/ApplicationShortcutItemManager.h"

#include "desktop/services/AppIcon.h"
#include "desktop/services/ScriptLaunchers.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "platform/AppGroup.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/SiblingProgram.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace velmora {

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";
// Besides storing the type, this key is how ourActionGroups tells a quick action's group from an
// action the installation brought along. A group written without it would not be taken out again
// at the next update.
constexpr const char* kTypeKey = "X-Velmora-Type";
constexpr const char* kIdentifierKey = "X-Velmora-DocumentIdentifier";
constexpr const char* kIconKey = "X-Velmora-IconName";
// Marks the launcher entry this system wrote in place of the installed one (which it
// may remove again), apart from the installation's own entry (which it never removes).
constexpr const char* kCopyKey = "X-Velmora-QuickActionsCopy";

// The list file's layout: two items give Items=item0;item1; under [Quick Actions], and the groups
// [item0] and [item1] with the keys below. Groups are numbered anew at each save, so their names
// hold the order and not an identity.
constexpr const char* kListGroup = "Quick Actions";
constexpr const char* kListKey = "Items";
constexpr const char* kListTitleKey = "Title";
constexpr const char* kListTypeKey = "Type";
constexpr const char* kListIconKey = "IconName";
constexpr const char* kListIdentifierKey = "DocumentIdentifier";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// The program as an Exec line names it, quoted as the script launchers quote it.
std::string quoteForExec(const std::string& executable) { return ScriptLaunchers::execArgument(executable); }

// A value as a desktop file writes it: its backslashes escaped.
std::string escapedValue(const std::string& value) {
    // Reading a key file turns two backslashes back into one, so a value pasted into the text by
    // hand needs this step. A value given to g_key_file_set_string is escaped by GLib and must not
    // pass through here as well.
    std::string escaped;
    for (char c : value) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string keyFileText(GKeyFile* file) {
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(file, &length, nullptr));
    return std::string(data.get(), length);
}

// An empty list removes the key instead of leaving an Actions= or Items= line with nothing after
// it. The pointers in `list` borrow from `names`, which outlives the call.
void setNames(GKeyFile* file, const char* group, const char* key, const std::vector<std::string>& names) {
    std::vector<const char*> list;
    for (const auto& name : names) list.push_back(name.c_str());
    if (list.empty()) g_key_file_remove_key(file, group, key, nullptr);
    else g_key_file_set_string_list(file, group, key, list.data(), list.size());
}

// Serves both files: the callers pass the key names because the list and the launcher entry spell
// them differently. A missing type or title becomes an empty string, while a missing icon or
// identifier stays unset.
ShortcutItem readItem(GKeyFile* file, const char* group, const char* titleKey, const char* typeKey,
                      const char* iconKey, const char* identifierKey) {
    auto read = [&](const char* key) -> std::optional<std::string> {
        GCharPtr value(g_key_file_get_string(file, group, key, nullptr));
        if (!value) return std::nullopt;
        return std::string(value.get());
    };
    ShortcutItem item;
    item.type = read(typeKey).value_or("");
    item.title = read(titleKey).value_or("");
    item.iconName = read(iconKey);
    if (auto identifier = read(identifierKey)) {
        char* end = nullptr;
        // g_ascii_strtoll reports overflow only through errno, so an older error must be cleared
        // first.
        errno = 0;
        long long value = g_ascii_strtoll(identifier->c_str(), &end, 10);
        // The whole text has to be one number in range: "42" is taken, "42x" stops at the x, and
        // "9223372036854775808" is one too large and sets errno. Empty text needs its own test,
        // since the end pointer then rests on the terminator just as after a full number.
        if (!identifier->empty() && end && *end == '\0' && errno == 0) {
            item.documentIdentifier = value;
        } else {
            item.documentIdentifierIsNumber = false;
        }
    }
    return item;
}

// The counterpart of readItem. It expects a fresh group: an unset icon or identifier is simply not
// written, so an older value in the same group would stay.
void writeItem(GKeyFile* file, const char* group, const ShortcutItem& item, const char* titleKey, const char* typeKey,
               const char* iconKey, const char* identifierKey) {
    g_key_file_set_string(file, group, titleKey, item.title.c_str());
    g_key_file_set_string(file, group, typeKey, item.type.c_str());
    if (item.iconName) g_key_file_set_string(file, group, iconKey, item.iconName->c_str());
    // An identifier that was present but no number is kept as a text readItem cannot parse, so
    // documentIdentifierIsNumber is still false after saving and loading. The original text is not
    // kept.
    if (item.documentIdentifier)
        g_key_file_set_string(file, group, identifierKey, std::to_string(*item.documentIdentifier).c_str());
    else if (!item.documentIdentifierIsNumber)
        g_key_file_set_string(file, group, identifierKey, "not a number");
}

// The desktop action groups that hold quick actions, in the entry's order: those the
// entry's Actions= names that carry a quick action's type.
std::vector<std::string> ourActionGroups(GKeyFile* file) {
    gsize count = 0;
    GStrvPtr actions(g_key_file_get_string_list(file, kEntryGroup, "Actions", &count, nullptr));
    std::vector<std::string> groups;
    // Without an Actions key the list is null and the count 0, so the loop never touches it.
    for (gsize i = 0; i < count; ++i) {
        std::string group = std::string("Desktop Action ") + actions.get()[i];
        if (g_key_file_has_key(file, group.c_str(), kTypeKey, nullptr)) groups.push_back(group);
    }
    return groups;
}

// Replaced atomically: a launcher reading the file never sees half of it.
bool writeAtomically(const std::filesystem::path& path, const std::string& text, const char* what) {
    GErrorHolder error;
    if (!g_file_set_contents(path.c_str(), text.data(), static_cast<gssize>(text.size()), error.out())) {
        g_printerr("velmora: cannot write %s (%s): %s\n", what, path.c_str(), error.message());
        return false;
    }
    return true;
}

}  // namespace

// The program path passes two layers: first the quoting of an Exec argument, then the doubling of
// backslashes that parsing the file undoes. The icon name goes in as it is. writeLauncherEntry
// parses this text to build the user's copy, so it must stay a valid key file.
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

std::filesystem::path ApplicationShortcutItems::defaultListFile() {
    return platform::AppGroup::containerURL() / "Library" / "ApplicationShortcutItems";
}

ApplicationShortcutItems::ApplicationShortcutItems(std::filesystem::path desktopFile, std::string executable,
                                                   std::filesystem::path listFile)
    : desktopFile_(std::move(desktopFile)),
      // By its absolute path, as the installed entry and the script launchers name it: a
      // launcher refuses an entry whose program is not on its PATH, and the app with it.
      executable_(executable.empty() ? platform::siblingProgram("velmora") : std::move(executable)),
      listFile_(std::move(listFile)) {}

std::vector<ShortcutItem> ApplicationShortcutItems::items() const {
    KeyFile list(g_key_file_new());
    // A name in Items without a group of its own is skipped, and the items after it move up one
    // position.
    if (g_key_file_load_from_file(list.get(), listFile_.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gsize count = 0;
        GStrvPtr names(g_key_file_get_string_list(list.get(), kListGroup, kListKey, &count, nullptr));
        std::vector<ShortcutItem> items;
        for (gsize i = 0; i < count; ++i)
            if (g_key_file_has_group(list.get(), names.get()[i]))
                items.push_back(readItem(list.get(), names.get()[i], kListTitleKey, kListTypeKey, kListIconKey,
                                         kListIdentifierKey));
        return items;
    }
    // A list file that exists but cannot be loaded yields no items. Falling back to the entry here
    // could bring back actions the list no longer holds.
    if (std::filesystem::exists(listFile_)) return {};
    // Not written yet: an earlier version kept the list in the launcher entry alone.
    KeyFile entry(g_key_file_new());
    if (!g_key_file_load_from_file(entry.get(), desktopFile_.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
    std::vector<ShortcutItem> items;
    for (const auto& group : ourActionGroups(entry.get()))
        items.push_back(readItem(entry.get(), group.c_str(), "Name", kTypeKey, kIconKey, kIdentifierKey));
    return items;
}

// The list goes first because it is the record the entry is built from. If it cannot be written
// the entry is left alone; if only the entry fails, the list is already saved and a later
// showItems can show it.
bool ApplicationShortcutItems::setItems(const std::vector<ShortcutItem>& items) {
    KeyFile list(g_key_file_new());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < items.size(); ++i) {
        names.push_back("item" + std::to_string(i));
        writeItem(list.get(), names.back().c_str(), items[i], kListTitleKey, kListTypeKey, kListIconKey,
                  kListIdentifierKey);
    }
    setNames(list.get(), kListGroup, kListKey, names);
    // The error is not looked at: without the directory the write below fails and reports it.
    std::error_code error;
    std::filesystem::create_directories(listFile_.parent_path(), error);
    if (!writeAtomically(listFile_, keyFileText(list.get()), "the quick actions")) return false;
    return writeLauncherEntry(items);
}

// Either builds our own copy from scratch, removes it, or edits the installation's entry in place.
// `names` collects the Actions= value in both writing cases, starting empty for our copy and with
// the foreign actions for an installed entry.
bool ApplicationShortcutItems::writeLauncherEntry(const std::vector<ShortcutItem>& items) const {
    const std::string icon = appIconName(SettingsStore().appIconStyle());
    KeyFile file(g_key_file_new());
    GErrorHolder loadError;
    const bool exists = std::filesystem::exists(desktopFile_);
    if (exists && !g_key_file_load_from_file(file.get(), desktopFile_.c_str(),
                                             GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                             loadError.out())) {
        // Whoever put it there, it is not ours to replace.
        g_printerr("velmora: the launcher entry %s cannot be read, so the quick actions are not shown in it: %s\n",
                   desktopFile_.c_str(), loadError.message());
        return false;
    }
    // A missing file counts as ours to create. An entry without the marker reads as false and is
    // treated as the installation's.
    const bool ours = !exists || g_key_file_get_boolean(file.get(), kEntryGroup, kCopyKey, nullptr);
    std::string before;
    std::vector<std::string> names;
    if (ours) {
        // Without quick actions and with the primary icon the copy would say what the
        // installed entry says.
        if (items.empty() && icon == appIconName(AppIconStyle::blue)) {
            // Removing a file that is not there sets no error, so having no copy to begin with is
            // a success too.
            std::error_code error;
            std::filesystem::remove(desktopFile_, error);
            return !error;
        }
        std::string base = applicationDesktopEntry(executable_, icon);
        // Loading replaces everything read from the old copy, so its action groups do not linger.
        // The marker has to be set after this, or it would be lost and the next call would take
        // the copy for an installed entry.
        g_key_file_load_from_data(file.get(), base.data(), base.size(), G_KEY_FILE_NONE, nullptr);
        g_key_file_set_boolean(file.get(), kEntryGroup, kCopyKey, TRUE);
    } else {
        // The installation's entry: only what the quick actions and the icon style put
        // there changes.
        before = keyFileText(file.get());
        // This must run before the groups are removed, because it recognises them by a key inside
        // them. The Actions= key still names them afterwards, hence the filter below.
        const auto previous = ourActionGroups(file.get());
        for (const auto& group : previous) g_key_file_remove_group(file.get(), group.c_str(), nullptr);
        gsize count = 0;
        GStrvPtr actions(g_key_file_get_string_list(file.get(), kEntryGroup, "Actions", &count, nullptr));
        // With Actions=open;item0; where only item0 is a quick action, `names` becomes just
        // "open". Two items then make it open;item0;item1.
        for (gsize i = 0; i < count; ++i)
            if (std::find(previous.begin(), previous.end(), std::string("Desktop Action ") + actions.get()[i]) ==
                previous.end())
                names.push_back(actions.get()[i]);
        g_key_file_set_string(file.get(), kEntryGroup, G_KEY_FILE_DESKTOP_KEY_ICON, icon.c_str());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string name = "item" + std::to_string(i);
        std::string group = "Desktop Action " + name;
        // An action of the installation that already has this name keeps its group, and the quick
        // action at this position is not shown. The others keep their numbers, since those come
        // from the position in the list and not from the count of groups written.
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        names.push_back(name);
        writeItem(file.get(), group.c_str(), items[i], "Name", kTypeKey, kIconKey, kIdentifierKey);
        // Only the quoting is applied here; g_key_file_set_string adds the escaping that
        // applicationDesktopEntry does by hand.
        std::string exec = quoteForExec(executable_) + " --quick-action=" + std::to_string(i);
        g_key_file_set_string(file.get(), group.c_str(), "Exec", exec.c_str());
    }
    setNames(file.get(), kEntryGroup, "Actions", names);
    std::string text = keyFileText(file.get());
    // Both texts come from GLib's own output, so only a change in content leads to a write. An
    // installed entry that already shows these actions and this icon is left untouched.
    if (!ours && text == before) return true;
    std::error_code error;
    std::filesystem::create_directories(desktopFile_.parent_path(), error);
    return writeAtomically(desktopFile_, text, "the launcher entry");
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

// Appends at the end without looking for an item of the same script, so pinning it twice gives two
// entries.
ShortcutItem ApplicationShortcutItemManager::addShortcutItem(const std::string& title, std::int64_t documentIdentifier,
                                                             const std::optional<std::string>& iconName) {
    auto items = items_.items();
    auto item = makeShortcutItem(title, documentIdentifier, iconName);
    items.push_back(item);
    items_.setItems(items);
    return item;
}

// Removes each item of that script, duplicates included. Items without a numeric identifier are
// dropped as well, as updateShortcutItems does.
void ApplicationShortcutItemManager::removeShortcutItems(std::int64_t documentIdentifier) {
    auto items = items_.items();
    std::vector<ShortcutItem> kept;
    for (auto& item : items)
        if (item.documentIdentifier && *item.documentIdentifier != documentIdentifier) kept.push_back(item);
    items_.setItems(kept);
}

// `to` is the position after the item has been taken out. Moving 0 to 2 in A, B, C leaves B, C and
// inserts at 2, giving B, C, A; a larger `to` is cut to the end. A `from` past the end changes
// nothing.
void ApplicationShortcutItemManager::moveShortcutItem(std::size_t from, std::size_t to) {
    auto items = items_.items();
    if (from >= items.size()) return;
    ShortcutItem moved = items[from];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
    to = std::min(to, items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), moved);
    items_.setItems(items);
}

// Rebuilds the list in its present order with each script's current file name and icon. An item
// whose script is not among the given files is dropped, so callers must pass the full set and not
// just the changed files. The result is saved even when nothing changed, which also restores the
// actions in an entry that a reinstall has overwritten.
void ApplicationShortcutItemManager::updateShortcutItems(const std::vector<FileRepresentationPtr>& fileRepresentations) {
    std::vector<ShortcutItem> updated;
    for (const auto& item : items_.items()) {
        auto identifier = documentIdentifier(item);
        if (!identifier) continue;
        auto found = std::find_if(fileRepresentations.begin(), fileRepresentations.end(),
                                  [&](const FileRepresentationPtr& file) { return file && file->documentIdentifier() == *identifier; });
        if (found == fileRepresentations.end()) continue;
        std::optional<std::string> icon;
        // A file without variables leaves the icon unset, so an icon stored earlier does not carry
        // over.
        if (auto variables = (*found)->fileVariables()) icon = variables->iconGlyphName();
        updated.push_back(makeShortcutItem((*found)->fileName(), *identifier, icon));
    }
    items_.setItems(updated);
}

// Reads the list anew, so an index from an older launcher entry refers to whatever stands at that
// position now, or to nothing when the list has become shorter.
std::optional<ShortcutItem> ApplicationShortcutItemManager::item(std::size_t index) const {
    auto items = items_.items();
    if (index >= items.size()) return std::nullopt;
    return items[index];
}

}  // namespace velmora
