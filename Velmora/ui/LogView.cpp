#include "Velmora/ui/LogView.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "desktop/windows/ScrollBars.h"
#include "desktop/windows/ShownAsWritten.h"
#include "platform/MainQueue.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace velmora {

namespace {

constexpr LogColor kColors[] = {LogColor::infoDate,    LogColor::infoContent,
                                      LogColor::warningDate, LogColor::warningContent,
                                      LogColor::errorDate,   LogColor::errorContent};

std::string tagName(LogColor color) {
    return "log-" + std::to_string(int(color));
}

// A log this long handed back to the system when it is cleared: glibc keeps the freed
// lines of a long run for later, so the app would go on holding hundreds of megabytes.
constexpr size_t kLinesWorthTrimming = 10000;

// Lines one notch of the wheel moves the log past the edge of its shown lines.
constexpr double kLinesPerNotch = 3;

GtkAdjustment* verticalAdjustment(Gtk::ScrolledWindow& scroller) {
    return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller.gobj()));
}

double endOf(GtkAdjustment* adjustment) {
    return gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
}

}  // namespace

LogView::LogView(const std::string& accessibleName) {
    style_.showsTimestamps = SettingsStore().showTimestampsInLog();
    bufferRef_ = GRef<GtkTextBuffer>(gtk_text_buffer_new(nullptr), adopt);
    buffer_ = bufferRef_.get();
    // Every run of a line has its colour's tag: the tags also keep the characters as printed.
    for (auto color : kColors) windows::showAsWritten(gtk_text_buffer_create_tag(buffer_, tagName(color).c_str(), nullptr));
    view_ = GTK_TEXT_VIEW(gtk_text_view_new_with_buffer(buffer_));
    gtk_text_view_set_editable(view_, FALSE);
    gtk_text_view_set_cursor_visible(view_, FALSE);
    gtk_text_view_set_wrap_mode(view_, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(view_, 8);
    gtk_text_view_set_right_margin(view_, 8);
    gtk_text_view_set_top_margin(view_, 4);
    gtk_text_view_set_bottom_margin(view_, 4);
    gtk_text_view_set_pixels_inside_wrap(view_, 2);
    gtk_text_view_set_pixels_below_lines(view_, 2);
    gtk_text_view_set_monospace(view_, TRUE);
    gtk_widget_add_css_class(GTK_WIDGET(view_), "velmora-log");
    gtk_accessible_update_property(GTK_ACCESSIBLE(view_), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibleName.c_str(), -1);
    css_ = Gtk::CssProvider::create();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view_)), GTK_STYLE_PROVIDER(css_->gobj()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    scroller_.set_child(*Glib::wrap(GTK_WIDGET(view_)));
    scroller_.set_vexpand(true);
    scroller_.set_hexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    root_.set_vexpand(true);
    root_.append(scroller_);
    // The bar over the whole log shows while the text holds only part of it.
    root_.append(lineBar_);
    lineBar_.set_visible(false);
    windows::nameScrollBar(GTK_WIDGET(lineBar_.gobj()), "Vertical scroll bar");
    lines_->signal_value_changed().connect([this] { linesMoved(); });

    css_->load_from_data("textview.velmora-log, textview.velmora-log > text { background: transparent; }\n");
    // The text view lays long text out over several turns, and each step (like a new
    // width) changes the scrolled height: the end is put back in view at each change,
    // not only when the lines arrive. A new height may hold more or fewer lines.
    GtkAdjustment* adjustment = verticalAdjustment(scroller_);
    g_signal_connect(adjustment, "changed", G_CALLBACK(+[](GtkAdjustment*, gpointer data) {
                         auto* self = static_cast<LogView*>(data);
                         self->keepEndInView();
                         const auto& window = self->window_;
                         if (logWindow(self->log_.messages().size(), self->windowCapacity(), self->followsEnd_,
                                       self->firstAskedFor_) != window)
                             self->scheduleShowing();
                     }),
                     this);
    // The text view moves the view itself while it measures lines (it keeps its top line
    // in place): while following, every move that leaves the end is put back. At the end
    // of the latest lines again, by the user's scrolling, the view follows again.
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(+[](GtkAdjustment* adjustment, gpointer data) {
                         auto* self = static_cast<LogView*>(data);
                         if (self->movingToEnd_) return;
                         const bool atLatest = self->window_.holdsEveryLine || self->window_.endsAtBottom;
                         if (atLatest && gtk_adjustment_get_value(adjustment) >= endOf(adjustment) - 1) {
                             self->followsEnd_ = true;
                             // Lines that came while the user looked elsewhere show now.
                             if (self->window_.first + self->window_.count < self->log_.messages().size())
                                 self->scheduleShowing();
                         } else {
                             self->keepEndInView();
                         }
                     }),
                     this);
    // Only the user scrolls away from the latest line: up with the wheel or the touchpad,
    // or with a scroll bar.
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    wheel->signal_scroll().connect(
        [this, controller = wheel.get()](double, double dy) {
            // A wheel's notch is one; a touchpad's movement is in pixels.
            const bool notches = gtk_event_controller_scroll_get_unit(controller->gobj()) == GDK_SCROLL_UNIT_WHEEL;
            return scrolled(notches ? dy * kLinesPerNotch : dy / std::max(fontSize_, 1.0));
        },
        false);
    scroller_.add_controller(wheel);
    for (Gtk::Widget* bar : {static_cast<Gtk::Widget*>(scroller_.get_vscrollbar()), static_cast<Gtk::Widget*>(&lineBar_)}) {
        if (!bar) continue;
        auto press = Gtk::GestureClick::create();
        press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        press->signal_pressed().connect([this](int, double, double) { followsEnd_ = false; });
        bar->add_controller(press);
    }
    // Lines wait for a frame while the text is drawn; hidden, it has no frames to wait for.
    g_signal_connect_after(view_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                               auto* self = static_cast<LogView*>(data);
                               if (!self->showingTick_) return;
                               self->cancelShowing();
                               self->scheduleShowing();
                           }),
                           this);
    // A settings change shows in the log on the main queue, whatever thread told of it.
    // Every change of the stored defaults is told (a run records that it ran, say): only
    // the timestamps render the log again.
    settingsToken_ = SettingsStore().subscribeToChanges([weak = std::weak_ptr<LogView*>(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->settingsDidChange();
        });
    });
}

