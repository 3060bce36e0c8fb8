/*
 * Fills a list box from plain section data, replacing whatever it held. Each row carries its own
 * copy of its action, and a single handler per list box looks that action up on the activated row.
 * Refilling therefore changes the actions without connecting anything again.
 */
#include "Velmora/ui/Lists.h"

namespace velmora::ui {

namespace {

constexpr const char* kActivateKey = "velmora-activate";

// Used for headers and footers, which can be neither activated nor selected; the class goes on
// both the label and its row.
Gtk::ListBoxRow* makeLabelRow(const Glib::ustring& text, const char* cssClass) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_halign(Gtk::Align::START);
    label->set_wrap(true);
    label->add_css_class(cssClass);
    row->set_child(*label);
    row->set_activatable(false);
    row->set_selectable(false);
    row->add_css_class(cssClass);
    return row;
}

}  // namespace

// Removing index 0 moves the next row up to it, until the lookup returns null.
void clearList(Gtk::ListBox& list) {
    while (auto* row = list.get_row_at_index(0)) list.remove(*row);
}

std::vector<Gtk::ListBoxRow*> fillList(Gtk::ListBox& list, const std::vector<ListSection>& sections) {
    clearList(list);
    std::vector<Gtk::ListBoxRow*> rows;
    for (const ListSection& section : sections) {
        if (section.header) list.append(*makeLabelRow(*section.header, "list-section-header"));
        for (const ListRow& content : section.rows) {
            auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
            auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            box->add_css_class("list-row");
            auto* title = Gtk::make_managed<Gtk::Label>(content.title);
            title->set_halign(Gtk::Align::START);
            title->set_ellipsize(Pango::EllipsizeMode::END);
            box->append(*title);
            if (!content.subtitle.empty()) {
                auto* subtitle = Gtk::make_managed<Gtk::Label>(content.subtitle);
                subtitle->set_halign(Gtk::Align::START);
                subtitle->add_css_class("dim-label");
                box->append(*subtitle);
            }
            for (const auto& css : content.cssClasses) row->add_css_class(css);
            row->set_child(*box);
            row->set_activatable(static_cast<bool>(content.activate));
            // The row owns this heap copy, and the destroy callback deletes it with the row, so
            // the action outlives `sections`.
            if (content.activate)
                row->set_data(kActivateKey, new std::function<void()>(content.activate),
                              [](void* p) { delete static_cast<std::function<void()>*>(p); });
            list.append(*row);
            rows.push_back(row);
        }
        if (section.footer) list.append(*makeLabelRow(*section.footer, "list-section-footer"));
    }
    // The mark stays on the list box across refills. Without it a second fill would connect a
    // second handler, and one activation would run the action twice.
    if (!list.get_data("velmora-list-bound")) {
        list.set_data("velmora-list-bound", reinterpret_cast<void*>(1));
        list.signal_row_activated().connect([](Gtk::ListBoxRow* row) {
            if (auto* activate = static_cast<std::function<void()>*>(row->get_data(kActivateKey))) (*activate)();
        });
    }
    // Holds content rows only, so positions can differ from the list's: after one header, the
    // first entry here is list row 1.
    return rows;
}

}  // namespace velmora::ui
