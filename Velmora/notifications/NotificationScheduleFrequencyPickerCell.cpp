/*
 * Offers the repeat frequencies as radio buttons inside a revealer. The buttons are made in the
 * order of frequencies(), and select() relies on that to find the button for a value.
 */
#include "Velmora/notifications/NotificationScheduleFrequencyPickerCell.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

NotificationScheduleFrequencyPickerCell::NotificationScheduleFrequencyPickerCell() {
    choices_.set_margin_start(12);
    choices_.set_margin_end(12);
    choices_.set_margin_top(6);
    choices_.set_margin_bottom(6);
    Gtk::CheckButton* first = nullptr;
    for (auto frequency : frequencies()) {
        auto* button = Gtk::make_managed<Gtk::CheckButton>(UserNotificationSchedule::title(frequency));
        // Joining the first button's group makes the choices exclude each other and draws them as
        // radio buttons.
        if (first) button->set_group(*first);
        else first = button;
        button->signal_toggled().connect([this, button, frequency] {
            // One choice toggles two buttons, the old one off and the new one on. Only the one
            // turned on reports.
            if (selecting_ || !button->get_active() || !didSelectFrequency) return;
            didSelectFrequency(frequency);
        });
        buttons_.push_back(button);
        choices_.append(*button);
    }
    revealer_.set_child(choices_);
    revealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    set_child(revealer_);
    set_activatable(false);
    set_selectable(false);
    ui::setAccessibleLabel(*this, localized(Localizable::notificationSchedulePickerRepeatFrequencyTitle()));
}

void NotificationScheduleFrequencyPickerCell::select(UserNotificationSchedule::Frequency frequency) {
    const auto& all = frequencies();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == frequency) {
            // set_active emits the toggled signal at once, so the flag needs to cover just this
            // call.
            selecting_ = true;
            buttons_[i]->set_active(true);
            selecting_ = false;
        }
}

}  // namespace velmora
