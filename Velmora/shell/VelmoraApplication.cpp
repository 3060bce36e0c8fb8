#include "Velmora/shell/VelmoraApplication.h"
#include "desktop/clipboard/ClipboardPasteboard.h"
#include "desktop/delivery/ClickedScript.h"
#include "desktop/delivery/NotificationAgent.h"
#include "desktop/windows/WindowAppearance.h"

#include "Velmora/documentation/DocumentationScreen.h"
#include "Velmora/editor/ScriptEditorScreen.h"
#include "Velmora/settings/AppIconStylePickerScreen.h"
#include "Velmora/settings/EditorSettingsScreen.h"
#include "Velmora/settings/ThemePickerScreen.h"
#include "Velmora/shell/ShortcutsWindow.h"
#include "Velmora/shell/ShortcutsWindowNames.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Presentation.h"

#include "desktop/services/ShareTargetDefaults.h"
#include "desktop/services/URIComponents.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/core/SharedApplication.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/BundleInfo.h"
#include "platform/FileDescriptor.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/SignalDeadline.h"
#include "platform/Ubiquity.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

namespace {


constexpr int kDefaultWidth = 900, kDefaultHeight = 640;
constexpr std::uintmax_t kMaxActivityFileSize = 4 << 20;

// The launch error screen: what went wrong and where to get help.
Gtk::Box* makeLaunchErrorView(const std::string& error) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    box->set_valign(Gtk::Align::CENTER);
    box->set_halign(Gtk::Align::CENTER);
    box->set_margin(20);
    auto add = [box](const std::string& text, const char* cssClass, int spacingAfter) {
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        label->set_wrap(true);
        label->set_justify(Gtk::Justification::CENTER);
        label->add_css_class(cssClass);
        label->set_margin_bottom(spacingAfter);
        box->append(*label);
    };
    add(localized(Localizable::launchErrorTitle()), "launch-error-title", 0);
    add(localized(Localizable::launchErrorMessage()), "launch-error-message", 20);
    add(error, "launch-error-detail", 20);
    add(localized(Localizable::launchErrorSupportMessage()), "launch-error-message", 0);
    return box;
}

// What scripts may ask of the app itself: `App.close()` moves the app out of the way.
// Its windows are minimised, not closed: the app keeps running and the user gets them
// back from the desktop's window list.
class DesktopSharedApplication : public SharedApplication {
public:
    explicit DesktopSharedApplication(Gtk::Application& application) : application_(application) {}
    void suspend() override {
        for (auto* window : application_.get_windows()) window->minimize();
    }

private:
    Gtk::Application& application_;
};

// Hides `window` but leaves it in its application. gtkmm takes every window out of its
// application as it hides, and GTK 4.8 never wires a window's title-bar buttons to it
// again once it has left its application: shown again, its close button would stay
// greyed out. So the window's hide handlers (only gtkmm's) sit this one out; the hiding
// itself is GTK's and still runs.
void hideInApplication(Gtk::Window& window) {
    auto* object = window.gobj();
    const guint hide = g_signal_lookup("hide", GTK_TYPE_WIDGET);
    const auto unblocked = GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    std::vector<gulong> blocked;
    while (gulong handler = g_signal_handler_find(object, unblocked, hide, 0, nullptr, nullptr, nullptr)) {
        g_signal_handler_block(object, handler);
        blocked.push_back(handler);
    }
    window.set_visible(false);
    for (gulong handler : blocked) g_signal_handler_unblock(object, handler);
}

}  // namespace

// A window that shows nothing but the documentation browser.
struct VelmoraApplication::DocumentationWindow {
    // Holds the window once it is closed and out of GTK's list (see ui::withdrawWindow);
    // declared before it, so it lets go only after the window's wrapper.
    GRef<GtkWindow> closedWindow;
    Gtk::ApplicationWindow window;
    std::unique_ptr<ui::NavigationStack> stack;
};

