// velmora-pickers-host SCRIPT OUTPUT: a window titled "Script Runner" that runs the
// script file with the app's run context over it and appends what the run reports to
// OUTPUT ("log:TEXT", then "end:nil" or "end:ERROR"). A SCRIPT ending in ".json" is
// presented in the JSON previewer instead ("dismissed" when it goes). The action
// "snapshot" (org.gtk.Actions, a PNG path) saves the window shown on top.

#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/runtime/Executor.h"
#include "platform/MainQueue.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace velmora;

namespace {

// Recurses once per nested value, so the result mirrors the parsed tree: {"a":[1,null]} becomes a
// Dictionary whose "a" holds an Array of the integer 1 and a Null.
JSONPreviewEntity entityOf(const nlohmann::json& json) {
    using E = JSONPreviewEntity;
    switch (json.type()) {
    case nlohmann::json::value_t::array: {
        E::Array array;
        for (const auto& element : json) array.push_back(entityOf(element));
        return E{array};
    }
    case nlohmann::json::value_t::object: {
        E::Dictionary dictionary;
        for (const auto& [key, value] : json.items()) dictionary.emplace(key, entityOf(value));
        return E{dictionary};
    }
    case nlohmann::json::value_t::string: return E{json.get<std::string>()};
    case nlohmann::json::value_t::boolean: return E{json.get<bool>()};
    case nlohmann::json::value_t::number_integer:
    // The parser stores 5 as unsigned and -5 as signed; both end up in the one int64_t
    // alternative.
    case nlohmann::json::value_t::number_unsigned: return E{json.get<int64_t>()};
    case nlohmann::json::value_t::number_float: return E{json.get<double>()};
    // Parsed text gets here only for null, as the cases above take the other kinds JSON text can
    // yield.
    default: return E{E::Null{}};
    }
}

class Host : public AppExecutorHooksDelegate, public ExecutorDelegate {
public:
    explicit Host(std::string output) : output_(std::move(output)) {}
    // Not owned; stays null until the activate handler in main() sets it.
    Gtk::Window* window = nullptr;
    Gtk::Window* presentationWindow() override { return window; }
    void write(const std::string& line) {
        // The temporary stream appends and closes within this statement, so a process watching the
        // output file sees each line as soon as it is reported.
        std::ofstream(output_, std::ios::app) << line << std::endl;
    }
    void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
        write((level == LogLevel::info ? "log:" : level == LogLevel::warning ? "warn:" : "error:") + m);
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& error) override { write("end:" + error.value_or("nil")); }

private:
    std::string output_;
};

// The window on top: the last shown window other than the main one, else the main one.
Gtk::Window& topShown(Gtk::Window& main) {
    // Starting from the main window means there is a result even with no other window shown; each
    // later match replaces the earlier one.
    Gtk::Window* top = &main;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window != &main && window->get_visible() && window->get_mapped()) top = window;
    return *top;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: velmora-pickers-host SCRIPT OUTPUT" << std::endl;
        return 2;
    }
    // Made absolute so that parent_path() below is a full directory even for a bare name: demo.js
    // started in /tmp gives /tmp, with the stem demo.
    const std::filesystem::path script = std::filesystem::absolute(argv[1]);
    auto host = std::make_shared<Host>(argv[2]);
    auto hooks = std::make_shared<AppExecutorHooks>();
    Executor executor;
    auto app = Gtk::Application::create("app.velmora.PickersHost");
    Gtk::Window main;
    app->signal_startup().connect([&] {
        platform::MainQueue::markMainThread();
        ui::installStyle();
        // The "s" parameter type is what lets the handler cast the value to a string variant.
        auto snapshot = Gio::SimpleAction::create("snapshot", Glib::VariantType("s"));
        snapshot->signal_activate().connect([&](const Glib::VariantBase& value) {
            auto path = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
            // Passes a lookup instead of a window, so the helper can ask which one is on top when
            // it needs it.
            ui::saveSnapshotOnceDrawn([&main]() -> Gtk::Window* { return &topShown(main); }, path);
        });
        app->add_action(snapshot);
    });
    app->signal_activate().connect([&] {
        main.set_title("Script Runner");
        main.set_default_size(640, 520);
        main.set_child(*Gtk::make_managed<Gtk::Label>("Running " + script.filename().string()));
        app->add_window(main);
        main.present();
        // The window and both delegates are set before anything runs, because presenting needs a
        // parent window and the first log line needs a receiver.
        host->window = &main;
        hooks->delegate = host;
        executor.setDelegate(host.get());
        std::ifstream in(script);
        std::stringstream source;
        source << in.rdbuf();
        // The match is exact, so a name ending in ".JSON" is run as a script.
        if (script.extension() == ".json") {
            hooks->presentPreview(entityOf(nlohmann::json::parse(source.str())), false, [host] { host->write("dismissed"); });
            return;
        }
        executor.execute({.source = source.str(),
                          .fileInfo = {std::nullopt, script.parent_path(), script.stem().string()},
                          .hooks = hooks});
    });
    // Only the program name is passed on; with SCRIPT and OUTPUT included, GApplication would take
    // them for files to open and would not activate.
    const int status = app->run(1, argv);
    // The executor was given a raw pointer to the host, so it is detached once the main loop has
    // ended.
    executor.setDelegate(nullptr);
    return status;
}
