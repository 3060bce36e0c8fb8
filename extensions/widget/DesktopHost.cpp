// velmora-widget-host: the desktop host, which `velmora-widget` without arguments
// becomes. Each configured widget shows in a small undecorated window, reloaded at its
// timeline's date. Every request runs in a child process of its own
// (`velmora-widget timeline`, see DesktopWidgetReloader), so a script that never ends
// cannot reach the next request; a click opens the tapped link through the desktop's
// handler for its scheme.
//
// The user sets the widgets up here, as in a home screen's widget gallery: "Add Widget…"
// (in each widget's menu, or in the host's window while there is no widget) picks a size
// and a script; "Remove Widget" in a widget's menu takes it away. Each change is written
// to "Widgets.json" at once (DesktopWidgetGallery).

#include "DesktopWidgetGallery.h"
#include "DesktopWidgetReloader.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/PopoverNames.h"
#include "desktop/windows/ScrollBars.h"
#include "desktop/windows/WindowAppearance.h"
#include "desktop/windows/WindowSnapshot.h"
#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"
#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "platform/KeptAsideNotices.h"
#include "platform/ProgramOptions.h"
#include "platform/SiblingProgram.h"

#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;

namespace {

struct TapTarget {
    double x, y, width, height;
    std::string url;
};

void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

Gtk::Label* heading(const Glib::ustring& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("heading");
    label->set_xalign(0);
    return label;
}

// The options button shows while the pointer is over the widget or the button has the
// focus, so the widget itself stays as its script drew it.
void installStyle() {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(".widget-options { opacity: 0; margin: 6px; }"
                        "window.hosted-widget:hover .widget-options, .widget-options:focus-within { opacity: 1; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A small modal window over `parent` that says what could not be done and why, closed
// by its OK button or Escape. It keeps itself until it closes.
void presentAlert(Gtk::Window& parent, const Glib::ustring& title, const Glib::ustring& message) {
    auto* alert = new Gtk::Window();
    alert->set_title(title);
    alert->set_modal(true);
    alert->set_transient_for(parent);
    alert->set_resizable(false);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin(18);
    box->append(*heading(title));
    auto* text = Gtk::make_managed<Gtk::Label>(message);
    text->set_wrap(true);
    text->set_max_width_chars(48);
    text->set_xalign(0);
    box->append(*text);
    auto* ok = Gtk::make_managed<Gtk::Button>(localized(Localizable::appOKButtonTitle()));
    ok->set_halign(Gtk::Align::END);
    ok->add_css_class("suggested-action");
    ok->signal_clicked().connect([alert] { alert->close(); });
    box->append(*ok);
    alert->set_child(*box);
    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                             Gtk::CallbackAction::create([alert](Gtk::Widget&, const Glib::VariantBase&) {
                                                 alert->close();
                                                 return true;
                                             })));
    alert->add_controller(keys);
    alert->signal_close_request().connect(
        [alert] {
            Glib::signal_idle().connect_once([alert] { delete alert; });
            return false;
        },
        false);
    if (auto app = parent.get_application()) app->add_window(*alert);
    alert->present();
    ok->grab_focus();
}

class HostedWidget : public Gtk::Window {
public:
    HostedWidget(std::string executable, WidgetConfiguration configuration, std::string folder,
                 std::function<void()> addWidget, std::function<void(HostedWidget&)> removeWidget)
        : configuration_(configuration),
          reloader_(std::move(executable), configuration, std::move(folder), [this] { show(); }) {
        auto size = widgetSize(configuration.family);
        set_decorated(false);
        set_resizable(false);
        add_css_class("hosted-widget");
        set_default_size(static_cast<int>(size.width), static_cast<int>(size.height));
        // A window title is text: a script name that is no UTF-8 shows as GLib shows it.
        set_title(configuration.scriptFileName ? shownNameWithVisibleControls(*configuration.scriptFileName) : "Widget");
        picture_.set_can_shrink(true);
        picture_.set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
        setAccessibleLabel(picture_, get_title());
        showPlaceholder();
        overlay_.set_child(picture_);
        // The widget, with its picture and its options: read as the widget it is.
        setAccessibleLabel(overlay_, get_title());

        auto actions = Gio::SimpleActionGroup::create();
        actions->add_action("add", [addWidget] { addWidget(); });
        // The window goes with the widget: not while its own menu is still handling the click.
        actions->add_action("remove", [this, removeWidget] {
            Glib::signal_idle().connect_once([this, removeWidget] { removeWidget(*this); });
        });
        insert_action_group("widget", actions);
        auto menu = Gio::Menu::create();
        menu->append(localized(Localizable::widgetGalleryAddWidgetTitle()), "widget.add");
        menu->append(localized(Localizable::widgetGalleryRemoveWidgetTitle()), "widget.remove");
        options_.set_menu_model(menu);
        options_.set_icon_name("view-more-symbolic");
        // The round dark face is the inner button's: on the menu button itself the theme
        // drew a dark square behind it, and the menu, a child of the button, took the
        // face's light text colour and drew its items faint on a light popover.
        if (auto* face = options_.get_first_child()) {
            face->add_css_class("osd");
            face->add_css_class("circular");
        }
        options_.add_css_class("widget-options");
        options_.set_halign(Gtk::Align::END);
        options_.set_valign(Gtk::Align::START);
        setAccessibleLabel(options_, localized(Localizable::widgetGalleryWidgetOptionsTitle()));
        windows::namePopover(options_.get_popover()->gobj(), localized(Localizable::widgetGalleryWidgetOptionsTitle()));
        overlay_.add_overlay(options_);
        set_child(overlay_);

        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this](int, double x, double y) { open(x, y); });
        picture_.add_controller(click);
        // A right click opens the same menu, as on a home screen's long press.
        auto menuClick = Gtk::GestureClick::create();
        menuClick->set_button(GDK_BUTTON_SECONDARY);
        menuClick->signal_pressed().connect([this](int, double, double) { options_.popup(); });
        add_controller(menuClick);
    }

    void reload() { reloader_.reload(); }
    const WidgetConfiguration& configuration() const { return configuration_; }
    // The widget's menu while it is open.
    GtkNative* openMenu() {
        auto* menu = options_.get_popover();
        return menu && menu->get_visible() ? GTK_NATIVE(menu->gobj()) : nullptr;
    }

