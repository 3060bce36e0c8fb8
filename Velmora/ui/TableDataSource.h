#pragma once
// The base of the data sources of settings-style tables: it is installed on a table,
// which it holds weakly, and hands its subclass cells of the four standard styles, each
// reused when the table has one waiting and made otherwise, and always reset to a plain
// look, so that a subclass sets only what its row needs. The subclass fills the table
// (SectionedTableView::setSections) and answers its rows' activation itself.

#include "Velmora/ui/SectionedTableView.h"

#include <stdexcept>
#include <string>

namespace velmora::ui {

class TableDataSource : private sigc::notifiable {
public:
    static constexpr const char* kDefaultIdentifier = "default";
    static constexpr const char* kValue1Identifier = "value1";
    static constexpr const char* kValue2Identifier = "value2";
    static constexpr const char* kSubtitleIdentifier = "subtitle";

    TableDataSource() = default;
    virtual ~TableDataSource();
    TableDataSource(const TableDataSource&) = delete;
    TableDataSource& operator=(const TableDataSource&) = delete;

    // The installed table while it exists.
    SectionedTableView* tableView() const { return tableView_; }
    // Keeps the table, weakly. Nothing else: the subclass fills it and takes its events.
    virtual void install(SectionedTableView& tableView);

    // A cell of the style, reused or new, reset (resetCell). Asking while no table is
    // installed, or after it went, is a fault of the subclass: std::logic_error.
    virtual TableCell& getDefaultTableViewCell();
    virtual TableCell& getValue1TableViewCell();
    virtual TableCell& getValue2TableViewCell();
    virtual TableCell& getSubtitleTableViewCell();

    // A cell of the class the subclass registered for the identifier, as it comes (not
    // reset). An identifier with no cell of that class is a fault of the subclass:
    // std::logic_error "Cannot convert table cell to cell of type NAME".
    template <typename Cell>
    Cell& getCell(const std::string& identifier, const char* typeName) {
        auto* cell = dynamic_cast<Cell*>(installed().dequeueReusableCell(identifier));
        if (!cell) throw std::logic_error(std::string("Cannot convert table cell to cell of type ") + typeName);
        return *cell;
    }

    // The plain look: default selection style, no accessory; the title without text,
    // in the label colour, one line, left-aligned, opaque; the detail the same in the
    // secondary colour.
    static void resetCell(TableCell& cell);

private:
    SectionedTableView& installed();
    TableCell& cell(TableCellStyle style, const char* identifier);

    SectionedTableView* tableView_ = nullptr;
};

}  // namespace velmora::ui
