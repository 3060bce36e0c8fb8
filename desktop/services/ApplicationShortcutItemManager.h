#pragma once
// Quick actions: scripts the user pinned to the app's launcher entry. On this desktop
// they are desktop actions of a user-level copy of the app's .desktop file
// ($XDG_DATA_HOME/applications/<app id>.desktop), one `[Desktop Action itemN]` group per
// item with `Exec=/PATH/TO/velmora --quick-action=N`; the file is removed when the list is empty
// and the app icon is the primary one (AppIcon.h), so the installed entry shows again.
// The file is the only store of the list.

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

// The platform's list of the app's shortcut items, kept in the desktop file.
class ApplicationShortcutItems {
public:
    // The user-level desktop file of the app.
    static std::filesystem::path defaultDesktopFile();
    // `executable` is the program the entry runs; empty is this system's `velmora`, by the
    // absolute path beside the running program.
    explicit ApplicationShortcutItems(std::filesystem::path desktopFile = defaultDesktopFile(),
                                      std::string executable = {});

    std::vector<ShortcutItem> items() const;  // none when the file is missing or unreadable
    // False, said on standard error, when the file could not be written.
    bool setItems(const std::vector<ShortcutItem>& items);
    const std::filesystem::path& desktopFile() const { return desktopFile_; }
    // The desktop file text for the items (the app's entry with its actions).
    std::string desktopFileText(const std::vector<ShortcutItem>& items) const;

private:
    std::filesystem::path desktopFile_;
    std::string executable_;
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
