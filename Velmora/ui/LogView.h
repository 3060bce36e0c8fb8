#pragma once
// The log of a run: read-only lines, coloured by level once the owner gives the
// colours, with or without their timestamps as the settings say. Turning the setting
// off or on renders the shown lines again, so it shows at once.
//
// The log keeps every line; the text view holds only the lines that fill it (LogWindow),
// a few hundred around what is on screen, so a script that logs a million lines costs the
// view no more than one that logs a few hundred. Added lines are kept at once and shown together at the next frame: the text
// changes at most once a frame (each change is laid out, and told to a screen reader).
// A scroll bar beside the text moves through the whole log a line at a time; the wheel
// scrolls within the shown lines and on through the log past their edges. New lines bring
// the latest line into view, and it stays in view while the text is laid out and the
// view changes size, until the user scrolls away from it.

#include "Velmora/ui/model/LogWindow.h"
#include "Velmora/ui/model/ScriptLog.h"

#include "platform/GRef.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class LogView {
public:
    // `accessibleName`: what a screen reader calls the text.
    explicit LogView(const std::string& accessibleName);
    ~LogView();

    Gtk::Widget& widget() { return root_; }
    ScriptLog& log() { return log_; }

    void addMessage(const std::string& content, LogMessage::Level level);
    // Called after lines added since the last call have been shown.
    std::function<void()> onDidShowLines;
    // Empties the lines, the flags and the text (a new run), and hands the memory a long
    // log held back to the system.
    void clear();
    // Renders the shown lines again, with the current settings and look.
    void renderAll();
    // Every line as it reads now (what sharing the log shares), shown or not.
    std::string text() const;
    LogLineStyle lineStyle() const { return style_; }
    // The colour of each part and the font (family, size in px). Until given, the text
    // takes the theme's colour and its monospaced font.
    void setLook(const LogPalette& palette, const std::string& fontFamily, double fontSize);
    // The lines the text view holds now.
    const LogWindow& shownWindow() const { return window_; }

private:
    // Shows the lines the window holds now, in one change of the text, when they differ
    // from the lines shown.
    void showLines();
    // Shows new lines, or another window, at the next frame (at once where nothing is drawn).
    void scheduleShowing();
    void cancelShowing();
    void settingsDidChange();
    // Follows the latest line from now on, and brings it into view.
    void scrollToEnd();
    // Puts the view at the end of the text while it follows the latest line.
    void keepEndInView();
    // The user moved the scroll bar over the whole log.
    void linesMoved();
    // Wheel or touchpad: within the shown lines, then on through the log.
    bool scrolled(double dy);
    // Sets the scroll bar over the whole log without taking it for the user's move.
    void updateLineBar();
    std::size_t windowCapacity() const;
    // The line of the log at the top of the view.
    std::size_t topShownLine() const;

    LogLineStyle style_;
    ScriptLog log_;
    Gtk::Box root_{Gtk::Orientation::HORIZONTAL};
    Gtk::ScrolledWindow scroller_;
    Glib::RefPtr<Gtk::Adjustment> lines_ = Gtk::Adjustment::create(0, 0, 0, 1, 1, 0);
    Gtk::Scrollbar lineBar_{lines_, Gtk::Orientation::VERTICAL};
    GtkTextView* view_ = nullptr;
    GRef<GtkTextBuffer> bufferRef_;  // owns the buffer; the view holds its own reference
    GtkTextBuffer* buffer_ = nullptr;
    Glib::RefPtr<Gtk::CssProvider> css_;
    std::string loadedCSS_;
    double fontSize_ = 14;
    // The lines in the text, and the first line the user scrolled to.
    LogWindow window_{0, 0, true, true};
    std::size_t firstAskedFor_ = 0;
    // The line of the text each shown line starts on (a line may hold line breaks).
    std::vector<int> lineStarts_;
    // How many lines the log held when lines were last shown.
    std::size_t shownLineCount_ = 0;
    bool restyle_ = false;
    guint showingSource_ = 0;
    guint showingTick_ = 0;
    // Whether the view keeps the latest line in view: true from each showing of new lines
    // until the user scrolls up from the end, and again once the user is back at the end.
    bool followsEnd_ = true;
    bool movingToEnd_ = false;
    bool settingLines_ = false;
    std::optional<platform::NotificationToken> settingsToken_;
    std::shared_ptr<LogView*> alive_ = std::make_shared<LogView*>(this);
};

}  // namespace velmora
