#include "Velmora/settings/ThemePickerScreen.h"

#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/WindowAppearance.h"

namespace velmora {

namespace {
constexpr Theme kThemes[] = {Theme::system, Theme::light, Theme::dark};
}

ThemePickerScreen::ThemePickerScreen() : ui::PickerScreen(localized(Localizable::settingsThemePickerTitle())) {
    std::vector<ui::TableCell*> cells;
    for (std::size_t i = 0; i < std::size(kThemes); ++i)
        cells.push_back(Gtk::make_managed<StaticCheckmarkCell>(ui::TableCellStyle::subtitle, "Cell"));
    setRows(std::move(cells));
    // The desktop switching between light and dark changes the system row's subtitle;
    // the app's own look changing (another process picked a theme) moves the checkmark.
    desktopAppearance_ = windows::observeDesktopAppearance([this] { reloadData(); });
    appearance_ = ui::observeAppearance([this] { reloadData(); });
    reloadData();
}

ThemePickerScreen::~ThemePickerScreen() {
    appearance_.reset();
}

void ThemePickerScreen::reloadData() {
    const auto choices = themeRows(settingsStore_.theme(), windows::desktopAppearance());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto& cell = row<StaticCheckmarkCell>(i);
        cell.textLabel().set_text(choices[i].title);
        cell.detailTextLabel()->set_text(choices[i].subtitle.value_or(""));
        cell.detailTextLabel()->set_visible(choices[i].subtitle.has_value());
        cell.setShowsCheckmark(choices[i].showsCheckmark);
    }
}

void ThemePickerScreen::didPick(std::size_t index) {
    // The windows follow the stored theme themselves, in this process and the others.
    settingsStore_.setTheme(kThemes[index]);
    reloadData();
}

void showThemePicker(ui::NavigationStack& stack) {
    stack.push(std::make_shared<ThemePickerScreen>());
}

}  // namespace velmora
