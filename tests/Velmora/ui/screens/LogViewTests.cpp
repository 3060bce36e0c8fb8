// The run log's view: every line a script logs shows with its colours, however
// many come at once, timestamps follow the setting, without the text changing once per
// line (each change is laid out again and told to a screen reader: a script logging a
// hundred thousand lines held the app for seconds), and the latest line stays in view.
// A flood of lines is kept whole while the text holds only the lines around what shows
// (a text of a million lines held the app for many seconds and most of a gigabyte); the
// bar beside it reaches every line.

#include "Velmora/ui/LogView.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

// The scrolled text, and the bar over the whole log beside it.
GtkScrolledWindow* scrollerOf(LogView& view) {
    return GTK_SCROLLED_WINDOW(gtk_widget_get_first_child(GTK_WIDGET(view.widget().gobj())));
}

GtkWidget* lineBarOf(LogView& view) {
    return gtk_widget_get_last_child(GTK_WIDGET(view.widget().gobj()));
}

GtkTextBuffer* bufferOf(LogView& view) {
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_scrolled_window_get_child(scrollerOf(view))));
}

std::string bufferText(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    GCharPtr text(gtk_text_buffer_get_text(buffer, &start, &end, TRUE));
    return text.get();
}

// Counts the changes of a buffer's text.
struct InsertCount {
    int inserts = 0;
    explicit InsertCount(GtkTextBuffer* buffer) : buffer_(buffer) {
        id_ = g_signal_connect(buffer, "insert-text", G_CALLBACK(+[](GtkTextBuffer*, GtkTextIter*, char*, int, gpointer data) {
                                   ++static_cast<InsertCount*>(data)->inserts;
                               }),
                               this);
    }
    ~InsertCount() { g_signal_handler_disconnect(buffer_, id_); }

private:
    GtkTextBuffer* buffer_;
    gulong id_;
};

// The runs of the lines the view holds now, from the log's own lines.
std::vector<LogRun> shownRuns(LogView& view, bool showTimestamps) {
    const auto& window = view.shownWindow();
    std::vector<LogRun> result;
    for (size_t i = window.first; i < window.first + window.count; ++i) {
        if (i > window.first) result.push_back({"\n", LogColor::infoContent});
        auto line = ScriptLog::runs(view.log().messages().at(i), {showTimestamps});
        result.insert(result.end(), line.begin(), line.end());
    }
    return result;
}

std::string shownLines(LogView& view, bool showTimestamps) {
    std::string text;
    for (const auto& run : shownRuns(view, showTimestamps)) text += shownText(run.text);
    return text;
}

// Each run of the log's text carries its colour's tag, and no other colour's, from its
// first character to its last. The offsets come from the log's own runs.
void expectColours(LogView& view, bool showTimestamps) {
    GtkTextBuffer* buffer = bufferOf(view);
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
    int offset = 0;
    for (const auto& run : shownRuns(view, showTimestamps)) {
        const int length = int(g_utf8_strlen(shownText(run.text).c_str(), -1));
        if (run.text != "\n" && length > 0) {
            for (int at : {offset, offset + length - 1}) {
                GtkTextIter iter;
                gtk_text_buffer_get_iter_at_offset(buffer, &iter, at);
                for (int color = int(LogColor::infoDate); color <= int(LogColor::errorContent); ++color) {
                    GtkTextTag* tag = gtk_text_tag_table_lookup(table, ("log-" + std::to_string(color)).c_str());
                    ASSERT_NE(tag, nullptr);
                    EXPECT_EQ(bool(gtk_text_iter_has_tag(&iter, tag)), color == int(run.color))
                        << "colour " << color << " at " << at << " in \"" << run.text << "\"";
                }
            }
        }
        offset += length;
    }
    EXPECT_EQ(offset, gtk_text_buffer_get_char_count(buffer));
}

class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::ensureDisplay());
        SettingsStore().setShowTimestampsInLog(true);
        view_ = std::make_unique<LogView>("Log");
        view_->setLook(LogPalette{"#111111", "#222222", "#333333", "#444444", "#555555", "#666666"}, "DejaVu Sans Mono", 14);
        view_->onDidShowLines = [this] { ++shown_; };
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(400, 300);
        window_->set_child(view_->widget());
        window_->present();
    }
    void TearDown() override {
        if (window_) window_->unset_child();
        view_.reset();
        window_.reset();
        SettingsStore().setShowTimestampsInLog(true);
    }
    // Runs the main loop until the lines added so far show.
    bool showLines() {
        const int before = shown_;
        return test::runMainLoopUntil([&] { return shown_ > before; }, 5000);
    }

    std::unique_ptr<Gtk::Window> window_;  // made once the display is there
    std::unique_ptr<LogView> view_;
    int shown_ = 0;
};

