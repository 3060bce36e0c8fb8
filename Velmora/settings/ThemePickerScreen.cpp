#include "Velmora/settings/ThemePickerScreen.h"
#include "Velmora/ui/TableDataSource.h"

#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/WindowAppearance.h"

#include <algorithm>

namespace velmora {

namespace {
constexpr Theme kThemes[] = {Theme::system, Theme::light, Theme::dark};
}

ThemePickerScreen::ThemePickerScreen() : ui::Screen(localized(Localizable::settingsThemePickerTitle())) {
    for (std::size_t i = 0; i < std::size(kThemes); ++i) {
        auto* cell = Gtk::make_managed<StaticCheckmarkCell>(ui::TableCellStyle::subtitle, "Cell");
        cells_.push_back(cell);
    }
    table_.setSections({{cells_.begin(), cells_.end()}});
    table_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        auto found = std::find(cells_.begin(), cells_.end(), row);
        if (found != cells_.end()) selectTheme(std::size_t(found - cells_.begin()));
    });
    // The desktop switching between light and dark changes the system row's subtitle;
    // the app's own look changing (another process picked a theme) moves the checkmark.
    desktopAppearance_ = windows::observeDesktopAppearance([this] { reloadData(); });
    if (auto settings = Gtk::Settings::get_default())
        appearanceConnection_ =
            settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([this] { reloadData(); });
    reloadData();
    table_.set_margin(12);
    table_.set_valign(Gtk::Align::START);
    scroller_.set_child(table_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    ui::setAccessibleLabel(table_, title());
}

ThemePickerScreen::~ThemePickerScreen() {
    appearanceConnection_.disconnect();
}

void ThemePickerScreen::reloadData() {
    const auto rows = themeRows(settingsStore_.theme(), windows::desktopAppearance());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& cell = *cells_[i];
        cell.textLabel().set_text(rows[i].title);
        cell.detailTextLabel()->set_text(rows[i].subtitle.value_or(""));
        cell.detailTextLabel()->set_visible(rows[i].subtitle.has_value());
        cell.setShowsCheckmark(rows[i].showsCheckmark);
    }
}

void ThemePickerScreen::selectTheme(std::size_t index) {
    if (index >= std::size(kThemes)) return;
    // The windows follow the stored theme themselves, in this process and the others.
    settingsStore_.setTheme(kThemes[index]);
    reloadData();
}

void showThemePicker(ui::NavigationStack& stack) {
    stack.push(std::make_shared<ThemePickerScreen>());
}

}  // namespace velmora
