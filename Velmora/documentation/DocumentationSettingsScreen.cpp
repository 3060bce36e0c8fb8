/*
 * Builds the documentation's settings popover and the button that opens it. The screen's
 * constructor walks the model's sections once: a section of kind buttons becomes a column of flat
 * buttons whose clicks pass through select() to the delegate, and any other section becomes the
 * row with switch_ and its footer. The more button asks makeSettings for a new screen whenever its
 * popover shows, and closeThen() puts an action off until the popover has closed.
 */
#include "Velmora/documentation/DocumentationSettingsScreen.h"

#include "Velmora/ui/Screen.h"
#include "Velmora/ui/StoredSwitch.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

using ButtonCell = DocumentationSettingsModel::ButtonCell;

DocumentationSettingsScreen::DocumentationSettingsScreen(bool allowSharing, bool allowOpeningInNewWindow)
    : model_(allowSharing, allowOpeningInNewWindow) {
    box_.add_css_class("documentation-settings");
    box_.set_size_request(model_.preferredWidth(), -1);
    for (const auto& section : model_.sections) {
        if (section.kind == DocumentationSettingsModel::Section::Kind::buttons) {
            auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            list->add_css_class("documentation-settings-buttons");
            // Any button other than openInNewWindow gets the share title and icon, so a new kind
            // of button needs its own case here.
            for (ButtonCell button : section.buttons) {
                const bool newWindow = button == ButtonCell::openInNewWindow;
                auto title = localized(newWindow ? Localizable::documentationSettingsOpenInNewWindowTitle()
                                                 : Localizable::documentationSettingsShareTitle());
                auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
                auto* icon = Gtk::make_managed<Gtk::Image>();
                icon->set_from_icon_name(newWindow ? "window-new-symbolic" : "emblem-shared-symbolic");
                ui::hideFromScreenReaders(*icon);  // the button is named by its title
                content->append(*icon);
                content->append(*Gtk::make_managed<Gtk::Label>(title));
                auto* row = Gtk::make_managed<Gtk::Button>();
                row->set_child(*content);
                row->add_css_class("flat");
                row->add_css_class("documentation-settings-action");
                ui::setAccessibleLabel(*row, title);
                // The handler copies button, because the loop variable is gone by the time of a
                // click. It may hold this, since the row sits in box_, a member of the same
                // screen.
                row->signal_clicked().connect([this, button] { select(button); });
                list->append(*row);
            }
            box_.append(*list);
            continue;
        }
        const auto title = localized(Localizable::documentationSettingsShowDeprecatedAPIsTitle());
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_hexpand(true);
        label->set_xalign(0);
        row->append(*label);
        // switch_ is one member widget and can have only one parent, so this branch may run for
        // just one section of the model.
        switch_.set_valign(Gtk::Align::CENTER);
        ui::setAccessibleLabel(switch_, title);
        // Stored the moment it moves, whether or not the popover closes afterwards.
        ui::bindStoredSwitch(
            switch_, [this] { return settingsStore_.showsDeprecatedAPIs(); },
            [this](bool shown) { return settingsStore_.failureOf(settingsStore_.setShowsDeprecatedAPIs(shown)); });
        row->append(switch_);
        row->set_margin(8);
        box_.append(*row);
        auto* footer = Gtk::make_managed<Gtk::Label>(localized(Localizable::documentationSettingsShowDeprecatedAPIsFooterTitle()));
        footer->set_wrap(true);
        footer->set_max_width_chars(40);
        footer->set_xalign(0);
        footer->add_css_class("list-section-footer");
        box_.append(*footer);
    }
}

void DocumentationSettingsScreen::select(ButtonCell button) {
    // The locked pointer keeps the delegate alive until its call returns.
    if (auto target = delegate.lock()) target->documentationSettingsScreen(*this, button);
}

DocumentationMoreButton::DocumentationMoreButton() {
    set_icon_name("view-more-symbolic");
    ui::labelIconButton(*this, localized(Localizable::documentationSettingsMoreTitle()));
    set_popover(popover_);
    popover_.signal_show().connect([this] {
        if (!makeSettings) return;
        // The old view is a member of the old screen, so it has to leave the popover before the
        // next assignment destroys that screen.
        popover_.unset_child();
        settings_ = makeSettings();
        popover_.set_child(settings_->view());
    });
}

void DocumentationMoreButton::closeThen(std::function<void()> then) {
    // The idle handler owns the action and does not refer to this button, so the action still runs
    // if the button is destroyed in between.
    popover_.popdown();
    // After the popover's own closing has run: the action may replace this screen.
    Glib::signal_idle().connect_once([then = std::move(then)] { then(); });
}

}  // namespace velmora