LogView::~LogView() {
    settingsToken_.reset();
    g_signal_handlers_disconnect_by_data(verticalAdjustment(scroller_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    cancelShowing();
}

void LogView::setLook(const LogPalette& palette, const std::string& fontFamily, double fontSize) {
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer_);
    for (auto color : kColors) {
        GtkTextTag* tag = gtk_text_tag_table_lookup(table, tagName(color).c_str());
        g_object_set(tag, "foreground", palette[size_t(color)].c_str(), nullptr);
    }
    // Another size fits another number of lines.
    if (fontSize != fontSize_) {
        fontSize_ = fontSize;
        scheduleShowing();
    }
    // In px like the editor's text: the same size setting gives both the same size.
    std::ostringstream css;
    css << "textview.velmora-log { font-family: \"" << fontFamily << "\"; font-size: " << fontSize
        << "px; background: transparent; }\n"
        << "textview.velmora-log > text { background: transparent; }\n";
    if (css.str() == loadedCSS_) return;
    loadedCSS_ = css.str();
    css_->load_from_data(loadedCSS_);
}

std::size_t LogView::windowCapacity() const {
    // The height the text is seen in; before the view has one, the height of a tall
    // screen (a few more lines than needed, once).
    double height = gtk_adjustment_get_page_size(verticalAdjustment(const_cast<Gtk::ScrolledWindow&>(scroller_)));
    if (height <= 0) height = 1600;
    return logWindowCapacity(height, fontSize_);
}

void LogView::showLines() {
    cancelShowing();
    const auto& messages = log_.messages();
    // New lines bring the latest line into view.
    const bool newLines = messages.size() > shownLineCount_;
    shownLineCount_ = messages.size();
    if (newLines) followsEnd_ = true;
    const LogWindow next = logWindow(messages.size(), windowCapacity(), followsEnd_, firstAskedFor_);
    const bool appends = !restyle_ && window_.count > 0 && next.first == window_.first && next.count >= window_.count;
    if (!appends) {
        gtk_text_buffer_set_text(buffer_, "", 0);
        lineStarts_.clear();
    }
    const size_t from = appends ? window_.first + window_.count : next.first;
    const size_t to = next.first + next.count;
    restyle_ = false;
    window_ = next;
    firstAskedFor_ = next.first;
    if (from < to) {
        struct Range {
            size_t start, end;
            LogColor color;
        };
        std::string text;
        std::vector<Range> ranges;
        std::vector<size_t> messageStarts;
        bool first = !appends;
        for (size_t i = from; i < to; ++i) {
            if (!std::exchange(first, false)) text += '\n';
            messageStarts.push_back(text.size());
            for (const auto& run : ScriptLog::runs(messages[i], style_)) {
                // The log keeps every character; sharing it hands them all on.
                const size_t start = text.size();
                text += shownText(run.text);
                ranges.push_back({start, text.size(), run.color});
            }
        }
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer_, &end);
        const int offset = gtk_text_iter_get_offset(&end);
        gtk_text_buffer_insert(buffer_, &end, text.data(), gint(text.size()));
        // Tags go on by character offset; count the characters of each range once, in order.
        GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer_);
        long characters = offset;
        size_t counted = 0;
        for (const auto& range : ranges) {
            if (range.start == range.end) continue;
            characters += g_utf8_strlen(text.data() + counted, gssize(range.start - counted));
            const long length = g_utf8_strlen(text.data() + range.start, gssize(range.end - range.start));
            counted = range.end;
            GtkTextIter start, stop;
            gtk_text_buffer_get_iter_at_offset(buffer_, &start, int(characters));
            gtk_text_buffer_get_iter_at_offset(buffer_, &stop, int(characters + length));
            characters += length;
            gtk_text_buffer_apply_tag(buffer_, gtk_text_tag_table_lookup(table, tagName(range.color).c_str()), &start, &stop);
        }
        // Where each line starts in the text, as the buffer breaks lines (a line may hold
        // breaks of its own), to tell which line is at the top of the view.
        characters = offset;
        counted = 0;
        for (size_t start : messageStarts) {
            characters += g_utf8_strlen(text.data() + counted, gssize(start - counted));
            counted = start;
            GtkTextIter at;
            gtk_text_buffer_get_iter_at_offset(buffer_, &at, int(characters));
            lineStarts_.push_back(gtk_text_iter_get_line(&at));
        }
    }
    // A part of the log scrolls with the bar beside it, a whole log with its own.
    scroller_.set_policy(Gtk::PolicyType::NEVER, window_.holdsEveryLine ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::EXTERNAL);
    lineBar_.set_visible(!window_.holdsEveryLine);
    updateLineBar();
    if (followsEnd_) {
        scrollToEnd();
    } else if (!appends) {
        // The line the user moved to shows at the top.
        GtkAdjustment* adjustment = verticalAdjustment(scroller_);
        gtk_adjustment_set_value(adjustment, gtk_adjustment_get_lower(adjustment));
    }
    if (onDidShowLines && newLines) onDidShowLines();
}

