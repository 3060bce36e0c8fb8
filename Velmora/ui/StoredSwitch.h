#pragma once
// A switch over a stored setting. It shows what is stored; when the user moves it and
// the setting cannot be written (a full or read-only disk), it goes back to what is
// stored and an alert over its window says why, so the screen never shows a choice
// that a relaunch would lose.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora::ui {

// `stored` reads the setting; `store` writes the switch's new state and answers none, or
// why it could not. Lasts as long as the switch.
void bindStoredSwitch(Gtk::Switch& control, std::function<bool()> stored,
                      std::function<std::optional<std::string>(bool)> store);

// The alert `bindStoredSwitch` shows, for a setting changed in another control.
void presentSettingNotSaved(Gtk::Widget& where, const std::string& reason);

// For any other control over a stored setting whose write failed: once the control has
// finished its own change, `showStored` puts it back to what is stored and the alert
// says why. Nothing happens if `where` is gone by then.
void settingNotSaved(Gtk::Widget& where, const std::string& reason, std::function<void()> showStored);

}  // namespace velmora::ui
