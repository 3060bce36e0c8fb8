/*
 * Builds a script's settings sheet as lists of rows and carries out what each row does. A free
 * function wires the sheet to the script editor with callbacks for closing, renaming, deleting and
 * opening a copy; the screen lays out its rows once in its constructor and from then on only
 * refreshes their text. The script's current record is read from a shared coordinator, and the
 * coordinator, the shortcut manager and the notification manager each trigger a refresh when they
 * report a change. Presses arrive at one dispatcher, which pushes a further screen, opens a dialog
 * or starts the work itself. Observers are registered when the screen appears rather than when it
 * is constructed, because they need a shared pointer to it.
 */
#include "Velmora/scriptlist/ScriptSettingsScreen.h"

#include "Velmora/ui/CloseButton.h"

#include "Velmora/scriptlist/ActionExtensionInputsPickerScreen.h"
#include "Velmora/scriptlist/ScriptIconPickerScreen.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/ScriptTileBackground.h"
#include "Velmora/ui/SectionLabel.h"
#include "Velmora/ui/SettingsRow.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/services/ScriptLaunchers.h"

#include <iostream>

namespace velmora {

namespace {

// What the run link row copies: the link, or nothing when none could be formed.
std::optional<std::string> runURLCopyText(const std::string& url) {
    if (url.empty()) return std::nullopt;
    return url;
}

}  // namespace

std::shared_ptr<ui::Presentation> presentScriptSettings(ScriptEditorScreen& editor, const FileRepresentationPtr& script,
                                                        ScriptActionContext context,
                                                        std::function<void(FileRepresentationPtr)> openScript) {
    // Without a window there is nothing to present over, and without a script nothing to show: the
    // caller gets null and no screen is made.
    auto* window = editor.window();
    if (!window || !script) return nullptr;
    // The record the watcher holds now, when it lists the script; its options are the ones shown.
    auto record = context.watcher ? context.watcher->fileRepresentation(script->documentIdentifier()) : nullptr;
    auto coordinator = ScriptSettingsCoordinator::create(record ? record : script, context.watcher, editor.document());
    // The callbacks set below are filled in after construction and presentation, so the screen has
    // to look them up when they are needed and accept empty ones.
    auto screen = std::make_shared<ScriptSettingsScreen>(coordinator, context);
    auto presentation = ui::present(*window, screen, ui::PresentationStyle::formSheet);
    // The closure is stored in the screen, so it refers to the presentation weakly and does not
    // keep it alive; once the presentation has gone, close does nothing.
    std::weak_ptr<ui::Presentation> weak = presentation;
    screen->close = [weak] {
        if (auto shown = weak.lock()) shown->dismiss();
    };
    screen->openDuplicate = std::move(openScript);
    // The stack is captured as a plain pointer and has to outlive this callback. Without a stack
    // the callback stays empty, which activate() checks before calling it.
    if (auto* stack = editor.navigationStack()) screen->didDeleteScript = [stack] { stack->popToRoot(); };
    // The script screen is titled with the script's name: a rename shows there at once.
    std::weak_ptr<ScriptEditorScreen> shownEditor = std::static_pointer_cast<ScriptEditorScreen>(editor.shared_from_this());
    screen->didRename = [shownEditor](const std::filesystem::path& to) {
        if (auto shown = shownEditor.lock()) shown->scriptWasRenamed(to);
    };
    return presentation;
}

// Settings --------------------------------------------------------------------------------

ScriptSettingsScreen::ScriptSettingsScreen(std::shared_ptr<ScriptSettingsCoordinator> coordinator,
                                           ScriptActionContext context)
    : ui::Screen(localized(Localizable::scriptSettingsTitle())), coordinator_(std::move(coordinator)), context_(context) {
    // The icon row's glyph is a character from the icon fonts, so they are registered before
    // build() adds the label that shows it.
    registerIconFonts();
    content_.set_margin_start(16);
    content_.set_margin_end(16);
    content_.set_margin_top(12);
    content_.set_margin_bottom(12);
    scroller_.set_child(content_);
    scroller_.set_vexpand(true);
    // With no horizontal scrolling, long details have to shorten to fit the width, which is why
    // the rows give them an ellipsis.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    root_.append(scroller_);
    root_.set_size_request(420, 560);
    // Every change is written as it is made: Close (and Escape) only leave the screen.
    ui::addCloseButton(*this, closeButton_, [this] {
        // Looked up at the click, not captured here: presentScriptSettings sets it only after this
        // constructor has returned.
        if (close) close();
    });
    overlay_.set_child(root_);
    auto configuration = HomeScreenSiteGenerator::liveConfiguration();
    // Read on the generator's queue: the size is taken on the main thread when asked for.
    configuration.screenSize = [size = screenSize_] { return *size; };
    // A hold keeps the application running even with no window open. Each one needs its release
    // from the end callback, or the application would not quit by itself afterwards.
    configuration.beginBackgroundTask = [] {
        if (auto app = Gtk::Application::get_default()) app->hold();
    };
    configuration.endBackgroundTask = [] {
        if (auto app = Gtk::Application::get_default()) app->release();
    };
    homeScreenSiteGenerator_ = HomeScreenSiteGenerator::create(std::move(configuration));
    // Unnamed, a screen reader would call it by its type.
    ui::setAccessibleLabel(overlay_, localized(Localizable::scriptSettingsTitle()));
    // This makes the rows but sets neither the glyph nor the switch's state; viewDidAppear fills
    // those in through updateRows(true).
    build();
}

// The two flags are set only once a manager was found, so they also guard the pointers followed
// here, which may be null otherwise. shared_from_this() cannot be used in a destructor, so the
// notification manager is given a shared pointer that owns nothing and carries just this object's
// address.
ScriptSettingsScreen::~ScriptSettingsScreen() {
    coordinator_->removeObserver(this);
    windowActivity_.disconnect();
    if (observingShortcuts_) context_.voiceShortcuts->voiceShortcutsManager->removeObserver(this);
    if (observingNotifications_)
        context_.userNotificationManager->removeObserver(
            std::shared_ptr<UserNotificationManagerObserver>(std::shared_ptr<void>(), this));
}

// This runs again when the user returns from a pushed screen, so each registration sits behind a
// flag that std::exchange sets on the first pass. The pointers handed over share this screen's
// ownership count but point at the observer base the receiver expects.
void ScriptSettingsScreen::viewDidAppear() {
    if (!std::exchange(registered_, true))
        coordinator_->addObserver(std::shared_ptr<ScriptSettingsCoordinatorObserver>(shared_from_this(), this));
    // The switch is included here, so it takes the stored value on each appearance; later
    // notifications leave it alone.
    updateRows(true);
    // hasVoiceShortcuts is true only when the services, their manager and the opener all exist, so
    // the pointers can be followed after this test.
    if (auto shortcuts = services().hasVoiceShortcuts ? context_.voiceShortcuts->voiceShortcutsManager : nullptr) {
        if (!std::exchange(observingShortcuts_, true))
            shortcuts->addObserver(std::shared_ptr<VoiceShortcutsManagerObserver>(shared_from_this(), this));
        // Back from the shortcut screens: the row shows the phrase as the store has it now.
        shortcuts->refresh();
    }
    if (auto notifications = context_.openNotifications ? context_.userNotificationManager : nullptr) {
        if (!std::exchange(observingNotifications_, true))
            notifications->addObserver(std::shared_ptr<UserNotificationManagerObserver>(shared_from_this(), this));
        // Back from the notification screens: the row counts what is pending now.
        notifications->refresh();
    }
}

// The groups passed in are not used: updateRows calls services(), which asks the manager for them
// again, so each refresh takes the same path.
void ScriptSettingsScreen::userNotificationManagerDidUpdate(UserNotificationManager&,
                                                            const std::vector<GroupedUserNotification>&) {
    updateRows(false);
}

void ScriptSettingsScreen::voiceShortcutsManagerDidUpdate(VoiceShortcutsManager&) { updateRows(false); }

// Gathered afresh on each call, so the presenter works from the present state of the managers.
// Optional services are reported only when both their data and the callback that opens their
// screen are there.
ScriptSettingsServices ScriptSettingsScreen::services() const {
    ScriptSettingsServices services;
    services.canAddToHomeScreen = true;
    services.canOpenLaunchCenterPro = canOpenLaunchCenterPro();
    const auto& shortcuts = context_.voiceShortcuts;
    services.hasVoiceShortcuts = shortcuts && shortcuts->voiceShortcutsManager && context_.openVoiceShortcuts;
    // The phrase is looked up by the current file name, so after a rename the lookup uses the new
    // name.
    if (services.hasVoiceShortcuts)
        if (auto shortcut = shortcuts->voiceShortcutsManager->scriptShortcut(coordinator_->fileRepresentation()->fileName()))
            services.voiceShortcutPhrase = shortcut->invocationPhrase;
    if (context_.userNotificationManager && context_.openNotifications) {
        // One name per scheduled notification, as the list shows them.
        std::vector<std::string> names;
        // Groups without a file name are left out and repeated names are kept: groups named A, A
        // and none give the list A, A.
        for (const auto& group : context_.userNotificationManager->groupedUserNotifications())
            if (group.fileName) names.push_back(*group.fileName);
        services.scheduledNotificationScriptNames = std::move(names);
    }
    return services;
}

// Called once, from the constructor. updateRows changes the rows made here but adds and removes
// none, so a row the presenter leaves out now stays out for the life of this screen. The labels
// and cells that must change later are kept in members as they are made.
void ScriptSettingsScreen::build() {
    const auto sections = ScriptSettingsPresenter::sections(*coordinator_->fileRepresentation(), services());
    for (const auto& section : sections) {
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        // The list is named after its first row, so a section must hold at least one row.
        ui::setAccessibleLabel(*list, section.rows.front().title);
        for (const auto& row : section.rows) {
            // The link row opens its own menu and is not wrapped in a button, so it never reaches
            // activate().
            if (row.row == ScriptSettingsRow::urlScheme) {
                list->append(*makeRunURLCell(row));
                continue;
            }
            auto* line = Gtk::make_managed<ui::SettingsRowLine>(row.title);
            auto* title = &line->titleLabel();
            if (row.destructive) title->set_xalign(0.5f);
            if (row.destructive) title->add_css_class("destructive-title");
            if (row.looksLikeButton) title->add_css_class("accent-title");
            // Kept because this row's title and accent change with the phrase; the other rows keep
            // the title they are built with.
            if (row.row == ScriptSettingsRow::siriShortcut) siriTitle_ = title;
            if (row.row == ScriptSettingsRow::icon) {
                iconPreview_.set_content_width(33);
                iconPreview_.set_content_height(33);
                // The colour is read at each drawing, not captured, so a new colour needs only a
                // queue_draw(). A script without variables is drawn with a default Color.
                iconPreview_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
                    auto variables = coordinator_->fileRepresentation()->fileVariables();
                    drawTileBackground(cr, w, h, variables ? variables->iconColor() : Color());
                });
                iconGlyph_.add_css_class("glyph");
                auto* icon = Gtk::make_managed<Gtk::Overlay>();
                icon->set_child(iconPreview_);
                icon->add_overlay(iconGlyph_);
                icon->set_valign(Gtk::Align::CENTER);
                ui::setAccessibleLabel(*icon, row.title);
                ui::setAccessibleLabel(iconPreview_, localized(Localizable::scriptListTileColorTitle()));
                line->prepend(*icon);
            }
            auto& detail = line->appendDetail(row.detail);
            detail.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
            detail.set_max_width_chars(28);
            // Keyed by the kind of row, which is how updateRows finds the label again; two rows of
            // one kind would leave only the later one refreshed.
            details_[row.row] = &detail;
            if (row.disclosure) line->appendDisclosureIndicator();
            // The switch acts by itself, so this row is appended without the button the others
            // get.
            if (row.row == ScriptSettingsRow::alwaysRunInApp) {
                alwaysRunSwitch_.set_valign(Gtk::Align::CENTER);
                ui::setAccessibleLabel(alwaysRunSwitch_, row.title);
                alwaysRunSwitch_.property_active().signal_changed().connect([this] {
                    // updateRows also sets the switch, and that emits this same signal; the flag
                    // keeps a value just read from being written straight back.
                    if (updatingSwitch_) return;
                    const bool on = alwaysRunSwitch_.get_active();
                    coordinator_->updateFileVariables([on](FileVariables& v) { v.setAlwaysRunInApp(on); });
                });
                line->append(alwaysRunSwitch_);
                list->append(*line);
                continue;
            }
            auto* button = Gtk::make_managed<ui::SettingsRowButton>(*line);
            // Copied by value, since the row belongs to a local list that is gone by the time the
            // button is clicked.
            const ScriptSettingsRow kind = row.row;
            button->signal_clicked().connect([this, kind, button] { activate(kind, *button); });
            list->append(*button);
        }
        content_.append(*list);
        if (!section.footer.empty()) content_.append(*sectionLabel(section.footer, false));
    }
}