void LogView::updateLineBar() {
    const double total = double(log_.messages().size());
    const double page = double(std::max<size_t>(window_.count, 1));
    settingLines_ = true;
    lines_->configure(window_.endsAtBottom ? std::max(0.0, total - page) : double(window_.first), 0, total, 1,
                      std::max(1.0, page - 1), page);
    settingLines_ = false;
}

void LogView::linesMoved() {
    if (settingLines_) return;
    const double value = lines_->get_value();
    if (value >= lines_->get_upper() - lines_->get_page_size() - 0.5) {
        followsEnd_ = true;
    } else {
        followsEnd_ = false;
        firstAskedFor_ = size_t(std::max(0.0, std::round(value)));
    }
    scheduleShowing();
}

bool LogView::scrolled(double lines) {
    if (lines < 0) followsEnd_ = false;
    // A whole log, or lines still to see within the shown part: the text scrolls itself.
    if (window_.holdsEveryLine) return false;
    GtkAdjustment* adjustment = verticalAdjustment(scroller_);
    const double value = gtk_adjustment_get_value(adjustment);
    if (lines < 0 && value > gtk_adjustment_get_lower(adjustment) + 0.5) return false;
    if (lines > 0 && value < endOf(adjustment) - 0.5) return false;
    // At an edge of the shown lines: on through the log, from the line at the top (several
    // moves in one frame add up).
    const size_t step = size_t(std::max(1.0, std::round(std::abs(lines))));
    const size_t top = showingTick_ || showingSource_ ? firstAskedFor_ : topShownLine();
    if (lines < 0) {
        if (top == 0) return false;
        firstAskedFor_ = top - std::min(top, step);
    } else {
        if (window_.endsAtBottom) return false;
        firstAskedFor_ = top + step;
    }
    scheduleShowing();
    return true;
}

