// The baseline of the start-up benchmark: the least a gtkmm program does to show a
// window with a header bar, leaving at its first frame exactly as
// `velmora --exit-after-first-frame` does. With --stay it keeps the window open, for
// the benchmark of the idle app's memory.

#include <gtkmm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
    if (stay) --argc;
    auto app = Gtk::Application::create("app.velmora.BenchMinimalWindow", Gio::Application::Flags::NON_UNIQUE);
    std::unique_ptr<Gtk::ApplicationWindow> window;
    app->signal_activate().connect([&] {
        window = std::make_unique<Gtk::ApplicationWindow>();
        window->set_title("Minimal");
        window->set_default_size(900, 640);
        auto* bar = Gtk::make_managed<Gtk::HeaderBar>();
        window->set_titlebar(*bar);
        window->set_child(*Gtk::make_managed<Gtk::Label>("Hello"));
        app->add_window(*window);
        if (!stay) window->signal_map().connect([&] {
            g_signal_connect(window->get_frame_clock()->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                 static bool once = false;
                                 if (once) return;
                                 once = true;
                                 std::fflush(nullptr);
                                 _exit(0);
                             }),
                             app.get());
        });
        window->present();
    });
    return app->run(argc, argv);
}
