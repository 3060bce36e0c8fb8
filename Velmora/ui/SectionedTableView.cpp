/*
 * Shows cells grouped in sections and recycles those that leave. A caller registers a maker for
 * each identifier, dequeues cells, fills them and passes the whole table to setSections. That call
 * takes a reference to each new cell, moves departing ones to the waiting lists and appends the
 * rest with their section index, from which the header function decides where separators go.
 */
#include "Velmora/ui/SectionedTableView.h"

#include <algorithm>

namespace velmora::ui {

SectionedTableView::SectionedTableView() {
    add_css_class("table-view");
    set_selection_mode(Gtk::SelectionMode::NONE);
    // A line between sections; rows of one section sit together.
    set_header_func([](Gtk::ListBoxRow* row, Gtk::ListBoxRow* before) {
        auto* cell = dynamic_cast<TableCell*>(row);
        auto* previous = dynamic_cast<TableCell*>(before);
        // The first row has no row before it and so gets no separator.
        const bool newSection = cell && previous && cell->section() != previous->section();
        if (!newSection) {
            row->unset_header();
            return;
        }
        if (!row->get_header()) row->set_header(*Gtk::make_managed<Gtk::Separator>());
    });
}

void SectionedTableView::registerCell(const std::string& identifier, std::function<TableCell*()> make) {
    registered_[identifier] = std::move(make);
}

// A waiting cell still carries what its last use put in it, so the caller must fill it again. It
// leaves the waiting list here and returns to it only after being shown and then dropped by
// setSections.
TableCell* SectionedTableView::dequeueReusableCell(const std::string& identifier) {
    if (auto& waiting = waiting_[identifier]; !waiting.empty()) {
        TableCell* cell = waiting.back();
        waiting.pop_back();
        return cell;
    }
    auto found = registered_.find(identifier);
    return found == registered_.end() ? nullptr : found->second();
}

void SectionedTableView::setSections(const std::vector<std::vector<TableCell*>>& sections) {
    std::vector<TableCell*> next;
    for (const auto& section : sections) next.insert(next.end(), section.begin(), section.end());
    // References are taken before any row is removed, because removal drops the list's own
    // reference to a managed cell.
    for (TableCell* cell : next) {
        GtkWidget* widget = GTK_WIDGET(cell->gobj());
        const bool held = std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.get() == widget; });
        if (!held) held_.emplace_back(widget);
        // A cell that was waiting is shown again; it waits no longer.
        auto& waiting = waiting_[cell->reuseIdentifier()];
        waiting.erase(std::remove(waiting.begin(), waiting.end(), cell), waiting.end());
    }
    // cells() gives a separate vector, so removing rows does not disturb the walk. Cells that stay
    // are removed too and appended again below, which puts them in the new order.
    for (TableCell* cell : cells()) {
        remove(*cell);
        if (std::find(next.begin(), next.end(), cell) == next.end()) waiting_[cell->reuseIdentifier()].push_back(cell);
    }
    int index = 0;
    for (const auto& section : sections) {
        for (TableCell* cell : section) {
            cell->setSection(index);
            append(*cell);
        }
        // An empty section still uses up an index: sections of 2, 0 and 1 cells are numbered 0, 0
        // and 2, with one separator before the last cell.
        ++index;
    }
}

std::vector<TableCell*> SectionedTableView::cells() const {
    std::vector<TableCell*> shown;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        if (auto* cell = dynamic_cast<TableCell*>(const_cast<Gtk::Widget*>(child))) shown.push_back(cell);
    return shown;
}

}  // namespace velmora::ui
