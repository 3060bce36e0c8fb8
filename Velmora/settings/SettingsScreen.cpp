/*
 * Builds the settings rows once from the section model, then keeps the theme and icon details and
 * the sync switch up to date. A press goes to activate, which tries the route handed in for that
 * row, then the support mail, then a web page. updatingSwitch_ marks the changes the code itself
 * makes to the switch, so that they are not taken for the user's and stored.
 */
#include "Velmora/settings/SettingsScreen.h"

#include "Velmora/ui/SectionLabel.h"
#include "Velmora/ui/SettingsRow.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/StoredSwitch.h"
#include "Velmora/settings/InAppBrowser.h"
#include "Velmora/web/WebPresentations.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/storage/FileRepresentationSorter.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <giomm/appinfo.h>
#include <glibmm/main.h>

namespace velmora {

namespace {

using Row = AppSettingsRow;

// A row that does nothing when pressed does not light up under the pointer either.
void staticRow(Gtk::Widget& line) {
    // A ListBox wraps a child that is not a row in a ListBoxRow of its own, so call this after the
    // line has been appended. Before that there is no parent, the cast gives null and nothing
    // happens.
    if (auto* row = dynamic_cast<Gtk::ListBoxRow*>(line.get_parent())) row->set_activatable(false);
}

}  // namespace

// Null both for a row without a route and for one whose function is empty, so a caller can call
// what it gets without a further check. The pointer leads into this object and lives no longer
// than it.
const SettingsRoutes::Route* SettingsRoutes::route(AppSettingsRow row) const {
    const Route* found = nullptr;
    switch (row) {
        case Row::documentation: found = &documentation; break;
        case Row::siriShortcuts: found = &siriShortcuts; break;
        case Row::notifications: found = &notifications; break;
        case Row::quickActions: found = &quickActions; break;
        case Row::theme: found = &theme; break;
        case Row::appIconStyle: found = &appIconStyle; break;
        case Row::editorSettings: found = &editorSettings; break;
        case Row::fileBookmarks: found = &fileBookmarks; break;
        case Row::tipJar: found = &tipJar; break;
        case Row::whatsNew: found = &whatsNew; break;
        case Row::about: found = &about; break;
        case Row::licenses: found = &licenses; break;
        default: return nullptr;
    }
    return *found ? found : nullptr;
}

std::set<AppSettingsRow> SettingsRoutes::available() const {
    std::set<AppSettingsRow> rows;
    // Walks the rows by number up to licenses, so licenses has to stay the last row with a route:
    // one placed after it would be missed here even if route() knew it.
    for (int raw = 0; raw <= static_cast<int>(Row::licenses); ++raw)
        if (route(static_cast<Row>(raw))) rows.insert(static_cast<Row>(raw));
    return rows;
}

// Mail leaves through xdg-email, or else the desktop's handler of mailto: links.
bool SettingsScreen::canSendMail() {
    // g_find_program_in_path returns an allocated path, which GCharPtr owns, or null. Nothing is
    // cached, so each call sees the programs installed at that moment.
    GCharPtr program(g_find_program_in_path("xdg-email"));
    return program || static_cast<bool>(Gio::AppInfo::get_default_for_uri_scheme("mailto"));
}

SettingsScreen::SettingsScreen(SettingsRoutes routes, std::shared_ptr<FileRepresentationWatcher> watcher,
                               std::function<void()> close)
    : ui::Screen(localized(Localizable::settingsTitle())),
      routes_(std::move(routes)),
      watcher_(std::move(watcher)),
      close_(std::move(close)) {
    closeButton_.set_label(localized(Localizable::appCloseButtonTitle()));
    closeButton_.add_css_class("suggested-action");
    closeButton_.signal_clicked().connect([this] {
        if (close_) close_();
    });
    addStartButton(closeButton_);

    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(6);
    content_.set_margin_bottom(16);
    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_size_request(440, 560);
    scroller_.set_vexpand(true);
    build();

    // The theme and icon rows follow changes made on their pickers (or anywhere else).
    std::weak_ptr<bool> alive = alive_;
    // The update is posted to the main queue, and the screen may be gone by the time it runs.
    // `this` is a plain pointer, so the token is checked before it is used.
    settingsNotificationToken_ = settingsStore_.subscribeToChanges([this, alive] {
        platform::MainQueue::async([this, alive] {
            if (alive.lock()) updateDetails();
        });
    });
}

// Read afresh at each call: build makes the sections from it, and updateDetails takes the current
// theme and icon style from it.
AppSettingsState SettingsScreen::state() const {
    return AppSettingsState{routes_.available(), settingsStore_.theme(), settingsStore_.appIconStyle(), canSendMail()};
}

// Meant to run once, from the constructor: it appends to content_ without clearing it and connects
// the switch, so a second call would double both.
void SettingsScreen::build() {
    sections_ = AppSettingsSections::sections(state());
    // Starts as true so that a first section without a header gets no extra margin, having nothing
    // above it to stand apart from.
    bool afterFooter = true;
    for (const auto& section : sections_) {
        if (!section.header.empty()) content_.append(*sectionLabel(section.header, true));
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        // Sections stand at least 12 apart, also where neither a header nor a footer
        // comes between them.
        if (section.header.empty() && !afterFooter) list->set_margin_top(6);
        afterFooter = !section.footer.empty();
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        // A section without a header is named after its first row, so it must have at least one
        // row: front() on an empty list is undefined.
        ui::setAccessibleLabel(*list, section.header.empty() ? section.rows.front().title : section.header);
        for (const auto& row : section.rows) {
            auto* line = Gtk::make_managed<ui::SettingsRowLine>(row.title);
            auto& detail = line->appendDetail(row.detail);
            detail.set_selectable(!row.selectable);  // the address, for copying by hand
            details_[row.row] = &detail;
            // A row that is not a button lines up with the buttons and takes their colour.
            if (row.row == Row::syncScriptOrder || !row.selectable) line->add_css_class("settings-row");
            // The switch's line goes into the list as it is, not inside a button, so that the
            // switch takes its own clicks. It therefore gets no entry in buttons_.
            if (row.row == Row::syncScriptOrder) {
                syncSwitch_.set_valign(Gtk::Align::CENTER);
                ui::setAccessibleLabel(syncSwitch_, row.title);
                line->append(syncSwitch_);
                list->append(*line);
                staticRow(*line);
                continue;
            }
            if (row.disclosure) line->appendDisclosureIndicator();
            if (!row.selectable) {
                list->append(*line);
                staticRow(*line);
                continue;
            }
            auto* button = Gtk::make_managed<ui::SettingsRowButton>(*line);
            const Row kind = row.row;
            button->signal_clicked().connect([this, kind] { activate(kind); });
            buttons_[row.row] = button;
            list->append(*button);
        }
        content_.append(*list);
        if (!section.footer.empty()) content_.append(*sectionLabel(section.footer, false));
    }

    // Without a cloud folder there is nothing to sync with: a stored "on" is turned off.
    auto sorter = FileRepresentationSorter::create();
    updatingSwitch_ = true;
    if (sorter->isiCloudSortingAvailable()) {
        syncSwitch_.set_active(settingsStore_.syncScriptOrder());
    } else {
        if (settingsStore_.syncScriptOrder()) settingsStore_.setSyncScriptOrder(false);
        syncSwitch_.set_active(false);
    }
    updatingSwitch_ = false;
    // Connected only after the stored value has been set, so opening the screen does not count as
    // a toggle.
    syncSwitch_.property_active().signal_changed().connect([this] {
        if (!updatingSwitch_) syncScriptOrderSettingChanged();
    });
}

// Changes the text of two labels and leaves the rows in place. A row that was not built has no
// entry in details_ and is passed over.
void SettingsScreen::updateDetails() {
    const auto current = state();
    if (auto found = details_.find(Row::theme); found != details_.end())
        found->second->set_text(AppSettingsSections::themeTitle(current.theme));
    if (auto found = details_.find(Row::appIconStyle); found != details_.end())
        found->second->set_text(AppSettingsSections::appIconStyleTitle(current.appIconStyle));
}

// Null for a row that was not built, and also for the sync row and rows that cannot be selected,
// which stand in the list without a button. detailLabel does find those.
Gtk::Button* SettingsScreen::rowButton(AppSettingsRow row) const {
    auto found = buttons_.find(row);
    return found == buttons_.end() ? nullptr : found->second;
}

Gtk::Label* SettingsScreen::detailLabel(AppSettingsRow row) const {
    auto found = details_.find(row);
    return found == details_.end() ? nullptr : found->second;
}

// A route wins over the actions below. The return comes after it in either case, so a routed row
// never falls through to the mail or a web page, even without a navigation stack.
void SettingsScreen::activate(AppSettingsRow row) {
    if (const auto* route = routes_.route(row)) {
        if (auto* stack = navigationStack()) (*route)(*stack);
        return;
    }
    switch (row) {
        case Row::supportEmail:
            // Whatever the mail program answers, the settings stay as they are.
            if (canSendMail()) handOffMail(AppSettingsSections::supportEmailDraft(), [](std::exception_ptr) {});
            return;
        default: break;
    }
    // A row with no page does nothing. A page goes either to the in-app browser or to the
    // desktop's default application, as the page itself says.
    if (auto page = AppSettingsSections::webPage(row)) {
        if (page->inApp) openInAppBrowser(*this, page->url);
        else web::openWithDefaultApplication(page->url);
    }
}

// Runs after the switch has changed, so get_active is what the user asked for. In both directions
// the order is dealt with before the setting is stored, so whoever reads the new setting finds an
// order already in place.
void SettingsScreen::syncScriptOrderSettingChanged() {
    if (!watcher_) return;
    const auto scripts = watcher_->fileRepresentations();
    auto sorter = FileRepresentationSorter::create();
    if (!syncSwitch_.get_active()) {
        // The list keeps the order it showed.
        sorter->storeSortingLocally(scripts);
        storeSyncScriptOrder(false);
        return;
    }
    if (!sorter->isiCloudSortingAvailable()) {
        std::weak_ptr<bool> alive = alive_;
        // The switch goes back half a second later, not inside its own change handler. The screen
        // may have closed by then, hence the token. Without updatingSwitch_ the change would count
        // as turning sync off, and would store the order locally and write the setting.
        Glib::signal_timeout().connect_once(
            [this, alive] {
                if (!alive.lock()) return;
                updatingSwitch_ = true;
                syncSwitch_.set_active(false);
                updatingSwitch_ = false;
            },
            500);
        auto alert = ui::AlertWindow::create(
            localized(Localizable::settingsFailedEnablingSyncScriptOrderiCloudNotAvailableAlertTitle()),
            localized(Localizable::settingsFailedEnablingSyncScriptOrderiCloudNotAvailableAlertMessage()));
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::defaultAction,
                         std::function<void()>());
        if (auto* shown = window()) alert->present(*shown);
        return;
    }
    // An order the cloud holds already (from another computer) is kept.
    if (!sorter->hasPrioritiesStoredIniCloud()) sorter->storeSortingIniCloud(scripts);
    storeSyncScriptOrder(true);
}

// An empty result from failureOf means the setting was stored. Otherwise the idle callback puts
// the switch right; track_obj ties it to syncSwitch_, so it is dropped if the switch is destroyed
// first, which is why it can capture `this` without the token.
void SettingsScreen::storeSyncScriptOrder(bool sync) {
    auto failure = settingsStore_.failureOf(settingsStore_.setSyncScriptOrder(sync));
    if (!failure) return;
    // The switch shows what is stored, once it has finished its own change, and the
    // user is told why it did not change.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this, failure = *failure] {
            updatingSwitch_ = true;
            // Read back from the settings instead of flipping the switch, so it is right whatever
            // was stored before.
            syncSwitch_.set_active(settingsStore_.syncScriptOrder());
            updatingSwitch_ = false;
            ui::presentSettingNotSaved(syncSwitch_, failure);
        },
        syncSwitch_));
}

}  // namespace velmora
