#pragma once
// A virtual display of the test process's own (it ends with the process), and GTK
// started on it once.

#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/widget.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace velmora::test {

// The display number is drawn at random from a wide range, and Xvfb reports on a pipe
// once it accepts connections. Every screen test process starts and ends a server of its
// own: numbers handed out in order are taken again right as the previous server on them
// is removing its socket, and the new server's clients then cannot connect. A number in
// use makes Xvfb exit at once (the pipe closes empty), and another one is drawn. No reset
// when the last client leaves: a resetting server refuses connections for a moment.
inline bool startVirtualDisplay() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string wanted = ":" + std::to_string(1000 + g_random_int_range(0, 30000));
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", wanted.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            waitpid(pid, nullptr, 0);
            continue;
        }
        g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
        g_unsetenv("WAYLAND_DISPLAY");
        g_setenv("GDK_BACKEND", "x11", TRUE);
        return true;
    }
    return false;
}

inline bool ensureDisplay() {
    if (gtk_is_initialized()) return true;
    if (!startVirtualDisplay()) return false;
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    g_setenv("GTK_A11Y", "none", TRUE);
    if (!gtk_init_check()) return false;
    Gtk::init_gtkmm_internals();
    return true;
}

// Clicks a button as a pointer press does: at once, without the keyboard
// activation's animation delay.
inline void click(Gtk::Widget& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// The first widget of type T at or below `widget` (depth first) that `accept` takes.
template <typename T>
T* findWidget(Gtk::Widget& widget, const std::function<bool(T&)>& accept = [](T&) { return true; }) {
    if (auto* match = dynamic_cast<T*>(&widget); match && accept(*match)) return match;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child, accept)) return found;
    return nullptr;
}

// Whether `widget` lies, at least in part, inside the area `view` has been given and
// shows on it: what a user sees of a scrolled list's rows. False until laid out.
inline bool showsIn(Gtk::Widget& widget, Gtk::Widget& view) {
    graphene_rect_t bounds;
    if (!widget.is_drawable() || view.get_height() <= 0 ||
        !gtk_widget_compute_bounds(GTK_WIDGET(widget.gobj()), GTK_WIDGET(view.gobj()), &bounds))
        return false;
    return bounds.size.height > 0 && bounds.origin.y + bounds.size.height > 0 && bounds.origin.y < view.get_height();
}

}  // namespace velmora::test
