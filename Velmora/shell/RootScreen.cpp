/*
 * Joins the main window's two tabs, scripts and gallery, to the services behind them: the watched
 * script files, imports, the search index, URLs and settings. create makes the object and
 * registers it as delegate and observer, viewDidLoad builds the screens, and
 * windowDidDrawFirstFrame releases what was held back until the window shows. Requests from
 * outside then select a tab or present a screen. Asynchronous completions hold weak pointers and
 * do nothing once their target is gone. shutdown waits for background work and also runs from the
 * destructor.
 */
#include "Velmora/shell/RootScreen.h"
#include "Velmora/apprun/AppExecutorHooks.h"

#include "Velmora/documentation/DocumentationDetailsScreen.h"
#include "Velmora/documentation/DocumentationScreen.h"
#include "Velmora/fileviewer/VelmoraFileViewerScreen.h"
#include "Velmora/shell/model/AppURLOpener.h"
#include "Velmora/settings/AboutScreen.h"
#include "Velmora/settings/AppIconStylePickerScreen.h"
#include "Velmora/settings/EditorSettingsScreen.h"
#include "Velmora/settings/ThemePickerScreen.h"
#include "Velmora/settings/ApplicationShortcutItemPickerScreen.h"
#include "Velmora/settings/FileBookmarksScreen.h"
#include "Velmora/settings/LicensesScreen.h"
#include "Velmora/notifications/NotificationListScreen.h"
#include "Velmora/sirishortcuts/SiriShortcutListScreen.h"
#include "Velmora/tipjar/TipJarScreen.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/web/WebPresentations.h"
#include "Velmora/whatsnew/WhatsNewScreen.h"
#include "VelmoraKit/bridges/http/CookieStore.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/XCallbackURLManager.h"
#include "VelmoraKit/settings/AppInfoStore.h"
#include "Velmora/scriptlist/model/RenameScriptValidation.h"
#include "VelmoraKit/storage/DocumentOperations.h"
#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/VelmoraFile.h"
#include "VelmoraKit/releasenotes/WhatsNewManager.h"
#include "desktop/services/ScriptLaunchers.h"
#include "platform/BundleInfo.h"
#include "platform/KeptAsideNotices.h"
#include "platform/MainQueue.h"
#include "platform/Ubiquity.h"
#include "platform/UserDefaults.h"

#include <giomm/appinfo.h>

#include <algorithm>
#include <iostream>
#include <utility>

