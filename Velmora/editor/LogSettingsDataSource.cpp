/*
 * Builds the two rows of the log's settings and turns their use into the onShare and
 * onShowTimestampsChanged callbacks. The switch is a member reused by every reload, while the
 * cells are fetched anew and the share cell is remembered to recognise its activation.
 */
#include "Velmora/editor/LogSettingsDataSource.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

LogSettingsDataSource::LogSettingsDataSource() {
    ui::setAccessibleLabel(timestamps_, localized(Localizable::logSettingsShowTimestampsTitle()));
    // The property signal also fires when the program sets the switch, during set_active itself;
    // updatingSwitch_, raised around that call, keeps such changes from the callback.
    timestamps_.property_active().signal_changed().connect([this] {
        if (!updatingSwitch_ && onShowTimestampsChanged) onShowTimestampsChanged(timestamps_.get_active());
    });
}

void LogSettingsDataSource::install(ui::SectionedTableView& tableView) {
    ui::TableDataSource::install(tableView);
    // Drops the connection from an earlier install, so one activation cannot call onShare twice.
    activation_.disconnect();
    activation_ = tableView.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        if (row && row == shareCell_ && onShare) onShare();
    });
}

void LogSettingsDataSource::showTimestamps(bool showTimestamps) {
    updatingSwitch_ = true;
    timestamps_.set_active(showTimestamps);
    updatingSwitch_ = false;
}

void LogSettingsDataSource::reload(bool showTimestamps) {
    this->showTimestamps(showTimestamps);

    ui::TableCell& share = getDefaultTableViewCell();
    share.textLabel().set_text(localized(Localizable::logSettingsShareTitle()));
    // Read as a button: the share icon, and the title in the accent colour.
    share.setIconName("send-to-symbolic");
    share.textLabel().add_css_class("accent-title");
    share.set_activatable(true);
    // Row activations are matched by this address, so it must follow the cell of the latest
    // reload.
    shareCell_ = &share;

    ui::TableCell& timestamps = getDefaultTableViewCell();
    timestamps.textLabel().set_text(localized(Localizable::logSettingsShowTimestampsTitle()));
    // The switch is the row's control; the row itself does nothing when pressed.
    timestamps.setSelectionStyle(ui::TableCellSelectionStyle::none);
    timestamps.set_activatable(false);
    timestamps.setAccessoryView(&timestamps_);

    if (auto* table = tableView()) table->setSections({{&share}, {&timestamps}});
}

}  // namespace velmora
