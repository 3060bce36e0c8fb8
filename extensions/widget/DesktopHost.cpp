// velmora-widget-host: the desktop host, which `velmora-widget` without arguments
// becomes. Each configured widget shows in a small undecorated window, reloaded at its
// timeline's date. Every request runs in a child process of its own
// (`velmora-widget timeline`, see DesktopWidgetReloader), so a script that never ends
// cannot reach the next request; a click opens the tapped link through the desktop's
// handler for its scheme.

#include "DesktopWidgetReloader.h"
#include "platform/SiblingProgram.h"

#include "VelmoraKit/widgets/WidgetCenter.h"
#include "platform/ProgramOptions.h"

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
        : reloader_(std::move(executable), configuration, std::move(folder), [this] { show(); }) {
        auto size = widgetSize(configuration.family);
        set_decorated(false);
        set_resizable(false);
        set_default_size(static_cast<int>(size.width), static_cast<int>(size.height));
        set_title(configuration.scriptFileName.value_or("Widget"));
        picture_.set_can_shrink(true);
        picture_.set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
        set_child(picture_);
        auto click = Gtk::GestureClick::create();
        click->signal_released().connect([this](int, double x, double y) { open(x, y); });
        add_controller(click);
    }

    void reload() { reloader_.reload(); }

private:
    // Shows the entry the last request drew, with its tap targets.
    void show() {
        if (Glib::file_test(reloader_.png(), Glib::FileTest::EXISTS)) picture_.set_filename(reloader_.png());
        targets_.clear();
        widgetURL_.reset();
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

    DesktopWidgetReloader reloader_;
    Gtk::Picture picture_;
    std::vector<TapTarget> targets_;
    std::optional<std::string> widgetURL_;
};

int runDesktopHost(const std::string& timelineProgram) {
    auto app = Gtk::Application::create("app.velmora.Velmora.WidgetHost", Gio::Application::Flags::NON_UNIQUE);
    std::vector<std::unique_ptr<HostedWidget>> widgets;
    GRef<GFileMonitor> monitor;
    app->signal_activate().connect([&] {
        std::string cache = Glib::build_filename(Glib::get_user_cache_dir(), "velmora", "widgets");
        int index = 0;
        for (const auto& configuration : WidgetCenter::currentConfigurations()) {
            std::string folder = Glib::build_filename(cache, std::to_string(index++));
            g_mkdir_with_parents(folder.c_str(), 0700);
            auto widget = std::make_unique<HostedWidget>(timelineProgram, configuration, folder);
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
        monitor = watchReloadRequests([&] {
            for (auto& w : widgets) w->reload();
        });
    });
    return app->run();
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: velmora-widget\n"
        "\n"
        "velmora-widget-host shows the configured widgets in small desktop windows;\n"
        "`velmora-widget` without arguments starts it.\n";
    if (argc == 2)
        if (auto status = platform::answerProgramOption(argv[1], "velmora-widget-host", usage)) return *status;
    if (argc > 1) {
        std::cerr << "usage: velmora-widget\n";
        return 2;
    }
    return runDesktopHost(platform::siblingProgram("velmora-widget"));
}