namespace velmora {

namespace {

// Opens a URL with the desktop's default handler for its scheme.
bool launchWithDesktop(const std::string& url) {
    // Gio reports a failure either by returning false or by throwing. Both end as false, so
    // callers have one result to check; the gallery's link handler shows an alert on it.
    try {
        return Gio::AppInfo::launch_default_for_uri(url);
    } catch (const Glib::Error& error) {
        std::cerr << "velmora: cannot open " << url << ": " << error.what() << '\n';
        return false;
    }
}

}  // namespace

std::shared_ptr<RootScreen> RootScreen::create(Gtk::Window& window,
                                                               std::shared_ptr<platform::OperationQueue> fileOperationQueue,
                                                               std::shared_ptr<FileRepresentationWatcher> watcher) {
    // The object must already be owned by a shared_ptr when it is handed out as delegate and
    // observer, which a constructor cannot arrange. That is why the registration happens here.
    auto root = std::shared_ptr<RootScreen>(
        new RootScreen(window, std::move(fileOperationQueue), std::move(watcher)));
    root->importCoordinator_->setDelegate(root);
    root->watcher_->addObserver(root);
    // The observer is registered first, so a list published once watching starts finds it.
    root->watcher_->startWatching();
    // A listing that started before the window has its list already: take it as if it came now.
    if (root->watcher_->hasPublishedFirstList())
        root->fileRepresentationWatcher(*root->watcher_, root->watcher_->fileRepresentations());
    return root;
}

// Later members are built from earlier ones: importCoordinator_ reads fileOperationQueue_, into
// which the parameter was moved, and xCallbackURLManager_ reads urlOpener_. Members are
// initialized in the order the class declares them, not in the order written here, so the
// declarations must keep the queue before the coordinator and the opener before the manager.
RootScreen::RootScreen(Gtk::Window& window, std::shared_ptr<platform::OperationQueue> fileOperationQueue,
                                       std::shared_ptr<FileRepresentationWatcher> watcher)
    : window_(window),
      fileOperationQueue_(std::move(fileOperationQueue)),
      watcher_(std::move(watcher)),
      importCoordinator_(ImportScriptCoordinator::create(fileOperationQueue_)),
      spotlightIndexer_(std::make_unique<SpotlightIndexer>()),
      urlOpener_(std::make_shared<AppURLOpener>([this](const std::string& url) { handleURL(url); }, launchWithDesktop)),
      xCallbackURLManager_(std::make_shared<XCallbackURLManager>(urlOpener_, [&window] {
          // Asked at the time of use rather than stored, so the answer follows the window as it
          // gains and loses focus.
          return window.is_active() ? XCallbackURLManager::ApplicationState::active
                                    : XCallbackURLManager::ApplicationState::inactive;
      })) {}

RootScreen::~RootScreen() {
    // Scripts reach the app through these hooks, and the URL opener among them calls back through
    // a plain pointer to this object. They are cleared before anything else is taken apart.
    AppExecutorHooks::setAppServices({});
    // Comes before the waits in shutdown, so that a list published meanwhile is not sent to an
    // object being destroyed.
    watcher_->removeObserver(this);
    shutdown();
}

// Blocks the calling thread until the file operations, the search index and the voice shortcut
// managers are idle. Watching stops first, so that the watcher does not go on feeding work to what
// is being waited for. The voice shortcut services exist only after viewDidLoad, hence the test.
void RootScreen::shutdown() {
    watcher_->stopWatching();
    fileOperationQueue_->waitUntilAllOperationsAreFinished();
    spotlightIndexer_->waitUntilIdle();
    if (voiceShortcuts_) {
        voiceShortcuts_->suggestedVoiceShortcutsManager->waitUntilIdle();
        voiceShortcuts_->voiceShortcutsManager->waitUntilIdle();
    }
}

// Must run on an object made by create, since weak_from_this needs an owning shared_ptr. The
// screens are built here, so methods that use the script list or the gallery without a check may
// be called only afterwards.
void RootScreen::viewDidLoad() {
    // Scripts run from any screen open URLs and x-callback-url calls through the app.
    AppExecutorHooks::setAppServices({urlOpener_, xCallbackURLManager_});
    // The screens are owned by this object and keep the callbacks given to them. A strong pointer
    // in such a callback would form a cycle, and neither side would ever be destroyed.
    std::weak_ptr<RootScreen> weak = weak_from_this();
    // A store file kept aside by a write of this process is told of at once; one kept
    // before, or by another process, when the window first shows. Either may be posted on
    // a worker's thread, with the store's lock held: the alert waits for the main queue.
    auto showNotices = [weak](const platform::Notification&) {
        platform::MainQueue::async([weak] {
            // Before the first frame nothing is taken or shown: the notice stays recorded, and
            // windowDidDrawFirstFrame looks for it.
            if (auto self = weak.lock(); self && !self->holdsSearchIndex_) self->showKeptAsideNotices();
        });
    };
    keptAsideObservation_ = platform::NotificationCenter::defaultCenter().observe(
        platform::UserDefaults::didKeepAsideNotification, nullptr, showNotices);
    noticeRecordedObservation_ = platform::NotificationCenter::defaultCenter().observe(
        platform::KeptAsideNotices::didRecordNotification, nullptr, showNotices);
    // Made before the script list, whose callbacks copy the service pointers as they are at this
    // moment. The same holds for userNotificationManager_: a value set after this method does not
    // reach the script list.
    voiceShortcuts_ = VoiceShortcutServices::create(watcher_);
    scriptList_ = ScriptListScreen::create({watcher_, fileOperationQueue_, urlOpener_,
                                            [weak] {
                                                if (auto self = weak.lock()) self->tabs_.set_visible_child("gallery");
                                            },
                                            voiceShortcuts_,
                                            [services = voiceShortcuts_, watcher = watcher_](
                                                ui::NavigationStack& stack, const FileRepresentationPtr& script) {
                                                openVoiceShortcutsForScript(stack, script, services->voiceShortcutsManager,
                                                                            watcher);
                                            },
                                            [weak] {
                                                if (auto self = weak.lock()) self->presentSettings();
                                            },
                                            userNotificationManager_,
                                            [manager = userNotificationManager_, watcher = watcher_](
                                                ui::NavigationStack& stack, const FileRepresentationPtr& script) {
                                                showNotificationListForScript(stack, script, watcher, manager);
                                            }});
    scriptsStack_ = std::make_unique<ui::NavigationStack>(scriptList_);
    gallery_ = std::make_shared<GalleryScreen>(GalleryScreen::Services{
        importCoordinator_, [weak](const std::string& url, bool openInApp) {
            auto self = weak.lock();
            if (!self) return;
            // In the app, the app's own links (documentation, scripts) open where they
            // belong and web pages in the app's own browser; outside (and for schemes
            // the browser does not show, as mailto), the desktop's handler takes it.
            if (openInApp && url.rfind("velmora:", 0) == 0) return self->urlOpener_->open(url, nullptr);
            if (openInApp && (url.rfind("https:", 0) == 0 || url.rfind("http:", 0) == 0)) {
                try {
                    web::presentWebsiteInApp(ui::topWindow(self->window_), url, false, {});
                    return;
                } catch (const std::exception&) {
                    // Not a page the browser shows: the desktop may know it.
                }
            }
            // The user tapped the link and expects something to open: say when nothing can.
            if (!launchWithDesktop(url))
                self->presentAlert(localized(Localizable::appFailedOpeningURLTitle()),
                                   localizedFormat(Localizable::appFailedOpeningURLNoApplicationMessageFormat(), {url}),
                                   localized(Localizable::appOKButtonTitle()));
        },
        nullptr, true});
    galleryStack_ = std::make_unique<ui::NavigationStack>(gallery_);
    // The tabs name the screens at the root of their stacks.
    scriptsStack_->setRootTitleShownElsewhere(true);
    galleryStack_->setRootTitleShownElsewhere(true);
    tabs_.add(*scriptsStack_, "scripts", localized(Localizable::scriptListTitle()));
    tabs_.add(*galleryStack_, "gallery", localized(Localizable::galleryTitle()));
    tabs_.set_transition_type(Gtk::StackTransitionType::NONE);
    // The stack keeps the hidden tab in the accessibility tree as if it were on screen:
    // a screen reader would read and press the other tab's controls. Only the shown tab
    // is there, as only the top screen of a navigation stack is.
    tabs_.property_visible_child().signal_changed().connect([this] { hideOtherTabsFromAccessibility(); });
    // The signal above comes only with a change. The stack already shows the first tab added to
    // it, so the starting state has to be set by hand.
    hideOtherTabsFromAccessibility();
    switcher_.set_stack(tabs_);
    ui::setAccessibleLabel(switcher_, localized(Localizable::rootTabsTitle()));
    // Comes last because an import that reports back goes through the script list, which must
    // exist by then.
    importSampleScripts();
}

// Goes over the stack's pages and leaves only the visible one exposed to assistive technology. It
// has to run after each change of tab, for the page just left as well as for the one now shown.
void RootScreen::hideOtherTabsFromAccessibility() {
    const Gtk::Widget* shown = tabs_.get_visible_child();
    for (auto* tab = tabs_.get_first_child(); tab; tab = tab->get_next_sibling()) {
        auto* accessible = GTK_ACCESSIBLE(tab->gobj());
        // The reset puts the state back to its default, undoing the TRUE set while this tab was
        // behind. In the update call the -1 ends the list of state and value pairs.
        if (tab == shown) gtk_accessible_reset_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN);
        else gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
}

void RootScreen::importSampleScripts() {
    AppInfoStore info;
    if (info.hasImportedInitialScripts()) return;
    // Recorded first: where the record cannot be written (a read-only or full disk), the
    // samples would otherwise come again with every start.
    if (!info.setHasImportedInitialScripts(true)) return;
    // A sample whose file is absent is passed over. The record is already written at this point,
    // so a later start does not try it again.
    for (const char* name : {"random_velmora_api", "hello_velmora"}) {
        std::filesystem::path file = platform::resourcePath(std::string("samples/") + name + ".velmora");
        if (!std::filesystem::exists(file)) continue;
        importCoordinator_->importScript(std::make_shared<ImportVelmoraFileOperation>(file), true);
    }
}

// The result may arrive on another thread or after the window is gone, so it is moved to the main
// queue, and the weak pointer is locked only there.
void RootScreen::showWhatsNewIfNeeded() {
    std::weak_ptr<RootScreen> weak = weak_from_this();
    WhatsNewManager manager;
    manager.loadWhatsNewIfNeeded([weak](WhatsNewTextShowResult result) {
        platform::MainQueue::async([weak, result] {
            auto self = weak.lock();
            if (!self) return;
            if (result.kind == WhatsNewTextShowResult::Kind::show && result.text) {
                // The close callback has to be given to the screen before ui::present returns the
                // presentation it should close. Both sides therefore share this holder: the
                // callback captures it empty, and the result is stored in it afterwards. The
                // pointer inside is weak, so the screen does not keep its own presentation alive.
                // The other sheets opened from this class use the same arrangement.
                auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
                auto screen = std::make_shared<WhatsNewScreen>(*result.text, true, [presentation] {
                    if (auto shown = presentation->lock()) shown->dismiss();
                });
                *presentation = ui::present(self->window_, screen, ui::PresentationStyle::sheet);
            } else if (result.kind == WhatsNewTextShowResult::Kind::failure && result.error) {
                std::cerr << "velmora: cannot show what's new: " << result.error->what() << '\n';
            }
            // Reached for each kind of result, a failure included. Only when the window has gone
            // before the result arrives is the version left unmarked.
            WhatsNewManager().markCurrentVersionAsSeen();
        });
    });
}

// Shows one notice at a time. The first store with a notice gets an alert and ends the call; the
// OK button calls the method again, until no store has one left. A notice posted while an alert is
// open returns at the flag and is found by the call after OK.
void RootScreen::showKeptAsideNotices() {
    if (showsKeptAsideNotice_) return;
    struct Store {
        const std::string& name;
        const Localizable& title;
        const Localizable& message;
    };
    // The order of this table is the order in which the alerts come. A store kept aside by new
    // code needs a row here to be told of.
    const Store stores[] = {
        {platform::UserDefaults::keptAsideNoticeStore, Localizable::settingsStoreUnreadableAlertTitle(),
         Localizable::settingsKeptAsideMessageFormat()},
        {platform::UserDefaults::keptAsideKeysNoticeStore, Localizable::settingsStoreUnreadableAlertTitle(),
         Localizable::storeKeptAsideReadableMessageFormat()},
        {platform::UbiquitousKeyValueStore::keptAsideNoticeStore, Localizable::cloudKeyValueStoreUnreadableAlertTitle(),
         Localizable::storeKeptAsideReadableMessageFormat()},
        {CookieStore::keptAsideNoticeStore, Localizable::cookiesStoreUnreadableAlertTitle(),
         Localizable::storeKeptAsideReadableMessageFormat()},
        {platform::KeptAsideNotices::keptAsideNoticeStore, Localizable::keptAsideNoticesUnreadableAlertTitle(),
         Localizable::storeKeptAsideReadableMessageFormat()},
    };
    const platform::KeptAsideNotices notices;
    for (const auto& store : stores) {
        auto notice = notices.take(store.name);
        if (!notice) continue;
        showsKeptAsideNotice_ = true;
        std::weak_ptr<RootScreen> weak = weak_from_this();
        auto alert = ui::AlertWindow::create(localized(store.title),
                                             localizedFormat(store.message, {notice->problem, notice->keptAs.string()}));
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, [weak] {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the call below, which would otherwise return at once and leave the
            // remaining notices unshown.
            self->showsKeptAsideNotice_ = false;
            self->showKeptAsideNotices();
        });
        alert->present(ui::topWindow(window_));
        // The stores further down wait for the call from the OK button; going on would stack
        // several alerts.
        return;
    }
}

