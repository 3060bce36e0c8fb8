#pragma once
// The actions on one script that the scripts tab and the settings screen share: rename
// (an alert with the name), delete (a confirmation), duplicate, and share (a popover
// of activities: save the export file, save the plain JavaScript file, copy the run
// link). File work runs on the app's file-operation queue; outcomes come back on the
// main loop.

#include "VelmoraKit/intents/VoiceShortcutServices.h"
#include "VelmoraKit/notifications/UserNotificationManager.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "platform/OperationQueue.h"

#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace velmora {

namespace ui {
class NavigationStack;
}

struct ScriptActionContext {
    std::shared_ptr<platform::OperationQueue> fileOperationQueue;
    std::shared_ptr<FileRepresentationWatcher> watcher;
    // None: no shortcut row, and nothing to donate or remove.
    std::shared_ptr<VoiceShortcutServices> voiceShortcuts;
    // Opens the voice shortcut screens of `script` on the stack of its settings.
    std::function<void(ui::NavigationStack& stack, const FileRepresentationPtr& script)> openVoiceShortcuts;
    // None: no notifications row.
    std::shared_ptr<UserNotificationManager> userNotificationManager;
    // Opens the list of `script`'s notifications on the stack of its settings.
    std::function<void(ui::NavigationStack& stack, const FileRepresentationPtr& script)> openNotifications;
};

// Asks for a new name; `renamed` gets the old and the new file once the move is done.
void presentRenameScript(Gtk::Window& parent, const FileRepresentationPtr& script, const ScriptActionContext& context,
                         std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> renamed);

// Asks for confirmation at `anchor`. `prepare` runs first and may refuse (for example a
// screen whose document will not close); then `willDelete`, and the file goes to the
// trash; `deleted` runs when it is gone.
void presentDeleteScript(Gtk::Widget& anchor, const FileRepresentationPtr& script, const ScriptActionContext& context,
                         std::function<bool()> prepare, std::function<void()> willDelete,
                         std::function<void()> deleted);

// Copies the script under the next free name; `done` gets the copy's record (null
// when the copy exists but has no record yet) or, on failure, shows the failure alert.
void duplicateScript(Gtk::Window& parent, const std::filesystem::path& fileURL, const ScriptActionContext& context,
                     std::function<void(FileRepresentationPtr)> done);

// The share activities in a popover at `anchor`. Activities needing an app that is
// not installed are left out.
void presentShareSheet(Gtk::Widget& anchor, const std::filesystem::path& fileURL);

// Writes the copy a user saves: `destination` replaced by `source`'s bytes, as a file of
// the user's default permissions (the export it copies is readable by its owner alone).
// Throws std::runtime_error with the reason.
void saveCopy(const std::filesystem::path& source, const std::filesystem::path& destination);

// Whether the outside launcher app's "launch" scheme has a handler on this desktop.
bool canOpenLaunchCenterPro();
// Hands the launcher app the link that imports the script's run URL as an action
// titled with the script's name; nothing when no such link can be made.
void addToLaunchCenterPro(const std::string& scriptName);

}  // namespace velmora