private:
    // Until the first timeline arrives (a script may take up to its time-out), the
    // widget shows the stand-in a home screen shows: grey bars and a play mark.
    void showPlaceholder() {
        WidgetRenderOptions options;
        options.family = configuration_.family;
        options.scale = 2;  // as the entries are drawn
        setPicture(WidgetRenderer::render(WidgetView::placeholder(), options));
        gtk_accessible_update_property(GTK_ACCESSIBLE(picture_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       localized(Localizable::widgetGalleryWaitingDescription()).c_str(), -1);
    }

    void setPicture(const WidgetRendering& rendering) {
        auto png = rendering.pngData();
        picture_.set_paintable(Gdk::Texture::create_from_bytes(Glib::Bytes::create(png.data(), png.size())));
    }

    // Shows the entry the last request drew, with its tap targets, or as it was drawn
    // again here for its running dates.
    void show() {
        gtk_accessible_reset_property(GTK_ACCESSIBLE(picture_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
        targets_.clear();
        widgetURL_.reset();
        if (const auto& redrawn = reloader_.redrawn()) {
            setPicture(*redrawn);
            for (const auto& l : redrawn->links()) targets_.push_back({l.x, l.y, l.width, l.height, l.url});
            widgetURL_ = redrawn->widgetURL();
            return;
        }
        if (Glib::file_test(reloader_.png(), Glib::FileTest::EXISTS)) picture_.set_filename(reloader_.png());
        std::ifstream linksIn(reloader_.linksFile());
        auto links = nlohmann::json::parse(linksIn, nullptr, false);
        if (links.is_object()) {
            for (const auto& l : links.value("links", nlohmann::json::array()))
                targets_.push_back({l.value("x", 0.0), l.value("y", 0.0), l.value("width", 0.0), l.value("height", 0.0),
                                    l.value("url", std::string())});
            if (links.contains("widgetURL") && links["widgetURL"].is_string()) widgetURL_ = links["widgetURL"];
        }
    }

    void open(double x, double y) {
        std::optional<std::string> url;
        for (auto it = targets_.rbegin(); it != targets_.rend() && !url; ++it)
            if (x >= it->x && y >= it->y && x < it->x + it->width && y < it->y + it->height) url = it->url;
        if (!url) url = widgetURL_;
        if (!url) return;
        try {
            Gio::AppInfo::launch_default_for_uri(*url);
        } catch (const Glib::Error& error) {
            std::cerr << "velmora-widget: cannot open " << *url << ": " << error.what() << "\n";
        }
    }

    WidgetConfiguration configuration_;
    DesktopWidgetReloader reloader_;
    Gtk::Overlay overlay_;
    Gtk::Picture picture_;
    Gtk::MenuButton options_;
    std::vector<TapTarget> targets_;
    std::optional<std::string> widgetURL_;
};

// The gallery: a widget's size, its script (the choices the widget configuration offers,
// with their icons) and its parameter.
class WidgetGalleryWindow : public Gtk::Window {
public:
    explicit WidgetGalleryWindow(std::function<void(WidgetConfiguration)> added) : added_(std::move(added)) {
        set_title(localized(Localizable::widgetGallerySheetTitle()));
        set_modal(true);
        set_default_size(380, 520);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
        box->set_margin(16);

        box->append(*heading(localized(Localizable::widgetGallerySizeTitle())));
        auto* sizes = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        sizes->add_css_class("linked");
        for (const auto& size : DesktopWidgetGallery::sizes()) {
            auto* button = Gtk::make_managed<Gtk::ToggleButton>(size.title);
            if (!sizeButtons_.empty()) button->set_group(*sizeButtons_.front().second);
            sizeButtons_.emplace_back(size.family, button);
            sizes->append(*button);
        }
        sizeButtons_.front().second->set_active(true);
        box->append(*sizes);

        box->append(*heading(localized(Localizable::widgetGalleryScriptTitle())));
        auto* scripts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        intents::RunScriptWidgetConfigurationIntentHandler().provideScriptFileOptionsCollection(
            intents::RunScriptWidgetConfigurationIntent{}, [&](auto options, auto error) {
                if (error) std::cerr << "velmora-widget: cannot list the scripts: " << *error << "\n";
                for (const auto& option : options.value_or(std::vector<intents::ScriptFileOption>{}))
                    if (option.scriptFile.fileName) scripts->append(scriptButton(option));
            });
        if (scriptButtons_.empty()) {
            auto* none = Gtk::make_managed<Gtk::Label>(localized(Localizable::widgetGalleryNoScriptsMessage()));
            none->set_wrap(true);
            none->set_xalign(0);
            none->add_css_class("dim-label");
            scripts->append(*none);
        }
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_vexpand(true);
        scroller->set_child(*scripts);
        windows::nameScrollBars(scroller->gobj());
        box->append(*scroller);

        parameter_.property_placeholder_text() = localized(Localizable::widgetGalleryParameterTitle());
        setAccessibleLabel(parameter_, localized(Localizable::widgetGalleryParameterTitle()));
        box->append(parameter_);

        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        buttons->set_halign(Gtk::Align::END);
        auto* cancel = Gtk::make_managed<Gtk::Button>(localized(Localizable::appCancelButtonTitle()));
        cancel->signal_clicked().connect([this] { close(); });
        add_.set_label(localized(Localizable::widgetGalleryAddButtonTitle()));
        add_.add_css_class("suggested-action");
        add_.signal_clicked().connect([this] { choose(); });
        buttons->append(*cancel);
        buttons->append(add_);
        box->append(*buttons);
        set_child(*box);

        auto keys = Gtk::ShortcutController::create();
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                                 Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                     close();
                                                     return true;
                                                 })));
        add_controller(keys);
        updateAddButton();
    }

