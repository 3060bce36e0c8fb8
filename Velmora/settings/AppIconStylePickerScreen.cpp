#include "Velmora/settings/AppIconStylePickerScreen.h"

#include "VelmoraKit/localization/Localizable.h"
#include "desktop/services/AppIcon.h"
#include "desktop/services/ApplicationShortcutItemManager.h"
#include "platform/BundleInfo.h"

#include <filesystem>

namespace velmora {

namespace {

constexpr AppIconStyle kStyles[] = {AppIconStyle::light, AppIconStyle::blue, AppIconStyle::dark, AppIconStyle::sixColors,
                                    AppIconStyle::rainbow};

// Every window of the process takes the icon, and is laid out and drawn anew.
void reloadWindows(const std::string& iconName) {
    Gtk::Window::set_default_icon_name(iconName);
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        window->set_icon_name(iconName);
        window->queue_resize();
    }
}

// The installed icon of the style; before the app is installed, its drawing among the
// resources.
void setAppIconImage(Gtk::Image& image, AppIconStyle style) {
    const std::string name = appIconName(style);
    auto display = Gdk::Display::get_default();
    if (display && Gtk::IconTheme::get_for_display(display)->has_icon(name)) {
        image.set_from_icon_name(name);
        return;
    }
    const auto file = platform::resourcePath("app-icons/" + name + ".svg");
    std::error_code error;
    if (std::filesystem::exists(file, error)) image.set(file);
    else image.clear();  // the row keeps its room, so the titles stay aligned
}

}  // namespace

AppIconStylePickerScreen::AppIconStylePickerScreen()
    : ui::PickerScreen(localized(Localizable::settingsAppIconStylePickerTitle())) {
    std::vector<ui::TableCell*> cells;
    for (AppIconStyle style : kStyles) {
        auto* cell = Gtk::make_managed<StaticCheckmarkCell>(ui::TableCellStyle::defaultStyle, "Cell");
        // The style's icon beside its title, as the launcher will show it.
        auto* icon = Gtk::make_managed<Gtk::Image>();
        setAppIconImage(*icon, style);
        icon->set_pixel_size(32);
        ui::hideFromScreenReaders(*icon);  // the row is named by its title
        icon->insert_before(*cell->textLabel().get_parent(), cell->textLabel());
        cells.push_back(cell);
    }
    setRows(std::move(cells));
    refreshRows();
}

void AppIconStylePickerScreen::refreshRows() {
    const auto choices = appIconStyleRows(settingsStore_.appIconStyle());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto& cell = row<StaticCheckmarkCell>(i);
        cell.textLabel().set_text(choices[i].title);
        cell.setShowsCheckmark(choices[i].showsCheckmark);
    }
}

void AppIconStylePickerScreen::didPick(std::size_t index) {
    settingsStore_.setAppIconStyle(kStyles[index]);
    refreshRows();
    // The stored style, whichever row was picked: the launcher entry is left alone when
    // it shows that icon already.
    ApplicationShortcutItems entry;
    applyStoredAppIconStyle(entry, settingsStore_);
    reloadWindows(appIconName(settingsStore_.appIconStyle()));
}

void showAppIconStylePicker(ui::NavigationStack& stack) {
    stack.push(std::make_shared<AppIconStylePickerScreen>());
}

}  // namespace velmora
