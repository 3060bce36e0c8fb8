/*
 * Shows the sounds as rows and keeps the checkmark on the chosen one by rebuilding the whole list
 * from `selectedSound_`. A click is matched to its sound by row index alone, so the rows must stay
 * in the order of `sounds_`. The choice is stored first, the rebuild is queued for the main loop,
 * then the preview starts and `didSelect` is called.
 */
#include "Velmora/notifications/NotificationSoundPickerScreen.h"

#include "Velmora/ui/PickScriptCell.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gsound.h>

namespace velmora {

NotificationSoundPickerScreen::NotificationSoundPickerScreen(std::optional<UserNotificationSound> selectedSound)
    : ui::Screen(localized(Localizable::notificationSoundPickerTitle())), selectedSound_(selectedSound) {
    // Without a sound service (no sound server, no theme) previews are silent.
    player_ = GRef<GSoundContext>(gsound_context_new(nullptr, nullptr), AdoptTag{});
    list_.add_css_class("boxed-list");
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.set_margin_start(16);
    list_.set_margin_end(16);
    list_.set_margin_top(12);
    list_.set_margin_bottom(16);
    list_.set_valign(Gtk::Align::START);
    ui::setAccessibleLabel(list_, localized(Localizable::notificationSoundPickerTitle()));
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        // A row that is no longer in a list has index -1, which the cast turns into a huge number,
        // so the bounds check below catches it too.
        const auto index = static_cast<std::size_t>(row->get_index());
        if (index >= sounds_.size()) return;
        const auto sound = sounds_[index];
        selectedSound_ = sound;
        // Rebuilt on the next turn: the row is still telling of the click.
        Glib::signal_idle().connect_once([weak = std::weak_ptr<ui::Screen>(shared_from_this())] {
            // The screen may be gone by the time the idle turn comes; the weak pointer is then
            // empty and nothing is rebuilt.
            if (auto self = std::static_pointer_cast<NotificationSoundPickerScreen>(weak.lock())) self->reload();
        });
        playPreview(sound);
        if (didSelect) didSelect(sound);
    });
    scroller_.set_child(list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_size_request(420, 480);
    reload();
}

NotificationSoundPickerScreen::~NotificationSoundPickerScreen() {
    // There is a cancellable only once a preview has been started.
    if (preview_) g_cancellable_cancel(preview_.get());
}

void NotificationSoundPickerScreen::reload() {
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    for (const auto& sound : sounds_) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line->set_margin_start(12);
        line->set_margin_end(12);
        line->set_margin_top(10);
        line->set_margin_bottom(10);
        auto* title = Gtk::make_managed<Gtk::Label>(sound.title());
        title->set_xalign(0);
        title->set_hexpand(true);
        auto* checkmark = Gtk::make_managed<Gtk::Image>();
        checkmark->set_from_icon_name("object-select-symbolic");
        ui::hideFromScreenReaders(*checkmark);
        // With no sound chosen yet, no row gets a checkmark.
        const bool checked = selectedSound_ && *selectedSound_ == sound;
        checkmark->set_visible(checked);
        line->append(*title);
        line->append(*checkmark);
        row->set_child(*line);
        row->set_activatable(true);
        ui::setAccessibleLabel(*row, sound.title());
        // The checkmark is the row's state for a screen reader, set after the list sets
        // the row's state to its own selection when the row is shown.
        row->signal_map().connect([row, checked] {
            // The -1 ends the list of state and value pairs. `checked` is a copy made when the row
            // is built, so a new choice needs new rows.
            gtk_accessible_update_state(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, checked, -1);
        });
        list_.append(*row);
    }
}

void NotificationSoundPickerScreen::playPreview(UserNotificationSound sound) {
    // None and the default have no sound of their own to preview.
    if (!sound.fileName() || !player_) return;
    const auto name = sound.themeSoundName();
    if (!name) return;
    if (preview_) g_cancellable_cancel(preview_.get());
    // A cancelled cancellable stays cancelled, so each preview needs a fresh one or it would be
    // stopped at once.
    preview_ = GRef<GCancellable>(g_cancellable_new(), AdoptTag{});
    // No callback is given, so a sound that fails to play passes without a message. The attributes
    // are name and value pairs ended by the last null.
    gsound_context_play_full(player_.get(), preview_.get(), nullptr, nullptr, GSOUND_ATTR_EVENT_ID, name->c_str(),
                             GSOUND_ATTR_EVENT_DESCRIPTION, sound.title().c_str(), nullptr);
}

}  // namespace velmora
