#pragma once
// GTK's file chooser dialog, asked once. Modal over the top window of the window it is
// presented on, it answers with the chosen paths (none when cancelled or closed) from
// the main loop, after it has gone.
//
//   ui::FileChooser::present(window, {.title = "Export", .action = Gtk::FileChooser::Action::SAVE,
//                                     .configure = [](Gtk::FileChooser& c) { c.set_current_name("a.txt"); }},
//                            [](std::vector<std::string> paths) { ... });
//
// Ours rather than GTK's native chooser: that one keeps its dialog hidden but listed
// among the app's windows until the chooser itself is let go of, and a screen reader
// asking for the app's windows then crashed the app (see withdrawWindow). This one
// leaves the list the moment it is answered.

#include "platform/GRef.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::ui {

class FileChooser {
public:
    using Answer = std::function<void(std::vector<std::string> paths)>;

    struct Options {
        Glib::ustring title;
        Gtk::FileChooser::Action action = Gtk::FileChooser::Action::OPEN;
        // Several files (or folders) at once.
        bool multiple = false;
        // The buttons' labels; GTK's own for the action ("_Open", "_Save", "_Select")
        // and "_Cancel" when empty.
        Glib::ustring acceptLabel;
        Glib::ustring cancelLabel;
        // Sets filters, a suggested name or a starting folder before the chooser shows.
        std::function<void(Gtk::FileChooser& chooser)> configure;
    };

    // Shows a chooser over `parent` and calls `answer` once, unless the chooser is
    // closed with `close()` first. The chooser keeps itself alive while it shows; the
    // returned pointer is only needed to close it.
    static std::shared_ptr<FileChooser> present(Gtk::Window& parent, const Options& options, Answer answer);

    // Closes the chooser without answering, as when what asked has gone.
    void close();

private:
    FileChooser() = default;
    static void onResponse(GtkDialog* dialog, int response, gpointer data);
    void finish(std::vector<std::string> paths, bool answering);

    // GTK's dialog itself, without a gtkmm wrapper of its class: a wrapped file chooser
    // dialog taken out of GTK's list early complains when it is finally let go of.
    GRef<GtkWindow> dialog_;
    Answer answer_;
    std::shared_ptr<FileChooser> keepAlive_;
};

}  // namespace velmora::ui
