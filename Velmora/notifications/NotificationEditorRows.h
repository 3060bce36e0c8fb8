#pragma once
// The rows and lists the notification editor and the action editor build alike: a boxed
// list named for a screen reader, and a row of a title and a switch.

#include <gtkmm.h>

#include <string>

namespace velmora {

// `editorTextSize`: one text size for every row, fields included (the notification
// editor's lists; see the style sheet).
void prepareNotificationEditorList(Gtk::ListBox& list, const std::string& name, bool editorTextSize);

// A row with `title` at the start and `toggle` (named after the title) at the end.
Gtk::ListBoxRow* makeSwitchRow(const std::string& title, Gtk::Switch& toggle);

}  // namespace velmora
