/*
 * Builds one list for each licence group in the constructor, and sends both kinds of press through
 * show: a row with its project page, its button with the licence.
 */
#include "Velmora/settings/LicensesScreen.h"

#include "Velmora/settings/InAppBrowser.h"
#include "VelmoraKit/localization/Localizable.h"


namespace velmora {

LicensesScreen::LicensesScreen()
    : ui::Screen(localized(Localizable::licensesTitle())), licenseGroups_(velmora::licenseGroups()) {
    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(6);
    content_.set_margin_bottom(16);
    for (const auto& group : licenseGroups_) {
        auto* header = Gtk::make_managed<Gtk::Label>(group.name);
        header->set_xalign(0);
        header->set_margin_start(6);
        header->set_margin_top(12);
        header->add_css_class("heading");
        content_.append(*header);
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        ui::setAccessibleLabel(*list, group.name);
        std::vector<StaticButtonDetailCell*> cells;
        for (const auto& license : group.licenses) {
            auto* cell = Gtk::make_managed<StaticButtonDetailCell>("LicenseCell");
            cell->set_size_request(-1, 44);
            cell->titleLabel().set_text(license.name);
            cell->button().set_label(localized(Localizable::licensesOpenLicenseButtonTitle()));
            const std::string licenseURL = license.licenseURL;
            cell->button().signal_clicked().connect([this, licenseURL] { show(licenseURL); });
            list->append(*cell);
            cells.push_back(cell);
        }
        // The handler keeps its own copy, in the order the rows were appended. The index counts
        // within this group, so row 0 of the second list is that group's first licence.
        const auto licenses = group.licenses;
        list->signal_row_activated().connect([this, licenses](Gtk::ListBoxRow* row) {
            const auto index = static_cast<std::size_t>(row->get_index());
            if (index < licenses.size()) show(licenses[index].projectURL);
        });
        content_.append(*list);
        // Pushed for an empty group too, so cells_[i][j] is the row of
        // licenseGroups_[i].licenses[j].
        cells_.push_back(std::move(cells));
    }
    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(440, 560);
    scroller_.set_vexpand(true);
}

void LicensesScreen::show(const std::string& url) {
    // Looked up at each press, so openURL can be set or replaced after the screen is built.
    if (openURL) return openURL(url);
    openInAppBrowser(*this, url);
}

}  // namespace velmora