private:
    Gtk::ToggleButton& scriptButton(const intents::ScriptFileOption& option) {
        const std::string name = *option.scriptFile.fileName;
        auto* button = Gtk::make_managed<Gtk::ToggleButton>();
        button->add_css_class("flat");
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        if (option.image)
            if (auto png = option.image->pngData()) {
                auto bytes = Glib::Bytes::create(png->data(), png->size());
                try {
                    auto* icon = Gtk::make_managed<Gtk::Image>(Gdk::Texture::create_from_bytes(bytes));
                    icon->set_pixel_size(30);
                    // The button is named by its script; the icon beside the name adds
                    // nothing a screen reader could say.
                    gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
                    line->append(*icon);
                } catch (const Glib::Error&) {
                    // A script without its icon is still a script to pick.
                }
            }
        auto* label = Gtk::make_managed<Gtk::Label>(option.scriptFile.display);
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        line->append(*label);
        button->set_child(*line);
        setAccessibleLabel(*button, option.scriptFile.display);
        if (!scriptButtons_.empty()) button->set_group(*scriptButtons_.front().second);
        button->property_active().signal_changed().connect([this] { updateAddButton(); });
        scriptButtons_.emplace_back(name, button);
        return *button;
    }

    std::optional<std::string> chosenScript() const {
        for (const auto& [name, button] : scriptButtons_)
            if (button->get_active()) return name;
        return std::nullopt;
    }

    void updateAddButton() { add_.set_sensitive(DesktopWidgetGallery::canAdd(chosenScript())); }

    void choose() {
        auto script = chosenScript();
        if (!DesktopWidgetGallery::canAdd(script)) return;
        WidgetFamily family = WidgetFamily::systemSmall;
        for (const auto& [size, button] : sizeButtons_)
            if (button->get_active()) family = size;
        auto configuration = DesktopWidgetGallery::configuration(family, *script, parameter_.get_text());
        close();
        added_(configuration);
    }

    std::function<void(WidgetConfiguration)> added_;
    std::vector<std::pair<WidgetFamily, Gtk::ToggleButton*>> sizeButtons_;
    std::vector<std::pair<std::string, Gtk::ToggleButton*>> scriptButtons_;
    Gtk::Entry parameter_;
    Gtk::Button add_;
};

