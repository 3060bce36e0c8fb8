#pragma once
// The rows of the log's settings, in two sections: sharing the log's text, and a switch
// that turns the timestamps of log lines on or off.

#include "Velmora/ui/TableDataSource.h"

#include <functional>

namespace velmora {

class LogSettingsDataSource : public ui::TableDataSource {
public:
    LogSettingsDataSource();

    // The share row was chosen.
    std::function<void()> onShare;
    // The user turned the switch.
    std::function<void(bool showTimestamps)> onShowTimestampsChanged;

    // Takes the table's row activations too.
    void install(ui::SectionedTableView& tableView) override;
    // Fills the table with the rows, the switch showing `showTimestamps`.
    void reload(bool showTimestamps);
    // Shows `showTimestamps` on the switch without taking it for the user's change.
    void showTimestamps(bool showTimestamps);

private:
    Gtk::Switch timestamps_;
    ui::TableCell* shareCell_ = nullptr;
    sigc::connection activation_;
    bool updatingSwitch_ = false;
};

}  // namespace velmora
