// A window that runs one script with the app's run context, for tests that answer
// what the script presents through the accessibility tree. Prints each log line and
// the end of the run on standard output, then exits.

#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runtime/Executor.h"
#include "platform/MainQueue.h"

#include <gtkmm/init.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace velmora;

namespace {

class Host : public AppExecutorHooksDelegate, public ExecutorDelegate {
public:
    explicit Host(Gtk::Window& window) : window_(window) {}
    Gtk::Window* presentationWindow() override { return &window_; }
    void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
        print((level == LogLevel::info ? "log:" : level == LogLevel::warning ? "warn:" : "error:") + m);
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& error) override {
        print("end:" + error.value_or("nil"));
        ended = true;
    }
    bool ended = false;

private:
    static void print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    Gtk::Window& window_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-script-host SCRIPT.js\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream source;
    source << in.rdbuf();
    g_set_prgname("velmora-script-host");  // the name the accessibility tree lists it under
    if (!VelmoraWebViewConfiguration::prepareProcess()) return 1;
    Gtk::init_gtkmm_internals();
    platform::MainQueue::markMainThread();
    ui::installStyle();
    Gtk::Window window;
    window.set_title("Script Host");
    window.set_default_size(700, 600);
    window.present();
    auto host = std::make_shared<Host>(window);
    auto hooks = std::make_shared<AppExecutorHooks>();
    hooks->delegate = host;
    Executor executor;
    executor.setDelegate(host.get());
    // Named as the app's screens name a run: after its script.
    executor.execute({.source = source.str(),
                      .fileInfo = {std::nullopt, std::filesystem::temp_directory_path(), "Hosted"},
                      .scriptName = "Hosted",
                      .hooks = hooks});
    while (!host->ended) g_main_context_iteration(nullptr, TRUE);
    executor.setDelegate(nullptr);
    return 0;
}