class WidgetHost {
public:
    explicit WidgetHost(std::string timelineProgram)
        : app_(Gtk::Application::create("app.velmora.Velmora.WidgetHost", Gio::Application::Flags::NON_UNIQUE)),
          timelineProgram_(std::move(timelineProgram)),
          cache_(Glib::build_filename(Glib::get_user_cache_dir(), "velmora", "widgets")) {
        app_->signal_activate().connect([this] { activate(); });
        // For tests and bug reports: a PNG of what shows on top (a widget's open menu,
        // the gallery, else the newest window), asked for over D-Bus (org.gtk.Actions);
        // nothing a user sees offers it.
        auto snapshot = Gio::SimpleAction::create("snapshot", Glib::VariantType("s"));
        snapshot->signal_activate().connect([this](const Glib::VariantBase& value) {
            snapshotOnceDrawn(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
        });
        app_->add_action(snapshot);
    }

    int run() { return app_->run(); }

private:
    void activate() {
        installStyle();
        // The host's windows look as the app's do: its font, and the theme chosen in
        // the app (or the desktop's), followed as it changes.
        windows::followAppearanceSettings();
        windows::nameEveryScrollBar();
        windows::nameEveryPopover();
        auto [configurations, problem] = WidgetCenter::readConfigurations();
        if (problem) std::cerr << "velmora-widget-host: " << *problem << "\n";
        if (configurations.size() > WidgetCenter::maximumShownWidgets) {
            std::cerr << "velmora-widget-host: " << WidgetCenter::configurationsFile().string() << " lists "
                      << configurations.size() << " widgets; only the first " << WidgetCenter::maximumShownWidgets
                      << " are shown\n";
            configurations.resize(WidgetCenter::maximumShownWidgets);
        }
        for (const auto& configuration : configurations) showWidget(configuration);
        if (widgets_.empty()) showEmptyWindow();
        // A list that does not read shows what of it does, and says so; one another host
        // kept aside meanwhile is told of as it would have been there.
        if (problem) {
            if (auto* shown = anyWindow())
                presentAlert(*shown, localized(Localizable::widgetsStoreUnreadableAlertTitle()),
                             localizedFormat(Localizable::widgetsUnreadableMessageFormat(), {*problem}));
        } else {
            showKeptAsideNotice();
        }
        // The refresh intent and reloads after script runs arrive as a rewritten file.
        monitor_ = watchReloadRequests([this] {
            for (auto& w : widgets_) w->reload();
        });
    }

    void showWidget(const WidgetConfiguration& configuration) {
        std::string folder = Glib::build_filename(cache_, std::to_string(nextFolder_++));
        g_mkdir_with_parents(folder.c_str(), 0700);
        auto widget = std::make_unique<HostedWidget>(
            timelineProgram_, configuration, folder, [this] { presentGallery(); },
            [this](HostedWidget& shown) { removeWidget(shown); });
        app_->add_window(*widget);
        widget->present();
        widget->reload();
        widgets_.push_back(std::move(widget));
    }

    // A window of the host while it shows no widget, so there is a place to add one;
    // closing it ends the host.
    void showEmptyWindow() {
        if (emptyWindow_) return;
        emptyWindow_ = std::make_unique<Gtk::Window>();
        emptyWindow_->set_title(localized(Localizable::widgetGalleryHostTitle()));
        emptyWindow_->set_default_size(360, 180);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
        box->set_margin(24);
        box->set_valign(Gtk::Align::CENTER);
        auto* message = Gtk::make_managed<Gtk::Label>(localized(Localizable::widgetGalleryEmptyMessage()));
        message->set_wrap(true);
        message->set_max_width_chars(40);
        box->append(*message);
        auto* add = Gtk::make_managed<Gtk::Button>(localized(Localizable::widgetGalleryAddWidgetTitle()));
        add->set_halign(Gtk::Align::CENTER);
        add->add_css_class("suggested-action");
        add->signal_clicked().connect([this] { presentGallery(); });
        box->append(*add);
        emptyWindow_->set_child(*box);
        app_->add_window(*emptyWindow_);
        emptyWindow_->present();
    }

    void presentGallery() {
        if (gallery_ && gallery_->get_visible()) {
            gallery_->present();
            return;
        }
        gallery_ = std::make_unique<WidgetGalleryWindow>([this](WidgetConfiguration configuration) {
            try {
                DesktopWidgetGallery::add(configuration);
            } catch (const WidgetCenterError& error) {
                // No window for a widget that would not come back at the next start.
                std::cerr << "velmora-widget-host: " << error.what() << "\n";
                if (auto* shown = anyWindow())
                    presentAlert(*shown, localized(Localizable::widgetGalleryFailedAddingWidgetAlertTitle()),
                                 localizedFormat(Localizable::widgetGalleryFailedAddingWidgetAlertMessageFormat(), {error.what()}));
                return;
            }
            showWidget(configuration);
            showKeptAsideNotice();
            // The new widget's window keeps the host running when the empty one goes.
            Glib::signal_idle().connect_once([this] { emptyWindow_.reset(); });
        });
        if (emptyWindow_) gallery_->set_transient_for(*emptyWindow_);
        else if (!widgets_.empty()) gallery_->set_transient_for(*widgets_.back());
        app_->add_window(*gallery_);
        gallery_->present();
    }

    void removeWidget(HostedWidget& shown) {
        auto found = std::find_if(widgets_.begin(), widgets_.end(), [&](const auto& w) { return w.get() == &shown; });
        if (found == widgets_.end()) return;
        try {
            DesktopWidgetGallery::remove(shown.configuration(), static_cast<std::size_t>(found - widgets_.begin()));
        } catch (const WidgetCenterError& error) {
            // The widget would come back at the next start: it stays, and the user is told why.
            std::cerr << "velmora-widget-host: " << error.what() << "\n";
            presentAlert(shown, localized(Localizable::widgetGalleryFailedRemovingWidgetAlertTitle()),
                         localizedFormat(Localizable::widgetGalleryFailedRemovingWidgetAlertMessageFormat(), {error.what()}));
            return;
        }
        // The empty window comes first: the host ends when its last window goes.
        if (widgets_.size() == 1) showEmptyWindow();
        if (gallery_ && gallery_->get_transient_for() == &shown) gallery_->unset_transient_for();
        widgets_.erase(found);
        showKeptAsideNotice();
    }

    // The list of widgets kept aside by a change (this host's or another's), once.
    void showKeptAsideNotice() {
        auto* shown = anyWindow();
        if (!shown) return;
        auto notice = platform::KeptAsideNotices::forStore(WidgetCenter::configurationsFile())
                          .take(WidgetCenter::keptAsideNoticeStore);
        if (!notice) return;
        presentAlert(*shown, localized(Localizable::widgetsStoreUnreadableAlertTitle()),
                     localizedFormat(Localizable::storeKeptAsideMessageFormat(), {notice->problem, notice->keptAs.string()}));
    }

    GtkNative* topNative() {
        for (auto& widget : widgets_)
            if (auto* menu = widget->openMenu()) return menu;
        if (gallery_ && gallery_->get_visible()) return GTK_NATIVE(gallery_->gobj());
        auto* window = anyWindow();
        return window ? GTK_NATIVE(window->gobj()) : nullptr;
    }

    // A window just shown has nothing drawn yet: asked again every 50 ms, for 10 s at most.
    void snapshotOnceDrawn(const std::string& path) {
        auto attempts = std::make_shared<int>(0);
        auto save = [this, path, attempts] {
            GtkNative* shown = topNative();
            return shown && !windows::saveNativeSnapshot(shown, path) && ++*attempts < 200;
        };
        if (save()) Glib::signal_timeout().connect(save, 50);
    }

    // A window of the host to put an alert on.
    Gtk::Window* anyWindow() {
        if (!widgets_.empty()) return widgets_.back().get();
        return emptyWindow_.get();
    }

    Glib::RefPtr<Gtk::Application> app_;
    std::string timelineProgram_;
    std::string cache_;
    int nextFolder_ = 0;
    std::vector<std::unique_ptr<HostedWidget>> widgets_;
    std::unique_ptr<Gtk::Window> emptyWindow_;
    std::unique_ptr<WidgetGalleryWindow> gallery_;
    GRef<GFileMonitor> monitor_;
};

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: velmora-widget\n"
        "\n"
        "velmora-widget-host shows the configured widgets in small desktop windows;\n"
        "`velmora-widget` without arguments starts it. \"Add Widget…\" (in a widget's menu,\n"
        "or in the host's window when there is none) and \"Remove Widget\" change\n"
        "Library/Widgets.json in the app group.\n";
    if (argc == 2)
        if (auto status = platform::answerProgramOption(argv[1], "velmora-widget-host", usage)) return *status;
    if (argc > 1) {
        std::cerr << "usage: velmora-widget\n";
        return 2;
    }
    return WidgetHost(platform::siblingProgram("velmora-widget")).run();
}
