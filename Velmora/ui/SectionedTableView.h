#pragma once
// A table of rows in sections (a list box with a separator between sections) that
// keeps the cells it lets go of, so the next fill reuses them instead of making new
// ones: a cell leaves the table when the rows are replaced and waits under its reuse
// identifier until a row of the same identifier asks for it.

#include "Velmora/ui/TableCell.h"
#include "platform/GRef.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::ui {

class SectionedTableView : public Gtk::ListBox {
public:
    SectionedTableView();

    // Cells of a class of the caller's, made when no cell of the identifier waits.
    void registerCell(const std::string& identifier, std::function<TableCell*()> make);
    // A waiting cell of the identifier, or a new one of the class registered for it;
    // null when neither is there.
    TableCell* dequeueReusableCell(const std::string& identifier);
    // Replaces the rows with `sections`' cells (each shown once, in order); the cells
    // that leave wait for reuse.
    void setSections(const std::vector<std::vector<TableCell*>>& sections);
    // The rows shown, in order.
    std::vector<TableCell*> cells() const;

private:
    std::map<std::string, std::function<TableCell*()>> registered_;
    // Every cell the table was given, shown or waiting: a managed row out of its list
    // has no other owner. Reuse keeps their number at the most rows shown at once.
    std::vector<GRef<GtkWidget>> held_;
    std::map<std::string, std::vector<TableCell*>> waiting_;
};

}  // namespace velmora::ui