void RootScreen::applicationDidBecomeActive() {
    platform::NotificationCenter::defaultCenter().post(applicationDidBecomeActiveNotification);
}

// Before viewDidLoad there is no script list to ask, so the window's own presentations are
// dismissed instead. Either way the continuation is handed on, not run here.
void RootScreen::dismissPresentedOnScriptList(std::function<void()> then) {
    if (!scriptList_) return ui::dismissPresented(window_, std::move(then));
    scriptList_->dismissPresented(std::move(then));
}

void RootScreen::presentAlert(const std::string& title, const std::string& message, const std::string& okTitle) {
    auto alert = ui::AlertWindow::create(title, message);
    alert->addAction(okTitle, ui::AlertWindow::Style::cancel, std::function<void()>());
    alert->present(ui::topWindow(window_));
}

// Reads the file and presents it in a sheet. Nothing is imported by this method itself: the viewer
// receives the import coordinator along with the decoded file.
void RootScreen::importFile(const std::filesystem::path& file, bool javaScript) {
    std::weak_ptr<RootScreen> weak = weak_from_this();
    auto coder = VelmoraFileCoder::create();
    // The coder is captured although the body does not use it: that keeps it alive for as long as
    // the completion exists, past the end of this method.
    auto completion = [weak, coder](platform::Result<VelmoraFile> result) {
        auto self = weak.lock();
        if (!self) return;
        if (!result.isSuccess()) {
            try {
                // Called for the exception it throws on a failed result; the handler takes the
                // message for the log and the alert from it.
                result.value();
            } catch (const std::exception& error) {
                std::cerr << "velmora: cannot read the file: " << error.what() << '\n';
                // The user opened the file and expects to see it: say why it did not open.
                self->presentAlert(localized(Localizable::scriptFailedOpeningAlertTitle()), error.what(),
                                   localized(Localizable::appOKButtonTitle()));
            }
            return;
        }
        auto file = result.value();
        // Dismissing may take a while, so the inner callback locks the weak pointer anew instead
        // of keeping the window's object alive through the wait.
        self->dismissPresentedOnScriptList([weak, file] {
            auto self = weak.lock();
            if (!self) return;
            auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
            auto viewer = std::make_shared<VelmoraFileViewerScreen>(self->importCoordinator_, file, [presentation] {
                if (auto shown = presentation->lock()) shown->dismiss();
            });
            *presentation = ui::present(self->window_, viewer, ui::PresentationStyle::sheet);
        });
    };
    if (javaScript)
        coder->decodeJavaScriptFile(file, completion);
    else
        coder->decodeVelmoraFile(file, completion);
}

