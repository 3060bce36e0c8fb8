#pragma once
// Quick actions: scripts the user pinned to the app's launcher entry. The list is kept in
// a file of its own in the app group's Library, and shown as desktop actions of the
// app's user-level launcher entry ($XDG_DATA_HOME/applications/<app id>.desktop), one
// `[Desktop Action itemN]` group per item with `Exec=/PATH/TO/velmora --quick-action=N`.
//
// That entry is one of two things. Installed into the home (~/.local), it is the
// installation's own entry: the actions are added to it and taken out of it again, and
// everything else in it is kept; it is never removed, or the app would leave the menu
// and lose its URL scheme and file type. Installed elsewhere, the entry there is our own
// copy, marked as such, which shadows the installed one and is removed when it would say
// no more than the installed entry (no quick actions, the primary icon; AppIcon.h).
// A reinstall writes the installed entry anew; the list survives it in its own file and
// is shown again at the next update.

#include "VelmoraKit/storage/FileRepresentation.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ShortcutItem {
    std::string type;
    std::string title;
    std::optional<std::string> iconName;
    // The user info: "documentIdentifier" → a number; absent or of another kind when
    // the item came from elsewhere.
    std::optional<std::int64_t> documentIdentifier;
    bool documentIdentifierIsNumber = true;
    friend bool operator==(const ShortcutItem&, const ShortcutItem&) = default;
};

// The platform's list of the app's shortcut items, kept in a file of its own and shown in
// the launcher entry.
class ApplicationShortcutItems {
public:
    // The user-level desktop file of the app.
    static std::filesystem::path defaultDesktopFile();
    // Library/ApplicationShortcutItems of the app group.
    static std::filesystem::path defaultListFile();
    // `executable` is the program the entry runs; empty is this system's `velmora`, by the
    // absolute path beside the running program.
    explicit ApplicationShortcutItems(std::filesystem::path desktopFile = defaultDesktopFile(),
                                      std::string executable = {}, std::filesystem::path listFile = defaultListFile());

    // None when the list is missing or unreadable. A list never written yet is read from
    // the launcher entry, where an earlier version kept it.
    std::vector<ShortcutItem> items() const;
    // Keeps the list and shows it in the launcher entry. False, said on standard error,
    // when either could not be written.
    bool setItems(const std::vector<ShortcutItem>& items);
    // Shows the kept list in the launcher entry again (a reinstall writes the entry anew).
    bool showItems() { return setItems(items()); }
    const std::filesystem::path& desktopFile() const { return desktopFile_; }
    const std::filesystem::path& listFile() const { return listFile_; }

private:
    bool writeLauncherEntry(const std::vector<ShortcutItem>& items) const;

    std::filesystem::path desktopFile_;
    std::string executable_;
    std::filesystem::path listFile_;
};

// The installed entry's text without actions, shared with the build's desktop file,
// showing the icon of that name.
std::string applicationDesktopEntry(const std::string& executable, const std::string& iconName);

class ApplicationShortcutItemManager {
public:
    static constexpr const char* documentIdentifierUserInfoKey = "documentIdentifier";
    static std::string runScriptType();  // bundle identifier + ".ApplicationShortcutItem.RunScript"

    explicit ApplicationShortcutItemManager(ApplicationShortcutItems items = ApplicationShortcutItems());

    static std::optional<std::int64_t> documentIdentifier(const ShortcutItem& item);
    static ShortcutItem makeShortcutItem(const std::string& title, std::int64_t documentIdentifier,
                                         const std::optional<std::string>& iconName);
    ShortcutItem addShortcutItem(const std::string& title, std::int64_t documentIdentifier,
                                 const std::optional<std::string>& iconName);
    void removeShortcutItems(std::int64_t documentIdentifier);
    // Indexes as a table move gives them: from < count, to ≤ count - 1.
    void moveShortcutItem(std::size_t from, std::size_t to);
    void updateShortcutItems(const std::vector<FileRepresentationPtr>& fileRepresentations);

    std::vector<ShortcutItem> shortcutItems() const { return items_.items(); }
    // The item a `--quick-action=N` names (N counts from 0), or none.
    std::optional<ShortcutItem> item(std::size_t index) const;

private:
    ApplicationShortcutItems items_;
};

}  // namespace velmora
