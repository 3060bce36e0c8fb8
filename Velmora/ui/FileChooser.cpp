#include "Velmora/ui/FileChooser.h"

#include "Velmora/ui/Presentation.h"

namespace velmora::ui {

namespace {

// GTK's own button labels, in GTK's translation.
Glib::ustring gtkLabel(const char* label) { return g_dgettext("gtk40", label); }

Glib::ustring defaultAcceptLabel(Gtk::FileChooser::Action action) {
    switch (action) {
    case Gtk::FileChooser::Action::SAVE: return gtkLabel("_Save");
    case Gtk::FileChooser::Action::SELECT_FOLDER: return gtkLabel("_Select");
    case Gtk::FileChooser::Action::OPEN: break;
    }
    return gtkLabel("_Open");
}

}  // namespace

std::shared_ptr<FileChooser> FileChooser::present(Gtk::Window& parent, const Options& options, Answer answer) {
    auto chooser = std::shared_ptr<FileChooser>(new FileChooser());
    chooser->answer_ = std::move(answer);
    chooser->keepAlive_ = chooser;
    const auto action = static_cast<GtkFileChooserAction>(options.action);
    auto* dialog = gtk_file_chooser_dialog_new(options.title.c_str(), topWindow(parent).gobj(), action, nullptr, nullptr);
    // Ours besides GTK's list's, so the dialog can leave the list while it is answered.
    chooser->dialog_ = GRef<GtkWindow>(GTK_WINDOW(dialog));
    gtk_dialog_add_button(GTK_DIALOG(dialog), (options.cancelLabel.empty() ? gtkLabel("_Cancel") : options.cancelLabel).c_str(),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          (options.acceptLabel.empty() ? defaultAcceptLabel(options.action) : options.acceptLabel).c_str(),
                          GTK_RESPONSE_ACCEPT);
    // Return in the name or location field accepts.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(dialog), true);
    // Closed by its title bar or Escape, it answers as cancelled; the window itself goes
    // in `finish`.
    gtk_window_set_hide_on_close(GTK_WINDOW(dialog), true);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple);
    if (options.configure) options.configure(*Glib::wrap(GTK_FILE_CHOOSER(dialog), true));
    g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), new std::weak_ptr<FileChooser>(chooser),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<FileChooser>*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return chooser;
}

void FileChooser::onResponse(GtkDialog* dialog, int response, gpointer data) {
    auto self = static_cast<std::weak_ptr<FileChooser>*>(data)->lock();
    if (!self) return;
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        auto files = adoptGRef(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog)));
        for (guint i = 0; files && i < g_list_model_get_n_items(files.get()); ++i) {
            auto file = adoptGRef(static_cast<GFile*>(g_list_model_get_item(files.get(), i)));
            GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
            if (path) paths.emplace_back(path.get());
        }
    }
    self->finish(std::move(paths), true);
}

void FileChooser::close() { finish({}, false); }

void FileChooser::finish(std::vector<std::string> paths, bool answering) {
    if (!keepAlive_) return;
    // Hidden and out of GTK's list in this same turn, as withdrawWindow (Screen.h) does; the
    // dialog object lives on while this chooser holds it.
    gtk_widget_set_visible(GTK_WIDGET(dialog_.get()), false);
    gtk_window_destroy(dialog_.get());
    auto self = std::move(keepAlive_);
    auto answer = std::move(answer_);
    answer_ = nullptr;
    // Answered, and the dialog let go of, after the signal that closed it has finished
    // with it.
    Glib::signal_idle().connect_once([self, answer, answering, paths = std::move(paths)] {
        if (answering && answer) answer(paths);
    });
}

}  // namespace velmora::ui
