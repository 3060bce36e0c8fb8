/*
 * Builds the row of controls for a script: settings and documentation on the left, a slot for
 * completions that takes the free width, then the coding keys, the log count and run. The
 * constructor makes and wires everything once; the setters afterwards only change what is shown.
 * Clicks are handed out through the on... callbacks, which are looked up at click time, so an
 * owner may set them after construction and an unset one makes the click do nothing. The show and
 * enable setters compare with the stored flag first and return when nothing changes.
 */
#include "Velmora/editor/ScriptToolbar.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/PopoverInWindow.h"
#include "Velmora/ui/Screen.h"

namespace velmora {

namespace {

void iconButton(Gtk::Button& button, const char* icon, const std::string& label) {
    button.set_icon_name(icon);
    button.add_css_class("flat");
    ui::labelIconButton(button, label);
}

}  // namespace

ScriptToolbar::ScriptToolbar() {
    root_.add_css_class("velmora-script-toolbar");
    root_.set_size_request(-1, 44);

    iconButton(settings_, "emblem-system-symbolic", localized(Localizable::scriptSettingsTitle()));
    settings_.set_size_request(44, -1);
    iconButton(documentation_, "help-contents-symbolic", localized(Localizable::documentationTitle()));
    documentation_.set_size_request(38, -1);
    iconButton(run_, "media-playback-start-symbolic", localized(Localizable::scriptEditorRunButtonTitle()));
    run_.set_size_request(44, -1);

    // The log button: the count on a rounded band, tinted by the worst level.
    log_.add_css_class("velmora-log-button");
    log_.set_valign(Gtk::Align::CENTER);
    log_.set_size_request(30, -1);
    log_.set_margin_end(5);
    // Hidden until setLogButton passes a state that is visible.
    log_.set_visible(false);
    log_.set_tooltip_text(localized(Localizable::scriptEditorLogButtonTooltip()));

    // The coding keys, offered from the bar: the desktop has no keyboard row.
    keys_.set_icon_name("input-keyboard-symbolic");
    keys_.set_has_frame(false);
    ui::labelIconButton(keys_, localized(Localizable::scriptEditorCodingKeysTitle()));
    keys_.set_popover(keysPopover_);
    // Inside the window whatever its size: the row scrolls where the window is narrower.
    keys_.set_create_popup_func([this] {
        ui::fitPopoverInWindow(keysPopover_, keys_, [this](int width) { keysScroller_.set_max_content_width(width); });
    });
    keysScroller_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    // The popover grows to the natural width of the keys, up to the maximum that the popup
    // function above sets each time it opens; beyond that the row scrolls sideways.
    keysScroller_.set_propagate_natural_width(true);
    keysScroller_.set_child(keysRow_);
    // The last key clears the fade when the row is scrolled to its end.
    keysRow_.set_margin_end(15);
    keysFade_.setChild(keysScroller_);
    keysPopover_.set_child(keysFade_.widget());
    ui::setAccessibleLabel(keysPopover_, localized(Localizable::scriptEditorCodingKeysTitle()));
    for (const auto& key : accessoryRow()) {
        // An empty entry in the row is a gap between groups of keys, drawn as a separator.
        if (!key) {
            auto* space = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
            space->set_margin_start(4);
            space->set_margin_end(4);
            keysRow_.append(*space);
            continue;
        }
        auto* button = Gtk::make_managed<Gtk::Button>(Glib::ustring(std::string(accessoryTitle(*key))));
        button->add_css_class("flat");
        button->add_css_class("velmora-accessory-key");
        button->set_size_request(35, -1);
        button->set_focus_on_click(false);
        ui::setAccessibleLabel(*button, accessoryAccessibleName(*key));
        button->set_tooltip_text(accessoryAccessibleName(*key));
        // The key is copied into the handler because the loop's reference is gone by the time of a
        // click.
        button->signal_clicked().connect([this, k = *key] {
            if (onAccessory) onAccessory(k);
        });
        keysRow_.append(*button);
    }

    // Asks for the same width as the run button, whose place it takes during a run.
    spinner_.set_size_request(44, -1);
    spinner_.set_visible(false);
    ui::setAccessibleLabel(spinner_, localized(Localizable::scriptEditorRunningTitle()));

    completionSlot_.set_hexpand(true);

    root_.append(settings_);
    root_.append(documentation_);
    root_.append(completionSlot_);
    root_.append(keys_);
    root_.append(log_);
    root_.append(run_);
    root_.append(spinner_);

    settings_.signal_clicked().connect([this] { if (onSettings) onSettings(); });
    documentation_.signal_clicked().connect([this] { if (onDocumentation) onDocumentation(); });
    log_.signal_clicked().connect([this] { if (onLog && isLogButtonEnabled_) onLog(); });
    run_.signal_clicked().connect([this] { if (onRun) onRun(); });
}

// The early return matters here: appending a widget that already has a parent, or removing one
// that is not in the slot, is an error in GTK.
void ScriptToolbar::setShowAutoCompletion(bool show) {
    if (show == showAutoCompletion_) return;
    showAutoCompletion_ = show;
    if (show) completionSlot_.append(completions_.widget());
    else completionSlot_.remove(completions_.widget());
}

// The spinner and the run button are never both shown by this call, so run cannot be clicked while
// the spinner turns.
void ScriptToolbar::setShowActivityIndicator(bool show) {
    if (show == showActivityIndicator_) return;
    showActivityIndicator_ = show;
    run_.set_visible(!show);
    spinner_.set_visible(show);
    spinner_.set_spinning(show);
}

// Turning off targeting only stops the pointer; the keyboard can still activate the button, which
// is why its click handler checks the flag too. The button's look is not dimmed as it would be
// with set_sensitive.
void ScriptToolbar::setIsLogButtonEnabled(bool enabled) {
    if (enabled == isLogButtonEnabled_) return;
    isLogButtonEnabled_ = enabled;
    log_.set_can_target(enabled);
}

void ScriptToolbar::setLogButton(const LogButtonState& state) {
    log_.set_visible(state.visible);
    log_.set_label(state.title);
    // Classes stay on the widget between calls, so the last tint goes before the new one is added:
    // after "destructive", a state with "warning" leaves only "warning", and one without a color
    // leaves neither. A new color name has to be removed here as well.
    log_.remove_css_class("destructive");
    log_.remove_css_class("warning");
    if (state.colorName) log_.add_css_class(*state.colorName);
    // The count is the button's name for a screen reader ("3 log lines").
    ui::setAccessibleLabel(log_, localizedFormat(Localizable::scriptEditorLogButtonAccessibleFormat(), {state.title}));
}

}  // namespace velmora