TEST_F(LogViewTest, LinesLoggedTogetherShowInOneChangeWithTheirColours) {
    GtkTextBuffer* buffer = bufferOf(*view_);
    InsertCount count(buffer);
    const LogMessage::Level levels[] = {LogMessage::Level::info, LogMessage::Level::warning, LogMessage::Level::error};
    for (int i = 0; i < 3000; ++i) {
        // Characters of one, two and four bytes, a line break within a line, an empty
        // line and bytes that are no UTF-8, so a colour that counted bytes instead of
        // characters would land on the wrong ones.
        std::string content = i % 7 == 0 ? "" : i % 5 == 0 ? "zwei\nZeilen" : i % 11 == 0 ? "bad \xff\xfe bytes" : "é🙂 line " + std::to_string(i);
        view_->addMessage(content, levels[i % 3]);
    }
    EXPECT_EQ(count.inserts, 0) << "the text changed before the main loop turned";
    ASSERT_TRUE(showLines());
    EXPECT_EQ(count.inserts, 1);
    // More lines than the view holds: the latest of them.
    EXPECT_EQ(view_->shownWindow().first + view_->shownWindow().count, 3000u);
    EXPECT_LT(view_->shownWindow().count, 3000u);
    EXPECT_TRUE(bufferText(buffer) == shownLines(*view_, true)) << "the text differs from the log's";
    expectColours(*view_, true);

    // Lines of a later turn follow on a line of their own.
    view_->addMessage("later", LogMessage::Level::warning);
    view_->addMessage("last", LogMessage::Level::info);
    ASSERT_TRUE(showLines());
    EXPECT_EQ(count.inserts, 2);
    EXPECT_EQ(view_->shownWindow().first + view_->shownWindow().count, 3002u);
    EXPECT_TRUE(bufferText(buffer) == shownLines(*view_, true)) << "the text differs from the log's";
    const std::string last = "\n" + view_->log().messages().back().dateTime + ": last";
    EXPECT_EQ(bufferText(buffer).substr(bufferText(buffer).size() - last.size()), last);
    expectColours(*view_, true);

    // A new run starts from nothing, lines waiting to show included.
    view_->addMessage("dropped", LogMessage::Level::info);
    view_->clear();
    EXPECT_EQ(bufferText(buffer), "");
    view_->addMessage("first of the next run", LogMessage::Level::error);
    ASSERT_TRUE(showLines());
    EXPECT_TRUE(bufferText(buffer) == shownText(view_->text())) << "the text differs from the log's";
    EXPECT_EQ(view_->log().messages().size(), 1u);
    expectColours(*view_, true);
}

// Whether the view is scrolled to the end of a text taller than it.
bool showsTheEnd(LogView& view) {
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scrollerOf(view));
    const double end = gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
    return end > 0 && gtk_adjustment_get_value(adjustment) >= end - 0.5;
}

// The first line of the text, without its time.
std::string firstShownLine(GtkTextBuffer* buffer) {
    const std::string text = bufferText(buffer);
    const std::string line = text.substr(0, text.find('\n'));
    return line.substr(line.find(": ") + 2);
}

TEST_F(LogViewTest, AFloodIsKeptWholeWhileTheTextHoldsTheLinesAroundWhatShows) {
    constexpr size_t kLines = 100000;
    for (size_t i = 0; i < kLines; ++i) view_->addMessage("line " + std::to_string(i), LogMessage::Level::info);
    ASSERT_TRUE(showLines());
    GtkTextBuffer* buffer = bufferOf(*view_);
    EXPECT_EQ(view_->log().messages().size(), kLines);
    EXPECT_LE(size_t(gtk_text_buffer_get_line_count(buffer)), kFewestWindowLines) << "the text holds more than the view needs";
    EXPECT_TRUE(bufferText(buffer) == shownLines(*view_, true)) << "the text differs from the log's";
    EXPECT_TRUE(test::runMainLoopUntil([&] { return showsTheEnd(*view_); }, 5000)) << "the last line is not in view";
    EXPECT_EQ(bufferText(buffer).substr(bufferText(buffer).size() - 12), ": line 99999");
    // Sharing the log shares every line.
    const std::string all = view_->text();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), long(kLines - 1));
    EXPECT_EQ(all.substr(all.find(": ") + 2, 7), "line 0\n");

    // The bar beside the text moves through the whole log: each line it is moved to shows
    // at the top, with the lines after it.
    GtkWidget* bar = lineBarOf(*view_);
    ASSERT_TRUE(GTK_IS_SCROLLBAR(bar));
    EXPECT_TRUE(gtk_widget_get_visible(bar));
    GtkAdjustment* lines = gtk_scrollbar_get_adjustment(GTK_SCROLLBAR(bar));
    EXPECT_EQ(gtk_adjustment_get_upper(lines), double(kLines));
    GtkAdjustment* scrolled = gtk_scrolled_window_get_vadjustment(scrollerOf(*view_));
    for (size_t line : {size_t(0), size_t(50000), size_t(1)}) {
        SCOPED_TRACE(line);
        gtk_adjustment_set_value(lines, double(line));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return firstShownLine(buffer) == "line " + std::to_string(line); }, 5000))
            << "the text starts with " << firstShownLine(buffer);
        EXPECT_TRUE(bufferText(buffer) == shownLines(*view_, true)) << "the text differs from the log's";
        test::runMainLoopUntil([] { return false; }, 100);
        EXPECT_EQ(gtk_adjustment_get_value(scrolled), gtk_adjustment_get_lower(scrolled)) << "the line is not at the top";
    }
    // Back at the bar's end, the view shows the last line again and follows the log.
    gtk_adjustment_set_value(lines, gtk_adjustment_get_upper(lines));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return showsTheEnd(*view_) && view_->shownWindow().endsAtBottom; }, 5000));
    EXPECT_EQ(bufferText(buffer).substr(bufferText(buffer).size() - 12), ": line 99999");

    // Scrolled back, a new line brings the latest line into view.
    gtk_adjustment_set_value(lines, 10);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return firstShownLine(buffer) == "line 10"; }, 5000));
    view_->addMessage("the newest line", LogMessage::Level::error);
    ASSERT_TRUE(showLines());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return showsTheEnd(*view_); }, 5000));
    EXPECT_EQ(bufferText(buffer).substr(bufferText(buffer).size() - 17), ": the newest line");
    EXPECT_EQ(gtk_adjustment_get_upper(lines), double(kLines + 1));

    // The next run starts with an empty log, the bar gone.
    view_->clear();
    EXPECT_EQ(bufferText(buffer), "");
    EXPECT_TRUE(view_->log().messages().empty());
    EXPECT_FALSE(gtk_widget_get_visible(bar));
    view_->addMessage("first of the next run", LogMessage::Level::info);
    ASSERT_TRUE(showLines());
    EXPECT_TRUE(bufferText(buffer) == shownText(view_->text()));
}

