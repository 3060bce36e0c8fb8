#pragma once
// The script log in the drawer: coloured, read-only lines, with or without their
// timestamps as the settings say. Turning timestamps off or on re-renders every line,
// so it shows at once. Added lines are kept at once and shown together
// before the next frame: a script that logs a hundred thousand lines changes the text
// a few times, not a hundred thousand (each change is laid out, and told to a screen
// reader).

#include "Velmora/editor/model/ScriptLog.h"

#include "platform/GRef.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class LogView {
public:
    LogView();
    ~LogView();

    Gtk::Widget& widget() { return scroller_; }
    ScriptLog& log() { return log_; }

    void addMessage(const std::string& content, LogMessage::Level level);
    // Called after lines added since the last call have been shown.
    std::function<void()> onDidShowLines;
    // Empties the lines, the flags and the text (a new run).
    void clear();
    // Renders every line again, with the current settings and look.
    void renderAll();
    std::string text() const;
    void setTheme(EditorTheme theme);

private:
    // Shows the lines from `shownCount_` on, in one change of the text.
    void showPendingLines();
    void cancelPendingLines();
    void applyFont();
    void settingsDidChange();
    void scrollToEnd();

    ScriptLog log_;
    Gtk::ScrolledWindow scroller_;
    GtkTextView* view_ = nullptr;
    GRef<GtkTextBuffer> bufferRef_;  // owns the buffer; the view holds its own reference
    GtkTextBuffer* buffer_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> css_;
    std::string loadedCSS_;
    EditorTheme theme_ = EditorTheme::light;
    bool showTimestamps_ = true;
    size_t shownCount_ = 0;  // lines of `log_` in the text
    guint pendingSource_ = 0;
    std::optional<platform::NotificationToken> settingsToken_;
    std::shared_ptr<LogView*> alive_ = std::make_shared<LogView*>(this);
};

}  // namespace velmora