// The run link is copied from the row's menu, as a value is: pressing the row opens the
// menu, and Copy puts the link on the clipboard and says so.
Gtk::Widget* ScriptSettingsScreen::makeRunURLCell(const ScriptSettingsRowState& row) {
    auto* cell = Gtk::make_managed<ui::StaticMenuControllerPresentingCell>(ui::TableCellStyle::value1);
    cell->add_css_class("settings-row");
    cell->textLabel().set_text(row.title);
    cell->textLabel().set_xalign(0);
    auto* detail = cell->detailTextLabel();
    detail->set_xalign(1);
    detail->add_css_class("dim-label");
    detail->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    detail->set_max_width_chars(28);
    detail->set_text(row.detail);
    detail->set_visible(!row.detail.empty());
    // Registered like the other details, so updateRows refreshes the shown link here too.
    details_[row.row] = detail;
    // Copy puts the link on the clipboard and shows nothing; without a link (none could
    // be formed) it empties the clipboard.
    cell->copyText = runURLCopyText(row.detail);
    // Kept so that updateRows can change the copied text together with the shown one; otherwise
    // Copy would still give the old link after a rename.
    runURLCell_ = cell;
    return cell;
}

// Asks the presenter for the rows again and copies their text into the existing widgets. Pass true
// only to load the switch from the script as well; with false it stays as the user left it.
void ScriptSettingsScreen::updateRows(bool includingSwitch) {
    const auto script = coordinator_->fileRepresentation();
    const auto sections = ScriptSettingsPresenter::sections(*script, services());
    for (const auto& section : sections)
        for (const auto& row : section.rows) {
            // Rows without a registered label are passed over, so a row the presenter adds after
            // build() is ignored here.
            if (auto found = details_.find(row.row); found != details_.end()) {
                found->second->set_text(row.detail);
                found->second->set_visible(!row.detail.empty());
            }
            // A renamed script runs by its new name.
            if (row.row == ScriptSettingsRow::urlScheme && runURLCell_) runURLCell_->copyText = runURLCopyText(row.detail);
            // "Add to Siri" until the script has a phrase, then the phrase beside the title.
            if (row.row == ScriptSettingsRow::siriShortcut && siriTitle_) {
                siriTitle_->set_text(row.title);
                if (row.looksLikeButton) siriTitle_->add_css_class("accent-title");
                else siriTitle_->remove_css_class("accent-title");
                // The button carries an accessible name of its own, so it has to change along with
                // the visible title, or a screen reader would go on reading the old one.
                if (auto* button = dynamic_cast<Gtk::Button*>(siriTitle_->get_ancestor(GTK_TYPE_BUTTON)))
                    ui::setAccessibleLabel(*button, row.title);
            }
        }
    auto variables = script->fileVariables();
    if (includingSwitch && variables) {
        // set_active emits the change signal before it returns. If the switch is off and the
        // script says on, the handler runs inside this call, sees the flag and writes nothing.
        updatingSwitch_ = true;
        alwaysRunSwitch_.set_active(variables->alwaysRunInApp());
        updatingSwitch_ = false;
    }
    // A script without variables gets an empty glyph, so no earlier icon is left showing.
    iconGlyph_.set_text(variables ? std::string(variables->iconGlyph().unicode()) : std::string());
    iconPreview_.queue_draw();
}