TEST_F(LogViewTest, OnlyTheLogsOwnSettingsRenderItAgain) {
    GtkTextBuffer* buffer = bufferOf(*view_);
    view_->addMessage("", LogMessage::Level::info);
    for (int i = 0; i < 100; ++i) view_->addMessage("line " + std::to_string(i), LogMessage::Level::info);
    ASSERT_TRUE(showLines());
    InsertCount count(buffer);

    // A setting the log does not show (a run records as much) leaves its text alone.
    SettingsStore().setShowLineNumbers(!SettingsStore().showLineNumbers());
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(count.inserts, 0);

    // Turning the timestamps off shows every line without them at once.
    SettingsStore().setShowTimestampsInLog(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return count.inserts > 0; }, 5000));
    EXPECT_EQ(bufferText(buffer).substr(0, 15), "\nline 0\nline 1\n");
    EXPECT_TRUE(bufferText(buffer) == shownText(view_->text())) << "the text differs from the log's";
    EXPECT_EQ(count.inserts, 1);
    expectColours(*view_, false);

    // An empty line shown on its own is still followed by a line break.
    view_->clear();
    view_->addMessage("", LogMessage::Level::info);
    ASSERT_TRUE(showLines());
    view_->addMessage("after", LogMessage::Level::info);
    ASSERT_TRUE(showLines());
    EXPECT_EQ(bufferText(buffer), "\nafter");
}


// The latest line stays in view wherever the log is shown: in a narrow column whose
// lines wrap (their heights are measured a few at a time, after the lines arrive), in a
// place revealed only after its lines came, and after the view changes size. (Only the
// user's own scrolling takes it away from the end.)
TEST_F(LogViewTest, TheLatestLineStaysInViewWhileTheTextIsLaidOut) {
    struct Case {
        const char* name;
        int width;
        bool revealedLater;
    };
    for (const auto& c : {Case{"a wide log", 600, false}, Case{"a narrow column of wrapped lines", 160, false},
                          Case{"a log revealed after its lines came", 600, true}}) {
        SCOPED_TRACE(c.name);
        window_->unset_child();
        LogView view("Log");
        Gtk::Revealer revealer;
        revealer.set_transition_type(Gtk::RevealerTransitionType::NONE);
        revealer.set_child(view.widget());
        revealer.set_reveal_child(!c.revealedLater);
        // As wide as the case asks, at the window's left.
        revealer.set_halign(Gtk::Align::START);
        revealer.set_size_request(c.width, -1);
        window_->set_child(revealer);
        bool shown = false;
        view.onDidShowLines = [&] { shown = true; };
        for (int i = 0; i < 199; ++i)
            view.addMessage("line " + std::to_string(i) + " of a run that says a good deal about what it did", LogMessage::Level::info);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown; }, 5000));
        if (c.revealedLater) revealer.set_reveal_child(true);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return showsTheEnd(view); }, 5000));
        // Layout that is still under way does not take the end out of view again.
        test::runMainLoopUntil([] { return false; }, 300);
        EXPECT_TRUE(showsTheEnd(view));

        // The next line comes into view too.
        shown = false;
        view.addMessage("the last line", LogMessage::Level::error);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown; }, 5000));
        EXPECT_TRUE(test::runMainLoopUntil([&] { return showsTheEnd(view); }, 5000));

        // A narrower view makes the text taller: the end stays in view.
        revealer.set_size_request(c.width / 2, -1);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return showsTheEnd(view); }, 5000));
        test::runMainLoopUntil([] { return false; }, 300);
        EXPECT_TRUE(showsTheEnd(view));
        revealer.unset_child();
        window_->unset_child();
    }
}

}  // namespace
}  // namespace velmora
