#pragma once
// The app's look: one CSS resource ("ui/velmora.css" among the resources) for every
// window of the display, and the light, dark or system appearance. "System" follows
// the desktop's colour-scheme preference (the settings portal), also when it changes.

#include <gtkmm.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velmora::ui {

enum class Appearance { system, light, dark };

// Loads the CSS resource into the default display once; later calls do nothing.
// Returns false (and logs why) when the file cannot be read.
bool installStyle();
bool installStyle(const std::filesystem::path& cssFile);

// Sets the appearance of every window; `system` asks the settings portal and follows it.
void setAppearance(Appearance appearance);
Appearance appearance();
// Whether windows currently draw dark: the one answer for every look of the app (its
// style, the editor's theme, the pictures drawn for an appearance).
bool isDark();
// Calls `observer` each time isDark() changes, for as long as the caller holds what
// this returns.
using AppearanceObservation = std::shared_ptr<std::function<void()>>;
[[nodiscard]] AppearanceObservation observeAppearance(std::function<void()> observer);

}  // namespace velmora::ui

namespace velmora::ui {
// Renders the window's content as it is drawn now and writes it as PNG; false when
// the window has nothing drawn yet. For screenshots in tests.
bool saveSnapshot(Gtk::Window& window, const std::string& pngPath);
// The same for a test program's "snapshot" action: a window just presented, or one whose
// content is being rebuilt, has nothing drawn yet, so it is asked again every 50 ms until
// it has (for 10 s at most). `window` names the window at each attempt; null stops.
void saveSnapshotOnceDrawn(std::function<Gtk::Window*()> window, const std::string& pngPath);
}  // namespace velmora::ui