// The tab is switched first, so that whatever the script list does with the action happens on the
// visible screen. Needs the tab and the list made by viewDidLoad.
void RootScreen::performExternalAction(const ExternalAction& action) {
    tabs_.set_visible_child("scripts");
    scriptList_->processExternalAction(action);
}

void RootScreen::runInlineCode(const ContinueUserActivityAction::SiriShortcutArguments& arguments) {
    tabs_.set_visible_child("scripts");
    // Any screens pushed over the list are removed first, so the run starts from the list itself
    // and not underneath one of them.
    scriptsStack_->popToRoot();
    scriptList_->runScript(arguments.source.value, {.inputItems = arguments.inputItems,
                                                    .siriShortcutArguments = arguments.siriShortcutArguments,
                                                    .shortcutParameters = arguments.shortcutParameters});
}

void RootScreen::handleXCallbackURL(const std::string& url) { xCallbackURLManager_->handle(url); }

void RootScreen::openDocumentation(const std::string& url) {
    auto screen = DocumentationScreen::create(DocumentationScreen::CloseButton::dismiss, true,
                                                      DocumentationInitialDisplayURLParser(url).parse());
    // A browser already on top takes the link itself instead of a second one above it.
    ui::Presentation* top = nullptr;
    // Each presentation has a window that can present another in turn. The loop follows that chain
    // to its end; top stays null when the main window presents nothing.
    for (auto* shown = ui::presentedOn(window_); shown; shown = ui::presentedOn(shown->window())) top = shown;
    // The end of the chain must also be the topmost window. If some other window lies above it, a
    // page changed underneath would go unseen, so a new sheet is presented on top instead.
    if (top && &top->window() == &ui::topWindow(window_)) {
        const auto& screens = top->navigationStack().screens();
        // A stack holding the browser and one of its detail pages passes. Settings with the
        // browser pushed onto them does not, because the settings screen is neither type, and
        // replacing the root there would throw away the user's place in settings.
        const bool onlyDocumentation = std::all_of(screens.begin(), screens.end(), [](const auto& shown) {
            return std::dynamic_pointer_cast<DocumentationScreen>(shown) ||
                   std::dynamic_pointer_cast<DocumentationDetailsScreen>(shown);
        });
        if (onlyDocumentation) {
            top->navigationStack().setRoot(screen);
            return;
        }
    }
    ui::present(ui::topWindow(window_), screen, ui::PresentationStyle::sheet);
}

