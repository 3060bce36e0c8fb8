#pragma once
// The script log in the drawer: coloured, read-only lines, with or without their
// timestamps as the settings say. A settings change re-renders every line, so turning
// timestamps off or on shows at once; an added line renders only itself.

#include "Velmora/editor/model/ScriptLog.h"

#include "platform/GRef.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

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
    // Empties the lines, the flags and the text (a new run).
    void clear();
    // Renders every line again, with the current settings and look.
    void renderAll();
    std::string text() const;
    void setTheme(EditorTheme theme);

private:
    void append(const LogMessage& message);
    void applyFont();
    void scrollToEnd();

    ScriptLog log_;
    Gtk::ScrolledWindow scroller_;
    GtkTextView* view_ = nullptr;
    GRef<GtkTextBuffer> bufferRef_;  // owns the buffer; the view holds its own reference
    GtkTextBuffer* buffer_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> css_;
    EditorTheme theme_ = EditorTheme::light;
    bool showTimestamps_ = true;
    std::optional<platform::NotificationToken> settingsToken_;
    std::shared_ptr<LogView*> alive_ = std::make_shared<LogView*>(this);
};

}  // namespace velmora
