#pragma once
// The log of a run: read-only lines, coloured by level once the owner gives the
// colours, with or without their timestamps. A log that follows the timestamp setting
// renders every line again when it is turned off or on, so it shows at once. Added
// lines are kept at once and shown together before the next frame: a script that logs
// a hundred thousand lines changes the text a few times, not a hundred thousand (each
// change is laid out, and told to a screen reader).

#include "Velmora/ui/model/ScriptLog.h"

#include "platform/GRef.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct LogViewOptions {
    // What a screen reader calls the text.
    std::string accessibleName;
    // Timestamps show as the settings say; otherwise never.
    bool followsTimestampSetting = true;
    // Warnings and errors read "Warning: …" and "Error: …".
    bool namesLevels = false;
};

class LogView {
public:
    explicit LogView(LogViewOptions options);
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
    // The lines as they read now.
    std::string text() const;
    LogLineStyle lineStyle() const { return style_; }
    // The colour of each part and the font (family, size in px). Until given, the text
    // takes the theme's colour and its monospaced font.
    void setLook(const LogPalette& palette, const std::string& fontFamily, double fontSize);

private:
    // Shows the lines from `shownCount_` on, in one change of the text.
    void showPendingLines();
    void cancelPendingLines();
    void settingsDidChange();
    void scrollToEnd();

    LogViewOptions options_;
    LogLineStyle style_;
    ScriptLog log_;
    Gtk::ScrolledWindow scroller_;
    GtkTextView* view_ = nullptr;
    GRef<GtkTextBuffer> bufferRef_;  // owns the buffer; the view holds its own reference
    GtkTextBuffer* buffer_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> css_;
    std::string loadedCSS_;
    size_t shownCount_ = 0;  // lines of `log_` in the text
    guint pendingSource_ = 0;
    std::optional<platform::NotificationToken> settingsToken_;
    std::shared_ptr<LogView*> alive_ = std::make_shared<LogView*>(this);
};

}  // namespace velmora