void RootScreen::openGalleryScript(const std::string& shareURL) {
    tabs_.set_visible_child("gallery");
    gallery_->openGalleryScript(shareURL);
}

void RootScreen::openExternalURL(const std::string& url) { urlOpener_->open(url, nullptr); }

void RootScreen::presentTipJar() {
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    auto screen = std::make_shared<TipJarScreen>(true, [presentation] {
        if (auto shown = presentation->lock()) shown->dismiss();
    });
    *presentation = ui::present(window_, screen, ui::PresentationStyle::formSheet);
}

void RootScreen::presentSettings() {
    // Settings do not open while a script runs. The null test covers the time before viewDidLoad.
    if (scriptList_ && scriptList_->isRunningScript()) return;
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    auto screen = std::make_shared<SettingsScreen>(settingsRoutes(), watcher_, [presentation] {
        if (auto shown = presentation->lock()) shown->dismiss();
    });
    *presentation = ui::present(window_, screen, ui::PresentationStyle::sheet);
}

// Each route pushes its screen onto the stack it is given, so the settings screen needs to know
// none of the services. The closures copy the shared pointers they need and not this object. The
// routes for voice shortcuts and notifications are assigned only when their service exists and
// otherwise keep their default.
SettingsRoutes RootScreen::settingsRoutes() {
    SettingsRoutes routes;
    auto watcher = watcher_;
    routes.documentation = [](ui::NavigationStack& stack) {
        stack.push(DocumentationScreen::create(DocumentationScreen::CloseButton::none, true, std::nullopt));
    };
    if (voiceShortcuts_)
        routes.siriShortcuts = [services = voiceShortcuts_, watcher](ui::NavigationStack& stack) {
            showSiriShortcutList(stack, services->voiceShortcutsManager, watcher);
        };
    // The launcher entry is the only store of the quick actions: a manager of its own
    // reads and writes the same file the shell keeps up to date.
    routes.quickActions = [watcher](ui::NavigationStack& stack) {
        stack.push(std::make_shared<ApplicationShortcutItemPickerScreen>(watcher,
                                                                         std::make_shared<ApplicationShortcutItemManager>()));
    };
    routes.theme = [](ui::NavigationStack& stack) { showThemePicker(stack); };
    routes.appIconStyle = [](ui::NavigationStack& stack) { showAppIconStylePicker(stack); };
    routes.editorSettings = [](ui::NavigationStack& stack) { showEditorSettings(stack); };
    routes.fileBookmarks = [](ui::NavigationStack& stack) { stack.push(std::make_shared<FileBookmarksScreen>()); };
    if (userNotificationManager_)
        routes.notifications = [manager = userNotificationManager_, watcher](ui::NavigationStack& stack) {
            showNotificationList(stack, watcher, manager);
        };
    routes.tipJar = [](ui::NavigationStack& stack) { stack.push(std::make_shared<TipJarScreen>(false)); };
    routes.whatsNew = [](ui::NavigationStack& stack) {
        // The notes may arrive after the user has left settings, when the stack reference would
        // dangle. The screen now on top is remembered weakly instead, and its stack is asked for
        // again once the notes are there.
        std::weak_ptr<ui::Screen> settings = stack.top().shared_from_this();
        WhatsNewManager().loadWhatsNew([settings](WhatsNewLoadResult result) {
            // GTK widgets may be touched only on the main thread, so the screen is locked and the
            // page pushed after the move to the main queue.
            platform::MainQueue::async([settings, result = std::move(result)] {
                auto shown = settings.lock();
                auto* stack = shown ? shown->navigationStack() : nullptr;
                // Notes that cannot be read show nothing.
                if (!stack || !std::holds_alternative<WhatsNewText>(result)) return;
                stack->push(std::make_shared<WhatsNewScreen>(std::get<WhatsNewText>(result), false));
            });
        });
    };
    routes.about = [](ui::NavigationStack& stack) { stack.push(std::make_shared<AboutScreen>()); };
    routes.licenses = [](ui::NavigationStack& stack) { stack.push(std::make_shared<LicensesScreen>()); };
    return routes;
}