void ScriptSettingsScreen::scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&, const FileRepresentationPtr&) {
    // The switch keeps what the user gave it.
    updateRows(false);
}

// The record is fetched at the press, so the action applies to the script under its present name.
// The window and the navigation stack may both be absent, and rows that need one then do nothing.
void ScriptSettingsScreen::activate(ScriptSettingsRow row, Gtk::Widget& source) {
    auto script = coordinator_->fileRepresentation();
    auto* window = this->window();
    switch (row) {
        case ScriptSettingsRow::rename:
            if (window) {
                std::weak_ptr<ui::Screen> weak = shared_from_this();
                // didRename is copied into the callback, so the editor still learns of the new
                // name if this screen has closed meanwhile; only the row refresh depends on the
                // screen being alive.
                presentRenameScript(*window, script, context_, [weak, renamed = didRename](const auto&, const auto& to) {
                    if (renamed) renamed(to);
                    if (auto self = std::static_pointer_cast<ScriptSettingsScreen>(weak.lock())) self->updateRows(false);
                });
            }
            return;
        case ScriptSettingsRow::icon:
            // The picker works on this screen's own coordinator, whose updates bring the chosen
            // icon back to the row.
            if (auto* stack = navigationStack()) stack->push(std::make_shared<ScriptIconPickerScreen>(coordinator_));
            return;
        case ScriptSettingsRow::siriShortcut:
            if (auto* stack = navigationStack(); stack && context_.openVoiceShortcuts) context_.openVoiceShortcuts(*stack, script);
            return;
        case ScriptSettingsRow::notifications:
            if (auto* stack = navigationStack(); stack && context_.openNotifications) context_.openNotifications(*stack, script);
            return;
        case ScriptSettingsRow::actionExtensionInputs:
            if (auto* stack = navigationStack())
                stack->push(std::make_shared<ActionExtensionInputsPickerScreen>(coordinator_));
            return;
        case ScriptSettingsRow::addToHomeScreen: {
            // The desktop's home screen is its list of applications; the page is there
            // for a browser that keeps pages as apps.
            std::weak_ptr<ui::Screen> weak = shared_from_this();
            // Wraps a member function as a menu action that holds the screen weakly, so choosing
            // an entry after the screen has gone does nothing.
            auto choose = [weak](void (ScriptSettingsScreen::*action)()) {
                return [weak, action] {
                    if (auto self = std::static_pointer_cast<ScriptSettingsScreen>(weak.lock())) ((*self).*action)();
                };
            };
            ui::presentActionSheet(source, {{localized(Localizable::scriptSettingsAddToApplicationsTitle()),
                                             ui::AlertWindow::Style::defaultAction,
                                             choose(&ScriptSettingsScreen::addToApplications)},
                                            {localized(Localizable::scriptSettingsOpenHomeScreenPageTitle()),
                                             ui::AlertWindow::Style::defaultAction,
                                             choose(&ScriptSettingsScreen::openHomeScreenPage)}},
                                   {.accessibleName = localized(Localizable::scriptSettingsAddToHomeScreenTitle())});
            return;
        }
        case ScriptSettingsRow::addToLaunchCenterPro:
            addToLaunchCenterPro(script->fileName());
            return;
        case ScriptSettingsRow::duplicate:
            if (window) {
                // Both callbacks are copied because close() may end this screen before the copy is
                // opened. The settings close first, then the copy opens; with a null copy they
                // only close.
                auto open = openDuplicate;
                auto close = this->close;
                duplicateScript(*window, script->fileURL(), context_, [open, close](FileRepresentationPtr copy) {
                    if (close) close();
                    if (open && copy) open(copy);
                });
            }
            return;
        case ScriptSettingsRow::share:
            presentShareSheet(source, script->fileURL());
            return;
        case ScriptSettingsRow::deleteScript: {
            // Copied for the same reason as above: closing the settings may destroy the members
            // while the deletion still has callbacks to run.
            auto close = this->close;
            auto didDelete = this->didDeleteScript;
            auto document = coordinator_->scriptDocument();
            presentDeleteScript(
                source, script, context_,
                [document] {
                    // The document is closed if there is one, and the answer is true either way,
                    // so a script without an open document is handled alike.
                    if (document) document->close();
                    return true;
                },
                [close] {
                    if (close) close();
                },
                [didDelete] {
                    if (didDelete) didDelete();
                });
            return;
        }
        // The switch row and the link row have no button that calls this, so they need no case.
        default:
            return;
    }
}

