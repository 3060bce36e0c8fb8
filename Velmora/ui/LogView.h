#pragma once
// The log of a run: read-only lines, coloured by level once the owner gives the
// colours, with or without their timestamps as the settings say. Turning the setting
// off or on renders every line again, so it shows at once. Added lines are kept at once
// and shown together before the next frame: a script that logs a hundred thousand lines
// changes the text a few times, not a hundred thousand (each change is laid out, and
// told to a screen reader). New lines bring the latest line into view, and it stays in
// view while the text is laid out and the view changes size, until the user scrolls
// away from it.

#include "Velmora/ui/model/ScriptLog.h"

#include "platform/GRef.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class LogView {
public:
    // `accessibleName`: what a screen reader calls the text.
    explicit LogView(const std::string& accessibleName);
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
    // Follows the latest line from now on, and brings it into view.
    void scrollToEnd();
    // Puts the view at the end of the text while it follows the latest line.
    void keepEndInView();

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
    // Whether the view keeps the latest line in view: true from each showing of new lines
    // until the user scrolls up from the end, and again once the user is back at the end.
    bool followsEnd_ = true;
    bool movingToEnd_ = false;
    std::optional<platform::NotificationToken> settingsToken_;
    std::shared_ptr<LogView*> alive_ = std::make_shared<LogView*>(this);
};

}  // namespace velmora
