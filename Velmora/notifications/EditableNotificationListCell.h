#pragma once
// The row of a script section of the notification list: the script's icon on the left
// (a grey square without a glyph when the script is gone) and, beside it, up to five
// lines: title and subtitle in bold, the body, the next date on one line and the
// repetition, smaller and dimmed. The list fills the texts and hides the lines it has
// nothing for; a hidden line takes no room. A disclosure indicator shows when the row
// opens the editor.

#include "Velmora/ui/ScriptIconView.h"

#include <gtkmm.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace velmora {

class EditableNotificationListCell : public Gtk::ListBoxRow {
public:
    EditableNotificationListCell();

    ScriptIconView& iconView() { return icon_; }
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& subtitleLabel() { return subtitle_; }
    Gtk::Label& bodyLabel() { return body_; }
    Gtk::Label& nextEventDateLabel() { return nextEventDate_; }
    Gtk::Label& frequencyLabel() { return frequency_; }
    void setShowsDisclosureIndicator(bool shows) { disclosure_->set_visible(shows); }
    bool showsDisclosureIndicator() const { return disclosure_->get_visible(); }

private:
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 12};
    ScriptIconView icon_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label title_, subtitle_, body_, nextEventDate_, frequency_;
    Gtk::Image* disclosure_ = nullptr;
};

// Sets a line's text and shows it, or hides it when there is no text or it is empty.
void showLine(Gtk::Label& label, const std::optional<std::string>& text);

// The first of `texts` a row shows (one that is there and not empty), or "".
std::string firstShownText(std::initializer_list<std::optional<std::string>> texts);

}  // namespace velmora
