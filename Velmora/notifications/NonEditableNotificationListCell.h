#pragma once
// The row of a notification the editor cannot represent: its texts only (title,
// subtitle, body, next date and frequency, one under the other), no icon and nothing to
// open. The list sets the texts and which lines show; a hidden line takes no room.

#include <gtkmm.h>

namespace velmora {

class NonEditableNotificationListCell : public Gtk::ListBoxRow {
public:
    NonEditableNotificationListCell();

    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& subtitleLabel() { return subtitle_; }
    Gtk::Label& bodyLabel() { return body_; }
    Gtk::Label& nextEventDateLabel() { return nextEventDate_; }
    Gtk::Label& frequencyLabel() { return frequency_; }

private:
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label title_, subtitle_, body_, nextEventDate_, frequency_;
};

}  // namespace velmora
