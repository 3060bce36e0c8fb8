// The desktop host: each configured widget in a small undecorated window, reloaded at
// its timeline's date. Every request runs in a child process of its own
// (`velmora-widget timeline`), so a script that never ends cannot reach the next
// request; a click opens the tapped link through the desktop's handler for its scheme.

#include "VelmoraKit/widgets/WidgetCenter.h"
#include "platform/GRef.h"

#include <gtkmm.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;

namespace {

struct TapTarget {
    double x, y, width, height;
    std::string url;
};

class HostedWidget : public Gtk::Window {
public:
    HostedWidget(std::string executable, WidgetConfiguration configuration, std::string folder)
        : executable_(std::move(executable)), configuration_(std::move(configuration)), folder_(std::move(folder)) {
        auto size = widgetSize(configuration_.family);
        set_decorated(false);
        set_resizable(false);
        set_default_size(static_cast<int>(size.width), static_cast<int>(size.height));
        set_title(configuration_.scriptFileName.value_or("Widget"));
        picture_.set_can_shrink(true);
        picture_.set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
        set_child(picture_);
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this](int, double x, double y) { open(x, y); });
        add_controller(click);
    }

    void reload() {
        // One request at a time per widget; a request that arrives meanwhile runs
        // after it, so a reload asked for during a run is never lost.
        if (running_) {
            reloadPending_ = true;
            return;
        }
        reloadPending_ = false;
        reloadTimer_.disconnect();
        std::vector<std::string> argv = {executable_, "timeline", "--family", widgetFamilyName(configuration_.family),
                                         "--png", png(), "--links", linksFile()};
        if (configuration_.scriptFileName) argv.insert(argv.end(), {"--script", *configuration_.scriptFileName});
        if (configuration_.parameter) argv.insert(argv.end(), {"--parameter", *configuration_.parameter});
        std::vector<const char*> raw;
        for (const auto& a : argv) raw.push_back(a.c_str());
        raw.push_back(nullptr);
        GErrorHolder error;
        GSubprocess* process = g_subprocess_newv(raw.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out());
        if (!process) {
            std::cerr << "velmora-widget: " << error.message() << "\n";
            return;
        }
        running_ = adoptGRef(process);
        // A child that outlives the run's own time-out is stopped.
        watchdog_ = Glib::signal_timeout().connect_seconds(
            [process] {
                g_subprocess_force_exit(process);
                return false;
            },
            45);
        g_subprocess_communicate_utf8_async(process, nullptr, nullptr, &HostedWidget::communicated, this);
    }

    static void communicated(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<HostedWidget*>(data);
        gchar* out = nullptr;
        GErrorHolder error;
        if (!g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, error.out()))
            std::cerr << "velmora-widget: " << error.message() << "\n";
        std::string text = out ? out : "";
        g_free(out);
        self->watchdog_.disconnect();
        self->running_.reset();
        self->show(text);
        if (self->reloadPending_) self->reload();
    }

private:
    std::string png() const { return folder_ + "/entry.png"; }
    std::string linksFile() const { return folder_ + "/links.json"; }

    void show(const std::string& timelineText) {
        auto timeline = nlohmann::json::parse(timelineText, nullptr, false);
        if (Glib::file_test(png(), Glib::FileTest::EXISTS)) picture_.set_filename(png());
        targets_.clear();
        widgetURL_.reset();
        std::ifstream linksIn(linksFile());
        auto links = nlohmann::json::parse(linksIn, nullptr, false);
        if (links.is_object()) {
            for (const auto& l : links.value("links", nlohmann::json::array()))
                targets_.push_back({l.value("x", 0.0), l.value("y", 0.0), l.value("width", 0.0), l.value("height", 0.0),
                                    l.value("url", std::string())});
            if (links.contains("widgetURL") && links["widgetURL"].is_string()) widgetURL_ = links["widgetURL"];
        }
        // Reload at the date of the last entry when the timeline asks to reload at its end.
        if (!timeline.is_object() || timeline.value("policy", "") != "atEnd" || timeline["entries"].empty()) return;
        double at = timeline["entries"].back().value("date", 0.0);
        double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        unsigned seconds = static_cast<unsigned>(std::clamp(std::ceil(at - now), 1.0, 86400.0));
        reloadTimer_ = Glib::signal_timeout().connect_seconds(
            [this] {
                reload();
                return false;
            },
            seconds);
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

    std::string executable_;
    WidgetConfiguration configuration_;
    std::string folder_;
    Gtk::Picture picture_;
    GRef<GSubprocess> running_;  // the child of the request in progress
    bool reloadPending_ = false;
    sigc::connection watchdog_, reloadTimer_;
    std::vector<TapTarget> targets_;
    std::optional<std::string> widgetURL_;
};

}  // namespace

int runDesktopHost(const char* executable) {
    auto app = Gtk::Application::create("app.velmora.Velmora.WidgetHost", Gio::Application::Flags::NON_UNIQUE);
    std::vector<std::unique_ptr<HostedWidget>> widgets;
    Glib::RefPtr<Gio::FileMonitor> monitor;
    std::string self = Glib::file_test(executable, Glib::FileTest::IS_EXECUTABLE) && Glib::path_is_absolute(executable)
                           ? executable
                           : Glib::find_program_in_path(executable);
    if (self.empty()) self = Glib::canonicalize_filename(executable, Glib::get_current_dir());
    app->signal_activate().connect([&] {
        std::string cache = Glib::build_filename(Glib::get_user_cache_dir(), "velmora", "widgets");
        int index = 0;
        for (const auto& configuration : WidgetCenter::currentConfigurations()) {
            std::string folder = Glib::build_filename(cache, std::to_string(index++));
            g_mkdir_with_parents(folder.c_str(), 0700);
            auto widget = std::make_unique<HostedWidget>(self, configuration, folder);
            app->add_window(*widget);
            widget->present();
            widget->reload();
            widgets.push_back(std::move(widget));
        }
        if (widgets.empty()) {
            std::cerr << "velmora-widget: no widget is configured in " << WidgetCenter::configurationsFile() << "\n";
            app->quit();
            return;
        }
        // The refresh intent and reloads after script runs arrive as a rewritten file.
        monitor = Gio::File::create_for_path(WidgetCenter::reloadRequestsFile())->monitor_file();
        monitor->signal_changed().connect([&](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&,
                                              Gio::FileMonitor::Event event) {
            if (event != Gio::FileMonitor::Event::CHANGES_DONE_HINT && event != Gio::FileMonitor::Event::CREATED &&
                event != Gio::FileMonitor::Event::RENAMED && event != Gio::FileMonitor::Event::MOVED_IN)
                return;
            for (auto& w : widgets) w->reload();
        });
    });
    return app->run();
}
