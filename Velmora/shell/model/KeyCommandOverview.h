#pragma once
// What the app's shortcuts window (Ctrl+?) lists: the key commands of the script list
// and of the script screen, taken from the lists their screens install, so the window
// shows the keys that work. The shell makes the window (shell/ShortcutsWindow.h).

#include "VelmoraKit/storage/FileRepresentation.h"

#include <string>
#include <vector>

namespace velmora {

struct KeyCommandOverviewItem {
    std::string title;
    std::string accelerators;  // GTK accelerators, separated by spaces
    bool operator==(const KeyCommandOverviewItem&) const = default;
};

struct KeyCommandOverviewGroup {
    std::string title;
    std::vector<KeyCommandOverviewItem> items;
    bool operator==(const KeyCommandOverviewGroup&) const = default;
};

// The key that shows the shortcuts window itself, as the app installs it.
inline constexpr const char* keyCommandsWindowAccelerator = "<Control>question";

// The script list's commands (with one to open and one to run each of the first nine
// `scripts`, named after them), then the script screen's, then the app's own (the key
// of the shortcuts window).
std::vector<KeyCommandOverviewGroup> keyCommandOverview(const FileRepresentationList& scripts);

}  // namespace velmora