namespace {

// The documentation window's activity: "<bundle id>.documentation".
std::string documentationActivityType() { return platform::BundleInfo::bundleIdentifier() + ".documentation"; }

// A user activity file of a sensible size, decoded; or why it cannot be. Only a
// regular file: a device or a pipe might never end.
std::variant<UserActivity, std::string> readActivity(const std::string& path) {
    try {
        return UserActivity::fromJSON(platform::readWholeFile(path, kMaxActivityFileSize));
    } catch (const platform::NotRegularFileError&) {
        return std::string("It is not a regular file.");
    } catch (const std::filesystem::filesystem_error& failure) {
        return failure.code().message() + ".";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

}  // namespace

Glib::RefPtr<VelmoraApplication> VelmoraApplication::create(bool listsScriptsEarly) {
    return Glib::make_refptr_for_instance(new VelmoraApplication(listsScriptsEarly));
}

VelmoraApplication::VelmoraApplication(bool listsScriptsEarly)
    : Gtk::Application(platform::BundleInfo::bundleIdentifier(),
                       Gio::Application::Flags::HANDLES_COMMAND_LINE | Gio::Application::Flags::HANDLES_OPEN),
      listsScriptsEarly_(listsScriptsEarly) {}

VelmoraApplication::~VelmoraApplication() {
    if (shortcutsWindow_) g_object_remove_weak_pointer(G_OBJECT(shortcutsWindow_), reinterpret_cast<gpointer*>(&shortcutsWindow_));
}

void VelmoraApplication::on_startup() {
    Gtk::Application::on_startup();
    // The version and build of the last launch, kept with the app's other facts about
    // itself. A write that fails is the store's to report; the launch goes on.
    AppInfoStore appInfo;
    appInfo.setVersionNumber(platform::BundleInfo::version());
    appInfo.setBuildNumber(platform::BundleInfo::build());
    // The cloud key-value store (the synced script order) comes from a sync client and
    // may be large: read on a worker, the script list re-sorts when it has arrived.
    platform::UbiquitousKeyValueStore::loadInBackground();
    if (listsScriptsEarly_) startListingScripts();
    // Web views work only when WebKit starts before the first script (see
    // prepareProcess). It starts when a script or the editor's completion is about to
    // make the process's first virtual machine, not before: an app that only lists and
    // organises scripts never holds the web engine (some 30 MB).
    VirtualMachineStart::setBeforeFirstVirtualMachine([] { VelmoraWebViewConfiguration::prepareProcess(); });
    platform::MainQueue::markMainThread();
    ui::installStyle();
    // Scripts copy to and paste from the display's clipboard.
    if (GdkDisplay* display = gdk_display_get_default()) platform::Pasteboard::setGeneral(std::make_shared<ClipboardPasteboard>(display));
    // The theme and the app icon, as stored and as they change in any process.
    windows::followAppearanceSettings();
    signal_window_added().connect([this](Gtk::Window* window) { watchActivation(*window); });
    // For tests and bug reports: a PNG of the top window, asked for over D-Bus
    // (org.gtk.Actions); nothing in the interface offers it.
    auto snapshot = Gio::SimpleAction::create("snapshot", Glib::VariantType("s"));
    snapshot->signal_activate().connect([this](const Glib::VariantBase& value) {
        if (!window_) return;
        auto path = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        ui::saveSnapshotOnceDrawn([this]() -> Gtk::Window* { return snapshotWindow(); }, path);
    });
    add_action(snapshot);
    // For tests: one of the screens the settings rows open ("editor", "theme" or
    // "app-icon-style"), presented over the top window, so a test changes a setting
    // while a script's editor stays open beside it; nothing in the interface offers it.
    auto settingsScreen = Gio::SimpleAction::create("show-settings-screen", Glib::VariantType("s"));
    settingsScreen->signal_activate().connect([this](const Glib::VariantBase& value) {
        if (!window_) return;
        const auto which = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        std::shared_ptr<ui::Screen> screen;
        if (which == "editor") screen = std::make_shared<EditorSettingsScreen>();
        else if (which == "theme") screen = std::make_shared<ThemePickerScreen>();
        else if (which == "app-icon-style") screen = std::make_shared<AppIconStylePickerScreen>();
        if (screen) ui::present(ui::topWindow(*window_), screen, ui::PresentationStyle::formSheet);
    });
    add_action(settingsScreen);
    // Ctrl+? lists the key commands, as desktop apps do.
    auto shortcuts = Gio::SimpleAction::create("shortcuts");
    shortcuts->signal_activate().connect([this](const Glib::VariantBase&) { showShortcutsWindow(); });
    add_action(shortcuts);
    set_accels_for_action("app.shortcuts", {keyCommandsWindowAccelerator});
    SharedApplication::setShared(std::make_shared<DesktopSharedApplication>(*this));
    DocumentationScreen::setNewWindowHandler([this](const std::optional<std::string>& url) { openDocumentationWindow(url); });
    startNotificationAgent();
    // Installed into the home, the share target would become the default opener of text
    // files and pictures that other applications open.
    ShareTargetDefaults::keepOtherApplicationsAsDefaults();
    // Logging out, `kill` or Ctrl+C end the app as quitting does: what was typed in the
    // last moments, before the pause that saves it, is written first.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(
            signal,
            +[](gpointer app) -> gboolean {
                ScriptEditorScreen::saveEveryOpenScript();
                static_cast<VelmoraApplication*>(app)->quit();
                return G_SOURCE_REMOVE;
            },
            this);
    // Unless a script holds the main thread in an endless loop, where the handlers above
    // never run: then the signal still ends the app (what was typed was saved before
    // the script started).
    platform::startSignalDeadline(std::chrono::seconds(5));
}

void VelmoraApplication::showShortcutsWindow() {
    if (!window_ || !window_->get_visible()) return;
    FileRepresentationList scripts;
    if (scriptsWatcher_ && scriptsWatcher_->hasPublishedFirstList()) scripts = scriptsWatcher_->fileRepresentations();
    // Built afresh each time: the open and run commands are named after the scripts now
    // listed. GTK keeps the window while it shows and frees it when it closes.
    auto* shown = makeShortcutsWindow(keyCommandOverview(scripts));
    // Named, so a screen reader does not announce the window by its type.
    gtk_window_set_title(shown, localized(Localizable::keyCommandsWindowTitle()).c_str());
    nameShortcutsWindowParts(shown);
    gtk_window_set_transient_for(shown, ui::topWindow(*window_).gobj());
    if (shortcutsWindow_) g_object_remove_weak_pointer(G_OBJECT(shortcutsWindow_), reinterpret_cast<gpointer*>(&shortcutsWindow_));
    shortcutsWindow_ = shown;
    g_object_add_weak_pointer(G_OBJECT(shortcutsWindow_), reinterpret_cast<gpointer*>(&shortcutsWindow_));
    gtk_window_present(shown);
}

Gtk::Window* VelmoraApplication::snapshotWindow() {
    if (!window_) return nullptr;
    if (shortcutsWindow_ && gtk_widget_get_visible(GTK_WIDGET(shortcutsWindow_))) return Glib::wrap(shortcutsWindow_);
    return &ui::topWindow(*window_);
}

void VelmoraApplication::startNotificationAgent() {
    auto connection = get_dbus_connection();
    if (!connection) return;  // no session bus: nothing could show a notification anyway
    delivery_ = std::make_unique<DeliveryHost>(DeliveryHost::Process{
        .open = [this](const std::string& url) { openInApp(url); },
        // A run link of a click runs in the app, as the same link from anywhere else, and
        // the run reads the notification that was clicked.
        .openRunLink = [this](const std::string& url, const platform::DeliveredNotification& clicked) { openInApp(url, clicked); },
        // The resident instance may have no window: a click shows the main window.
        .bringForward = [this] { activate(); },
        .hasDisplay = true,
    });
    // In line, not refused: while another process of the session (the resident or a
    // standalone agent) holds the name the app leaves delivery to it, and should that
    // process end (a crash, a kill) the bus hands the name to the app, which delivers
    // from then on instead of no one. Delivering on time needs the process after its
    // last window closed.
    delivery_->claim(connection->gobj(), DeliveryHost::Claim::waitInLine, [this] { holdResident(); });
}

void VelmoraApplication::openInApp(const std::string& url, const std::optional<platform::DeliveredNotification>& clicked) {
    // The app's own links go to its router, in the main window; others to the desktop.
    if (url.rfind("velmora:", 0) != 0) return openWithDesktop(url);
    if (!ensureMainWindow()) return;
    window_->present();
    root_->handleURL(url, clicked);
}

void VelmoraApplication::holdResident() {
    if (holding_) return;
    holding_ = true;
    hold();
}

bool VelmoraApplication::ensureMainWindow() {
    if (window_) {
        // A window closed while the app was not resident has left the application.
        if (!window_->get_application()) add_window(*window_);
        return !launchFailed_;
    }
    window_ = std::make_unique<Gtk::ApplicationWindow>();
    window_->set_title(platform::BundleInfo::appName());
    window_->set_default_size(kDefaultWidth, kDefaultHeight);
    // Closing the window hides it, so a later `velmora` shows it again as it was left;
    // destroyed, it could never come back.
    window_->set_hide_on_close(true);
    window_->signal_close_request().connect(
        [this] {
            // Not resident: hidden, it leaves the application, which ends with it.
            if (!holding_) return false;
            hideInApplication(*window_);
            return true;
        },
        false);
    add_window(*window_);
    headerBar_ = std::make_unique<Gtk::HeaderBar>();
    window_->set_titlebar(*headerBar_);
    try {
        ScriptDocumentLocator::ensureDirectoryExists();
    } catch (const std::exception& error) {
        // The scripts folder cannot be made: say so, and route nothing.
        launchFailed_ = true;
        window_->set_child(*makeLaunchErrorView(error.what()));
        window_->present();
        return false;
    }
    startListingScripts();
    root_ = RootScreen::create(*window_, fileOperationQueue_, scriptsWatcher_);
    root_->viewDidLoad();
    headerBar_->set_title_widget(root_->tabSwitcher());
    window_->set_child(root_->view());
    window_->signal_map().connect([this] {
        auto clock = window_->get_frame_clock();
        if (!clock) return firstFrameDrawn();
        g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer app) {
                             g_signal_handlers_disconnect_by_data(clock, app);
                             auto* self = static_cast<VelmoraApplication*>(app);
                             if (self->exitAfterFirstFrame_) {
                                 // The measurement ends at the first frame: leave at once, as
                                 // the baseline program does, without the orderly shutdown.
                                 std::fflush(nullptr);
                                 _exit(0);
                             }
                             self->firstFrameDrawn();
                         }),
                         this);
    });
    window_->present();

    auto configuration = UpdateController::liveConfiguration();
    // Download opens the download page with the desktop's handler of web links.
    configuration.urlOpener = root_->urlOpener();
    configuration.presentAlert = [this](const UpdateController::Alert& alert, std::function<void()> download,
                                        std::function<void()> remind) {
        if (!window_) return false;
        auto shown = ui::AlertWindow::create(alert.title, alert.message);
        shown->addAction(alert.downloadTitle, ui::AlertWindow::Style::defaultAction, std::move(download));
        shown->addAction(alert.remindTitle, ui::AlertWindow::Style::cancel, std::move(remind));
        shown->present(ui::topWindow(*window_));
        return true;
    };
    updateController_ = UpdateController::create(std::move(configuration));
    return true;
}

