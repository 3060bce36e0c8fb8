#include "Velmora/ui/LogView.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "desktop/windows/ShownAsWritten.h"
#include "platform/MainQueue.h"

#include <sstream>

namespace velmora {

namespace {

constexpr LogColor kColors[] = {LogColor::infoDate,    LogColor::infoContent,
                                      LogColor::warningDate, LogColor::warningContent,
                                      LogColor::errorDate,   LogColor::errorContent};

std::string tagName(LogColor color) {
    return "log-" + std::to_string(int(color));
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
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);

    css_->load_from_data("textview.velmora-log, textview.velmora-log > text { background: transparent; }\n");
    // The text view lays long text out over several turns, and each step (like a new
    // width) changes the scrolled height: the end is put back in view at each change,
    // not only when the lines arrive.
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_.gobj()));
    g_signal_connect(adjustment, "changed", G_CALLBACK(+[](GtkAdjustment*, gpointer data) {
                         static_cast<LogView*>(data)->keepEndInView();
                     }),
                     this);
    // The text view moves the view itself while it measures lines (it keeps its top line
    // in place): while following, every move that leaves the end is put back. At the end
    // again, by the user's scrolling, the view follows again.
    g_signal_connect(adjustment, "value-changed", G_CALLBACK(+[](GtkAdjustment* adjustment, gpointer data) {
                         auto* self = static_cast<LogView*>(data);
                         if (self->movingToEnd_) return;
                         const double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
                         if (gtk_adjustment_get_value(adjustment) >= end - 1) self->followsEnd_ = true;
                         else self->keepEndInView();
                     }),
                     this);
    // Only the user scrolls away from the latest line: up with the wheel or the touchpad,
    // or with the scroll bar.
    auto wheel = Gtk::EventControllerScroll::create();
    wheel->set_flags(Gtk::EventControllerScroll::Flags::VERTICAL);
    wheel->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    wheel->signal_scroll().connect(
        [this](double, double dy) {
            if (dy < 0) followsEnd_ = false;
            return false;
        },
        false);
    scroller_.add_controller(wheel);
    auto bar = Gtk::GestureClick::create();
    bar->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    bar->signal_pressed().connect([this](int, double, double) { followsEnd_ = false; });
    if (auto* scrollbar = scroller_.get_vscrollbar()) scrollbar->add_controller(bar);
    // A settings change shows in the log on the main queue, whatever thread told of it.
    // Every change of the stored defaults is told (a run records that it ran, say), and a
    // long log takes a while to lay out again: only the timestamps redo it.
    settingsToken_ = SettingsStore().subscribeToChanges([weak = std::weak_ptr<LogView*>(alive_)] {
        platform::MainQueue::async([weak] {
            if (auto alive = weak.lock()) (*alive)->settingsDidChange();
        });
    });
}

LogView::~LogView() {
    settingsToken_.reset();
    g_signal_handlers_disconnect_by_data(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_.gobj())), this);
    cancelPendingLines();
}

void LogView::setLook(const LogPalette& palette, const std::string& fontFamily, double fontSize) {
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer_);
    for (auto color : kColors) {
        GtkTextTag* tag = gtk_text_tag_table_lookup(table, tagName(color).c_str());
        g_object_set(tag, "foreground", palette[size_t(color)].c_str(), nullptr);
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

void LogView::showPendingLines() {
    cancelPendingLines();
    const auto& messages = log_.messages();
    if (shownCount_ >= messages.size()) return;
    struct Range {
        size_t start, end;
        LogColor color;
    };
    std::string text;
    std::vector<Range> ranges;
    bool first = shownCount_ == 0;
    for (size_t i = shownCount_; i < messages.size(); ++i) {
        if (!std::exchange(first, false)) text += '\n';
        for (const auto& run : ScriptLog::runs(messages[i], style_)) {
            // The log keeps every character; sharing it hands them all on.
            const size_t start = text.size();
            text += shownText(run.text);
            ranges.push_back({start, text.size(), run.color});
        }
    }
    shownCount_ = messages.size();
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
        GtkTextIter from, to;
        gtk_text_buffer_get_iter_at_offset(buffer_, &from, int(characters));
        gtk_text_buffer_get_iter_at_offset(buffer_, &to, int(characters + length));
        characters += length;
        gtk_text_buffer_apply_tag(buffer_, gtk_text_tag_table_lookup(table, tagName(range.color).c_str()), &from, &to);
    }
    scrollToEnd();
    if (onDidShowLines) onDidShowLines();
}

void LogView::cancelPendingLines() {
    if (pendingSource_) g_source_remove(std::exchange(pendingSource_, 0));
}

void LogView::addMessage(const std::string& content, LogMessage::Level level) {
    log_.addMessage(content, level);
    if (pendingSource_) return;
    // Ahead of the next layout and drawing, after the work already due (more lines,
    // likely) has run.
    pendingSource_ = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
            auto* self = static_cast<LogView*>(data);
            self->pendingSource_ = 0;
            self->showPendingLines();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void LogView::clear() {
    cancelPendingLines();
    log_.clear();
    shownCount_ = 0;
    gtk_text_buffer_set_text(buffer_, "", 0);
}

void LogView::settingsDidChange() {
    if (SettingsStore().showTimestampsInLog() != style_.showsTimestamps) renderAll();
}

void LogView::renderAll() {
    style_.showsTimestamps = SettingsStore().showTimestampsInLog();
    gtk_text_buffer_set_text(buffer_, "", 0);
    shownCount_ = 0;
    showPendingLines();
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
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller_.gobj()));
    const double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    if (gtk_adjustment_get_value(adjustment) == end) return;
    movingToEnd_ = true;
    gtk_adjustment_set_value(adjustment, end);
    movingToEnd_ = false;
}

}  // namespace velmora
