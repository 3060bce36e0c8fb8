#pragma once
// One row of the voice shortcut list: the script's icon on the left; on the right the
// phrase and, below it, one line per argument the shortcut passes (the key in the
// first 40 % of the line, the value beside it). The list fills it anew for every row.
// Also the view the list shows while its first contents load: a spinning indicator.

#include "Velmora/ui/ScriptIconView.h"
#include "platform/VoiceShortcutCenter.h"

#include <gtkmm.h>

namespace velmora {

class SiriShortcutListCell : public Gtk::ListBoxRow {
public:
    SiriShortcutListCell();

    ScriptIconView& iconView() { return icon_; }
    Gtk::Label& titleLabel() { return title_; }
    bool showsArguments() const { return arguments_.get_visible(); }
    void setShowsArguments(bool shows);
    // Adds one line per argument, in order; an absent value shows an empty value column.
    void setArguments(const std::vector<platform::ShortcutArgument>& arguments);

private:
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 12};
    ScriptIconView icon_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 3};
    Gtk::Label title_;
    Gtk::Box arguments_{Gtk::Orientation::VERTICAL, 3};
};

class SiriShortcutListLoadingView : public Gtk::Box {
public:
    SiriShortcutListLoadingView();
    Gtk::Spinner& activityIndicatorView() { return spinner_; }

private:
    Gtk::Spinner spinner_;
};

}  // namespace velmora