void VelmoraApplication::startListingScripts() {
    if (scriptsWatcher_) return;
    // Early, before the main window: a folder that cannot be made is the window's to report.
    if (!window_) {
        try {
            ScriptDocumentLocator::ensureDirectoryExists();
        } catch (const std::exception&) {
            return;
        }
    }
    fileOperationQueue_ = std::make_shared<platform::OperationQueue>(1, "file operations");
    scriptsWatcher_ = FileRepresentationWatcher::create(fileOperationQueue_);
    scriptsWatcher_->startWatching();
}

void VelmoraApplication::firstFrameDrawn() {
    if (root_) root_->windowDidDrawFirstFrame();
    if (!firstFrameDrawn_) {
        firstFrameDrawn_ = true;
        if (std::exchange(updateCheckHeld_, false) && updateController_) updateController_->applicationDidBecomeActive();
    }
}

void VelmoraApplication::on_shutdown() {
    DocumentationScreen::setNewWindowHandler(nullptr);
    documentationWindows_.clear();
    // File work still under way (a long listing, an import) finishes before the
    // process tears down what it uses.
    if (root_) root_->shutdown();
    if (scriptsWatcher_) scriptsWatcher_->stopWatching();
    if (fileOperationQueue_) fileOperationQueue_->waitUntilAllOperationsAreFinished();
    updateController_.reset();
    searchProvider_.reset();
    share_.reset();
    SharedApplication::setShared(nullptr);
    delivery_.reset();
    Gtk::Application::on_shutdown();
}

