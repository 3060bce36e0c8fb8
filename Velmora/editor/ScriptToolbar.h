#pragma once
// The bar at the bottom of the script screen's drawer, from leading to trailing: the
// script's settings, the documentation, the completions (while the editor has the
// keys), the coding keys, the log button with the number of lines the run logged, and
// Run, which a spinner replaces while the script runs.

#include "Velmora/editor/AutoCompletionBar.h"
#include "Velmora/editor/model/ScriptKeyboardAccessory.h"
#include "Velmora/ui/FadingEdges.h"
#include "Velmora/ui/model/ScriptLog.h"

#include <gtkmm.h>

#include <functional>

namespace velmora {

class ScriptToolbar {
public:
    ScriptToolbar();

    Gtk::Widget& widget() { return root_; }
    AutoCompletionBar& autoCompletion() { return completions_; }

    bool showAutoCompletion() const { return showAutoCompletion_; }
    void setShowAutoCompletion(bool show);
    bool showActivityIndicator() const { return showActivityIndicator_; }
    void setShowActivityIndicator(bool show);
    bool isLogButtonEnabled() const { return isLogButtonEnabled_; }
    void setIsLogButtonEnabled(bool enabled);
    // Shows the log button with the state's title and tint, or hides it.
    void setLogButton(const LogButtonState& state);

    std::function<void()> onSettings, onDocumentation, onLog, onRun;
    std::function<void(ScriptKeyboardAccessory)> onAccessory;

    Gtk::Button& runButton() { return run_; }
    Gtk::Button& logButton() { return log_; }
    Gtk::MenuButton& codingKeysButton() { return keys_; }
    Gtk::Popover& codingKeysPopover() { return keysPopover_; }

private:
    Gtk::Box root_{Gtk::Orientation::HORIZONTAL, 0};
    Gtk::Button settings_, documentation_, log_, run_;
    Gtk::MenuButton keys_;
    Gtk::Popover keysPopover_;
    Gtk::Box keysRow_{Gtk::Orientation::HORIZONTAL, 2};
    // Where the keys do not fit (a narrow screen), they scroll and fade out at the end.
    Gtk::ScrolledWindow keysScroller_;
    ui::FadingEdges keysFade_{0, 15};
    Gtk::Spinner spinner_;
    Gtk::Box completionSlot_{Gtk::Orientation::HORIZONTAL};
    AutoCompletionBar completions_;
    bool showAutoCompletion_ = false;
    bool showActivityIndicator_ = false;
    bool isLogButtonEnabled_ = true;
};

}  // namespace velmora