void RootScreen::addScript() {
    tabs_.set_visible_child("scripts");
    scriptList_->presentNewScript();
}

void RootScreen::presentPlaceholder(const Glib::ustring& title, const Glib::ustring& text) {
    presentAlert(title, text, localized(Localizable::appOKButtonTitle()));
}

// Called with each list the watcher publishes, and once by create when a list is already there.
// Quick actions and launchers are brought up to date at once; only the search index waits for the
// first frame.
void RootScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList& list) {
    shortcuts_.updateShortcutItems(list);
    // A script's launcher follows its renames and goes with it.
    ScriptLaunchers().update(list);
    if (holdsSearchIndex_) {
        // A newer list replaces the held one: of three lists that come before the first frame,
        // only the third is indexed.
        heldSearchIndexList_ = list;
        return;
    }
    spotlightIndexer_->reindex(list);
}

void RootScreen::windowDidDrawFirstFrame() {
    // The gallery's tab is hidden in the first frame: its index loads after it.
    gallery_->startLoading();
    // Reads and clears the flag in one step, so only the first call goes on and a repeated one
    // stops here. From now on new lists are indexed as they come, and posted notices are shown
    // without waiting.
    if (!std::exchange(holdsSearchIndex_, false)) return;
    // The release notes come over the main window once it shows, and what the user must
    // be told of the settings over them.
    showWhatsNewIfNeeded();
    // Called directly because notices posted earlier were ignored by the observer while the flag
    // was set.
    showKeptAsideNotices();
    if (auto list = std::move(heldSearchIndexList_)) {
        // Moving out of an optional leaves it holding a moved-from value, not empty, so it is
        // emptied explicitly.
        heldSearchIndexList_.reset();
        spotlightIndexer_->reindex(*list);
    }
}