void VelmoraApplication::on_activate() {
    ensureMainWindow();
    if (window_) window_->present();
}

int VelmoraApplication::on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine) {
    int argc = 0;
    char** argv = commandLine->get_arguments(argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    g_strfreev(argv);
    std::string cwd = commandLine->get_cwd();
    auto request = parseCommandLine(arguments, cwd.empty() ? std::filesystem::current_path().string() : cwd);
    if (request.error) {
        commandLine->printerr(*request.error + "\n");
        return 2;
    }
    if (request.exitAfterFirstFrame && !window_) exitAfterFirstFrame_ = true;
    if (request.share) {
        if (!ensureMainWindow()) return 1;
        window_->present();
        if (!share_)
            share_ = std::make_shared<ShareCoordinator>(ShareCoordinator::Host{
                [this]() -> Gtk::Window* { return window_.get(); }, scriptsWatcher_,
                [this](const std::string& url) { root_->handleURL(url); }});
        std::string error;
        if (!share_->share(request.shareArguments, cwd.empty() ? std::filesystem::current_path().string() : cwd, error)) {
            commandLine->printerr("velmora: " + error + "\n");
            return 2;
        }
        return 0;
    }
    if (request.background) {
        // The app already runs (or there is no session bus to leave it to a resident of
        // its own): windowless, it stays for the notifications, and a later `velmora`
        // shows the window. Items given with it are still routed.
        holdResident();
        if (request.urls.empty() && !request.activityFile && !request.quickAction) return 0;
    }
    // A link a notification's click opened while the app did not run: the run reads the
    // clicked notification, as it does when the app delivered the notification itself. A
    // record that cannot be read leaves the run without it.
    if (request.openedNotificationFile && !request.urls.empty()) {
        auto clicked = takeOpenedNotification(*request.openedNotificationFile);
        if (!clicked)
            commandLine->printerr("velmora: cannot read the clicked notification " + *request.openedNotificationFile + "\n");
        openInApp(request.urls.front(), clicked);
        return 0;
    }
    // The caller is told when the activity cannot be read (the app may not be its own
    // process); the window shows all the same, as for any other request.
    std::optional<UserActivity> activity;
    if (request.urls.empty() && request.activityFile) {
        auto read = readActivity(*request.activityFile);
        if (auto* failure = std::get_if<std::string>(&read)) {
            commandLine->printerr("velmora: cannot read the activity " + *request.activityFile + ": " + *failure + "\n");
            if (ensureMainWindow()) window_->present();
            return 2;
        }
        activity = std::get<UserActivity>(std::move(read));
    }
    handle(request, std::move(activity));
    return 0;
}

void VelmoraApplication::on_open(const type_vec_files& files, const Glib::ustring&) {
    CommandLineRequest request;
    for (const auto& file : files) request.urls.push_back(file->get_uri());
    handle(request);
}

void VelmoraApplication::handle(const CommandLineRequest& request, std::optional<UserActivity> activity) {
    // Only the first kind of request present is handled, and of it only the first.
    if (activity) {
        // A documentation window needs no main window.
        if (activity->activityType == documentationActivityType()) {
            std::optional<std::string> url;
            if (activity->userInfo.is_object()) {
                auto it = activity->userInfo.find("url");
                if (it != activity->userInfo.end() && it->is_string()) url = it->get<std::string>();
            }
            openDocumentationWindow(url);
            return;
        }
    }
    if (request.urls.empty() && !activity && !request.quickAction && request.newWindow && hasMainWindow()) {
        openDocumentationWindow(std::nullopt);
        return;
    }
    bool ready = ensureMainWindow();
    window_->present();
    if (!ready) return;
    if (!request.urls.empty()) {
        root_->handleURL(request.urls.front());
    } else if (activity) {
        root_->handleUserActivity(*activity);
    } else if (request.quickAction) {
        root_->handleShortcutItem(*request.quickAction);
    }
}

bool VelmoraApplication::hasMainWindow() const {
    return window_ && window_->get_application() && window_->get_visible() && !launchFailed_;
}

void VelmoraApplication::openDocumentationWindow(const std::optional<std::string>& url) {
    std::optional<DocumentationInitialDisplay> display;
    if (url) display = DocumentationInitialDisplayURLParser(*url).parse();
    auto shown = std::make_unique<DocumentationWindow>();
    auto screen = DocumentationScreen::create(DocumentationScreen::CloseButton::closeScene, false, display);
    shown->stack = std::make_unique<ui::NavigationStack>(screen);
    auto& window = shown->window;
    auto& stack = *shown->stack;
    // The stack's bar is the window's title bar, with the window's own close button,
    // the only Close of the window: on the index and beside Back on a pushed page.
    stack.bar().set_show_title_buttons(true);
    stack.remove(stack.bar());
    window.set_titlebar(stack.bar());
    window.set_child(stack);
    window.set_title(localized(Localizable::documentationTitle()));
    window.set_default_size(kDefaultWidth, kDefaultHeight);
    window.add_css_class("documentation-window");
    add_window(window);
    DocumentationWindow* raw = shown.get();
    window.signal_close_request().connect(
        [this, raw] {
            raw->closedWindow = ui::withdrawWindow(raw->window);
            // Let go of the window once the signal that closes it is done with it.
            Glib::signal_idle().connect_once([this, raw] {
                auto it = std::find_if(documentationWindows_.begin(), documentationWindows_.end(),
                                       [raw](const auto& held) { return held.get() == raw; });
                if (it != documentationWindows_.end()) documentationWindows_.erase(it);
            });
            return false;
        },
        false);
    window.set_hide_on_close(true);
    documentationWindows_.push_back(std::move(shown));
    window.present();
}

bool VelmoraApplication::dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                             const Glib::ustring& objectPath) {
    if (!Gtk::Application::dbus_register_vfunc(connection, objectPath)) return false;
    searchProvider_ = std::make_unique<SearchProvider>(SearchIndex(), [this](const UserActivity& activity) {
        if (!ensureMainWindow()) return;
        window_->present();
        root_->handleUserActivity(activity);
    });
    GErrorHolder error;
    if (!searchProvider_->exportOn(connection->gobj(), SearchProvider::defaultObjectPath(), error.out())) {
        std::cerr << "velmora: the search provider is not available: " << error.message() << '\n';
        searchProvider_.reset();
    }
    return true;
}

void VelmoraApplication::dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection,
                                               const Glib::ustring& objectPath) {
    searchProvider_.reset();
    Gtk::Application::dbus_unregister_vfunc(connection, objectPath);
}

void VelmoraApplication::watchActivation(Gtk::Window& window) {
    window.property_is_active().signal_changed().connect([this] {
        // Focus moving between two of our windows passes through "none active" for a
        // moment: decide once both changes are in.
        if (activationCheckQueued_) return;
        activationCheckQueued_ = true;
        Glib::signal_idle().connect_once([this] {
            activationCheckQueued_ = false;
            evaluateActivation();
        });
    });
}

void VelmoraApplication::evaluateActivation() {
    bool active = false;
    for (auto* window : get_windows())
        if (window->is_active()) active = true;
    if (active && !wasActive_) {
        if (root_) root_->applicationDidBecomeActive();
        // The update check goes to the network: not before the main window has drawn.
        if (updateController_ && firstFrameDrawn_)
            updateController_->applicationDidBecomeActive();
        else
            updateCheckHeld_ = true;
    }
    wasActive_ = active;
}

}  // namespace velmora