std::size_t LogView::topShownLine() const {
    GdkRectangle seen;
    gtk_text_view_get_visible_rect(view_, &seen);
    GtkTextIter at;
    gtk_text_view_get_line_at_y(view_, &at, seen.y, nullptr);
    const int line = gtk_text_iter_get_line(&at);
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), line);
    return window_.first + size_t(after == lineStarts_.begin() ? 0 : after - lineStarts_.begin() - 1);
}

void LogView::scheduleShowing() {
    if (showingSource_ || showingTick_) return;
    GtkWidget* view = GTK_WIDGET(view_);
    if (gtk_widget_get_mapped(view)) {
        // Once a frame, before it is laid out: however many lines came since the last.
        showingTick_ = gtk_widget_add_tick_callback(
            view,
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                auto* self = static_cast<LogView*>(data);
                self->showingTick_ = 0;
                self->showLines();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        return;
    }
    // Not drawn: after the work already due (more lines, likely) has run, so whoever
    // waits for the lines (a log that shows with its first line) hears of them.
    showingSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
            auto* self = static_cast<LogView*>(data);
            self->showingSource_ = 0;
            self->showLines();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void LogView::cancelShowing() {
    if (showingSource_) g_source_remove(std::exchange(showingSource_, 0));
    if (showingTick_) gtk_widget_remove_tick_callback(GTK_WIDGET(view_), std::exchange(showingTick_, 0));
}

void LogView::addMessage(const std::string& content, LogMessage::Level level) {
    log_.addMessage(content, level);
    scheduleShowing();
}

void LogView::clear() {
    cancelShowing();
    const bool wasLong = log_.messages().size() >= kLinesWorthTrimming;
    log_.clear();
    window_ = {0, 0, true, true};
    firstAskedFor_ = 0;
    shownLineCount_ = 0;
    lineStarts_.clear();
    followsEnd_ = true;
    gtk_text_buffer_set_text(buffer_, "", 0);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    lineBar_.set_visible(false);
    updateLineBar();
    if (wasLong) malloc_trim(0);
}

void LogView::settingsDidChange() {
    if (SettingsStore().showTimestampsInLog() != style_.showsTimestamps) renderAll();
}

void LogView::renderAll() {
    style_.showsTimestamps = SettingsStore().showTimestampsInLog();
    restyle_ = true;
    showLines();
}

std::string LogView::text() const {
    return log_.text(style_);
}

void LogView::scrollToEnd() {
    followsEnd_ = true;
    keepEndInView();
}

void LogView::keepEndInView() {
    if (!followsEnd_ || movingToEnd_) return;
    GtkAdjustment* adjustment = verticalAdjustment(scroller_);
    const double end = endOf(adjustment);
    if (gtk_adjustment_get_value(adjustment) == end) return;
    movingToEnd_ = true;
    gtk_adjustment_set_value(adjustment, end);
    movingToEnd_ = false;
}

}  // namespace velmora