void ScriptSettingsScreen::addToApplications() {
    const auto script = coordinator_->fileRepresentation();
    auto written = ScriptLaunchers().add(*script);
    if (!written.isSuccess()) {
        // The cause goes to the error output while the user sees a general message; an error of
        // another type gives null here and is logged as unknown.
        auto failure = written.errorAs<std::runtime_error>();
        std::cerr << "velmora: cannot add the launcher of " << script->fileName() << ": "
                  << (failure ? failure->what() : "unknown error") << '\n';
        toast_.show(localized(Localizable::scriptSettingsAddToApplicationsFailedToast()));
        return;
    }
    toast_.show(localizedFormat(Localizable::scriptSettingsAddedToApplicationsToast(), {script->shownName()}));
}

// The order matters: the screen size is stored first because the generator reads it while making
// the page, and a site from an earlier press is stopped before the new one is generated. A script
// without variables has no icon to draw, so nothing is started.
void ScriptSettingsScreen::openHomeScreenPage() {
    const auto script = coordinator_->fileRepresentation();
    auto variables = script->fileVariables();
    if (!variables) return;
    // The launch images are drawn at the size of the screen the settings show on.
    if (auto* window = this->window())
        if (auto surface = window->get_surface())
            if (auto monitor = window->get_display()->get_monitor_at_surface(surface)) {
                // GDK reports this in application pixels, not device pixels: a 3840 by 2160
                // monitor at scale 2 gives 1920 by 1080. If the surface or monitor is not
                // available, the size stored before stays.
                Gdk::Rectangle geometry;
                monitor->get_geometry(geometry);
                *screenSize_ = {static_cast<double>(geometry.get_width()), static_cast<double>(geometry.get_height())};
            }
    // The site ends when the user comes back to the app, as it does on a phone.
    if (auto* window = this->window(); window && !windowActivity_.connected()) {
        // Connected once and reused by later presses, as the generator is the same for the life of
        // the screen. The weak pointer keeps the handler from prolonging the generator's life.
        std::weak_ptr<HomeScreenSiteGenerator> generator = homeScreenSiteGenerator_;
        windowActivity_ = window->property_is_active().signal_changed().connect([generator, window] {
            // The signal fires both ways. When the browser takes the focus the window turns
            // inactive and this returns; only the change back to active may end the site, and only
            // while it is serving.
            if (!window->is_active()) return;
            if (auto site = generator.lock(); site && site->isServing()) site->applicationDidBecomeActive();
        });
    }
    homeScreenSiteGenerator_->stopServer();
    // The completion captures just the script's name, not the screen, so it can still run after
    // the settings have closed.
    homeScreenSiteGenerator_->generate(
        script->fileName(), variables->iconColor().lightComponents, std::string(variables->iconGlyph().unicode()),
        [name = script->fileName()](platform::Result<std::string> url) {
            if (!url.isSuccess()) {
                auto failure = url.errorAs<std::runtime_error>();
                std::cerr << "velmora: cannot make the home-screen page of " << name << ": "
                          << (failure ? failure->what() : "unknown error") << '\n';
                return;
            }
            g_app_info_launch_default_for_uri_async(url.value().c_str(), nullptr, nullptr, nullptr, nullptr);
        });
}

}  // namespace velmora