// Opens the imported script in the list by its document identifier, once whatever is presented has
// been dismissed. With a null file the dismissal still happens, but nothing is opened.
void RootScreen::importScriptCoordinatorDidImport(ImportScriptCoordinator&, const FileRepresentationPtr& file) {
    std::weak_ptr<RootScreen> weak = weak_from_this();
    dismissPresentedOnScriptList([weak, file] {
        auto self = weak.lock();
        if (!self || !file) return;
        ExternalAction open{ExternalAction::Kind::openScriptWithDocumentIdentifier, file->documentIdentifier()};
        self->performExternalAction(open);
    });
}

void RootScreen::importScriptCoordinatorDidFail(ImportScriptCoordinator&, std::exception_ptr error) {
    // An exception_ptr can be examined only by throwing it again, and rethrowing a null one is
    // undefined, hence the test.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        std::cerr << "velmora: the import failed: " << failure.what() << '\n';
    }
    // A name that would read as another (an export named "Evil\u202Egpj") gives no script.
    if (refusesScriptName(error)) {
        // Only a refused name brings up an alert here, with the same wording as the check on
        // renaming; other failures go to the log alone.
        const auto alert = RenameScriptValidation::directionControlAlert();
        presentAlert(alert.title, alert.message, localized(Localizable::appOKButtonTitle()));
    }
}

}  // namespace velmora
