// Values a notification-run script presents open in windows of their computed size.

#include "desktop/delivery/NotificationScriptRunner.h"
#include "desktop/delivery/WindowScreenFactory.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "desktop/clipboard/ClipboardPasteboard.h"
#include "platform/GRef.h"
#include "support/PictureInk.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace velmora {
namespace {

// A virtual display of this process's own; it ends with this process.
bool startVirtualDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) return false;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
    g_unsetenv("WAYLAND_DISPLAY");
    g_setenv("GDK_BACKEND", "x11", TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    g_setenv("GTK_A11Y", "none", TRUE);
    // Web pages in a container run as root: as the web tests start them.
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    return true;
}

// The windows shown now, newest first.
std::vector<GtkWindow*> windows() {
    std::vector<GtkWindow*> list;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window))) list.push_back(window);
        g_object_unref(window);
    }
    return list;
}

// The text a text view under `widget` holds, or none.
std::optional<std::string> textViewText(GtkWidget* widget) {
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        GCharPtr text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
        return std::string(text.get());
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto found = textViewText(child)) return found;
    return std::nullopt;
}

class NotificationWindows : public ::testing::Test {
protected:
    // One display for every fixture of this file: GTK stays on the display it opened first.
    static void SetUpTestSuite() {
        static const bool started = startVirtualDisplay();
        ASSERT_TRUE(started) << "Xvfb did not start";
    }
    void TearDown() override {
        for (GtkWindow* window : windows()) gtk_window_destroy(window);
    }
    std::vector<std::string> opened;
    WindowScreenFactory factory{[this](const std::string& url) { opened.push_back(url); }};
};

TEST_F(NotificationWindows, TextAndImagesOpenInWindowsOfTheirSize) {
    WindowScreenFactory::present(factory.text("Water the plants"), {320, 100});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    GtkWindow* window = windows()[0];
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(textViewText(GTK_WIDGET(window)), "Water the plants");
    // Made outside any script's run: there is no script to name the window after.
    EXPECT_STREQ(gtk_window_get_title(window), "Velmora");

    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 200, 100), adopt);
    WindowScreenFactory::present(factory.image(PlatformImage::fromPixbuf(pixbuf.get())), {300, 150});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 2; }));
}

TEST_F(NotificationWindows, ShownWindowsTurnDarkAndLightAsTheAppsThemeChanges) {
    WindowScreenFactory::present(factory.text("Water the plants"), {320, 100});
    ASSERT_TRUE(test::runMainLoopUntil([] { return !windows().empty(); }));
    auto drawsDark = [] {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return bool(dark);
    };
    // Written as the theme picker writes it, while the window shows.
    SettingsStore settings;
    ASSERT_TRUE(settings.setTheme(Theme::dark));
    EXPECT_TRUE(test::runMainLoopUntil(drawsDark));
    ASSERT_TRUE(settings.setTheme(Theme::light));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !drawsDark(); }));
    settings.setTheme(Theme::system);
}

// A text of megabytes on one line held the agent for seconds while it was laid out (and
// ten times as long for ten times as much), and a megabyte of short lines for minutes:
// the window shows the text's start, as the app's preview does, and says so.
TEST_F(NotificationWindows, ALongTextShowsItsStartAndSaysItIsCut) {
    const std::string text = std::string(3 << 20, 'x');
    WindowScreenFactory::present(factory.text(text), {400, 400});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    EXPECT_EQ(textViewText(GTK_WIDGET(windows()[0])),
              QuickLook::previewOfText(text).cutNotice() + "\n\n" + std::string(kMaximumShownLineCharacters, 'x') + " … (" +
                  std::to_string(QuickLook::kPreviewTextLimit - kMaximumShownLineCharacters) + " more characters)");
    gtk_window_destroy(windows()[0]);

    std::string lines;
    for (int i = 0; i < 200000; ++i) lines += "line\n";
    WindowScreenFactory::present(factory.text(lines), {400, 400});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1 && gtk_widget_get_mapped(GTK_WIDGET(windows()[0])); }));
    EXPECT_EQ(textViewText(GTK_WIDGET(windows()[0])), lines);
}

// All labels and button titles under `widget`, in order, each followed by "|".
std::string texts(GtkWidget* widget) {
    std::string all;
    if (GTK_IS_LABEL(widget)) all += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "|";
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) all += texts(child);
    return all;
}

// The texts under `widget` a screen reader announces as headings, each followed by "|".
std::string headings(GtkWidget* widget) {
    std::string all;
    if (GTK_IS_LABEL(widget) && gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)) == GTK_ACCESSIBLE_ROLE_HEADING)
        all += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "|";
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        all += headings(child);
    return all;
}

GtkListView* findList(GtkWidget* widget) {
    if (GTK_IS_LIST_VIEW(widget)) return GTK_LIST_VIEW(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkListView* found = findList(child)) return found;
    return nullptr;
}

// The row widgets `list` has built, top to bottom.
std::vector<GtkWidget*> builtRows(GtkListView* list) {
    std::vector<GtkWidget*> rows;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)); child; child = gtk_widget_get_next_sibling(child))
        rows.push_back(child);
    return rows;
}

TEST_F(NotificationWindows, ATableShowsItsRowsAndCells) {
    auto table = std::make_shared<UITableBridge>();
    auto header = std::make_shared<UITableRowBridge>();
    header->addText("Name", std::nullopt);
    header->addText("Price", std::nullopt)->rightAligned();
    table->addRow(header);
    auto row = std::make_shared<UITableRowBridge>();
    row->addText("Apples", "fresh");
    row->addButton("Buy");
    table->addRow(row);
    WindowScreenFactory::present(factory.table(table), {320, 88});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    GtkWindow* window = windows()[0];
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 88);
    EXPECT_EQ(texts(GTK_WIDGET(window)), "Name|Price|Apples|fresh|Buy|");
    // The script marked no row as a header: no text is announced as one.
    EXPECT_EQ(headings(GTK_WIDGET(window)), "");
}

// A table of a hundred thousand rows opens at once: the window builds the rows on
// screen, not every row (built whole, it held the agent for most of a minute), and the
// last row is a scroll away.
TEST_F(NotificationWindows, ALongTableBuildsOnlyTheRowsItShows) {
    constexpr int kRows = 100000;
    auto table = std::make_shared<UITableBridge>();
    for (int i = 0; i < kRows; ++i) {
        auto row = std::make_shared<UITableRowBridge>();
        row->addText("Row " + std::to_string(i), std::nullopt);
        table->addRow(row);
    }
    WindowScreenFactory::present(factory.table(table), {320, 440});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1 && gtk_widget_get_mapped(GTK_WIDGET(windows()[0])); }));
    GtkListView* list = findList(GTK_WIDGET(windows()[0]));
    ASSERT_TRUE(list);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return texts(GTK_WIDGET(list)).rfind("Row 0|Row 1|", 0) == 0; }))
        << texts(GTK_WIDGET(list)).substr(0, 200);
    EXPECT_LT(builtRows(list).size(), 1000u);
    GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list));
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_adjustment_get_upper(scroll) >= 44.0 * kRows; }))
        << "the scroll bar reaches " << gtk_adjustment_get_upper(scroll) << " of every row's " << 44.0 * kRows;
    gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll));
    const std::string last = "Row " + std::to_string(kRows - 1) + "|";
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        const std::string shown = texts(GTK_WIDGET(list));
        return shown.size() >= last.size() && shown.compare(shown.size() - last.size(), last.size(), last) == 0;
    })) << "the last row never showed";
    EXPECT_LT(builtRows(list).size(), 1000u);
}

TEST_F(NotificationWindows, AWebPageShowsInAWebViewOnceTheEngineRunsAndIsExplainedBeforeThat) {
    const NotificationWebContent page{NotificationWebContent::HTML{"<h1>Plants</h1>", std::string("not a base")}};
    // This process has not started the web engine yet: the window says why there is no page.
    WindowScreenFactory::present(factory.web(page, nullptr), {320, 200});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    EXPECT_EQ(texts(GTK_WIDGET(windows()[0])), std::string(WebViewUnavailableError::lateStart().what()) + "|");
    gtk_window_destroy(windows()[0]);

    ASSERT_TRUE(VelmoraWebViewConfiguration::prepareProcess());
    WindowScreenFactory::present(factory.web(page, nullptr), {320, 200});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    GtkWidget* child = gtk_window_get_child(windows()[0]);
    ASSERT_TRUE(child);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(child), "WebKitWebView");
}

// Scripts run as a click on their notification runs them, in this process: what they
// present opens in the windows the agent makes. Placed after the web page's test: the
// web engine starts before any script engine of the process, as in the agent.
class NotificationRunWindows : public NotificationWindows {
protected:
    // Runs `source` as the script `name` and returns the window it opened.
    GtkWindow* run(const std::string& name, const std::string& source) {
        test::writeFile(scripts / (name + ".js"), source);
        const auto before = windows();
        // The run's end, and the error it ended with.
        auto ended = std::make_shared<std::optional<std::optional<std::string>>>();
        runner->run(name, platform::DeliveredNotification{}, {}, [ended](std::optional<std::string> error) { *ended = error; });
        GtkWindow* opened = nullptr;
        // A run makes a new script context and its window: a busy machine takes seconds.
        test::runMainLoopUntil(
            [&] {
                for (GtkWindow* window : windows())
                    if (std::find(before.begin(), before.end(), window) == before.end()) opened = window;
                return opened && ended->has_value();
            },
            30000);
        EXPECT_TRUE(ended->has_value()) << name << " did not end";
        if (ended->has_value()) {
            EXPECT_EQ(**ended, std::nullopt) << name << " failed; it logged " << log;
        }
        return opened;
    }

    std::filesystem::path scripts = test::makeTempDir("scripts");
    std::string log;
    std::shared_ptr<NotificationScriptRunner> runner = std::make_shared<NotificationScriptRunner>(
        ScriptsFolderLocator::create(scripts),
        NotificationScriptRunner::Host{std::make_shared<WindowScreenFactory>(nullptr), &WindowScreenFactory::present, nullptr},
        [this](LogLevel, const std::string& line) { log += line + "\n"; });
};

// A 2×2 PNG.
constexpr const char* kPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGO4o6GhscCGQSPgxP///wEjfAZuDu9vtAAAAABJRU5ErkJggg==";

TEST_F(NotificationRunWindows, EachWindowIsTitledAfterTheScriptThatPresentedIt) {
    struct Case {
        std::string script, source;
    } cases[] = {
        {"Water Text", "QuickLook.present('Water the fern')"},
        {"Plant Photo", std::string("QuickLook.present(Image.fromData(Data.fromBase64String('") + kPNG + "')))"},
        {"Watering Table", "const t = new UITable(); const r = new UITableRow(); r.addText('Fern'); t.addRow(r); t.present()"},
    };
    // All stay open side by side, as a user's windows do, each telling which script it is from.
    std::vector<std::string> titles;
    for (const auto& c : cases) {
        GtkWindow* window = run(c.script, c.source);
        ASSERT_TRUE(window) << c.script << " opened no window; it logged " << log;
        titles.push_back(gtk_window_get_title(window));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Water Text — Velmora", "Plant Photo — Velmora", "Watering Table — Velmora"}));
}

// A notification-run script copies to the desktop's clipboard, where other programs
// paste from, and pastes what they copied: the agent's pasteboard is the display's.
TEST_F(NotificationRunWindows, AScriptCopiesToAndPastesFromTheDisplaysClipboard) {
    platform::Pasteboard::setGeneral(std::make_shared<DisplayPasteboard>());
    auto runScript = [&](const std::string& name, const std::string& source) {
        test::writeFile(scripts / (name + ".js"), source);
        auto ended = std::make_shared<std::optional<std::optional<std::string>>>();
        runner->run(name, platform::DeliveredNotification{}, {}, [ended](std::optional<std::string> error) { *ended = error; });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return ended->has_value(); })) << name << " did not end";
        if (ended->has_value()) {
            EXPECT_EQ(**ended, std::nullopt) << name << " failed; it logged " << log;
        }
    };
    ASSERT_TRUE(gtk_init_check());
    // Another program: a connection of its own to the same display.
    GdkDisplay* other = gdk_display_open(gdk_display_get_name(gdk_display_get_default()));
    ASSERT_TRUE(other);
    GdkClipboard* othersClipboard = gdk_display_get_clipboard(other);

    gdk_clipboard_set_text(othersClipboard, "Repot the cactus");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
            return !gdk_clipboard_is_local(clipboard) &&
                   gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/plain;charset=utf-8");
        },
        10000));
    runScript("Paste Cactus", "const pasted = Pasteboard.paste(); if (pasted !== 'Repot the cactus') throw new Error('pasted ' + pasted)");

    runScript("Copy Fern", "Pasteboard.copy('Water the fern')");
    struct Read {
        bool done = false;
        std::string text;
    } read;
    // The display tells the other program of the new owner's formats a moment later.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        return !gdk_clipboard_is_local(othersClipboard) &&
               gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(othersClipboard), "text/plain;charset=utf-8");
    })) << "nothing was copied to the display's clipboard";
    gdk_clipboard_read_text_async(
        othersClipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<Read*>(data);
            GCharPtr text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
            read->text = text ? text.get() : "(none)";
            read->done = true;
        },
        &read);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return read.done; }));
    EXPECT_EQ(read.text, "Water the fern");
    gdk_display_close(other);
    platform::Pasteboard::setGeneral(nullptr);
}

// A cell of a megabyte shows its start, as in the app: laid out whole it held the agent
// for seconds.
TEST_F(NotificationRunWindows, ACellOfAMegabyteShowsItsStart) {
    GtkWindow* window = run("Long Cell", "const t = new UITable(); const r = new UITableRow()\n"
                                         "r.addText('x'.repeat(1 << 20), 'y'.repeat(1 << 20)); r.addButton('b'.repeat(1 << 20))\n"
                                         "t.addRow(r); t.present()");
    ASSERT_TRUE(window) << "no window; it logged " << log;
    const auto cut = [](char c) { return std::string(kMaximumCellCharacters, c) + "…"; };
    EXPECT_NE(texts(GTK_WIDGET(window)).find(cut('x') + "|" + cut('y') + "|" + cut('b') + "|"), std::string::npos);
}

// The buttons under `widget` whose titles start with `prefix`.
void buttonsTitled(GtkWidget* widget, const std::string& prefix, std::vector<GtkWidget*>& into) {
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) &&
        std::string(gtk_button_get_label(GTK_BUTTON(widget))).rfind(prefix, 0) == 0)
        into.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        buttonsTitled(child, prefix, into);
}

// The list holds rows above and below the window and fills them again, off screen, as
// it scrolls. A screen reader lists those rows too: a button it presses in one of them
// reaches the script (GTK's own press did nothing there until the row came on screen).
TEST_F(NotificationRunWindows, AButtonInARowFilledOffScreenAnswersAPress) {
    test::writeFile(scripts / "Long Table.js", R"(
        const table = new UITable()
        await new Promise(resolve => {
            for (let i = 0; i < 1000; i++) {
                const row = new UITableRow()
                row.addText("Row " + i)
                row.addButton("Take " + i).onTap = () => { log("took " + i); resolve() }
                table.addRow(row)
            }
            table.present()
        })
    )");
    auto ended = std::make_shared<std::optional<std::optional<std::string>>>();
    runner->run("Long Table", platform::DeliveredNotification{}, {}, [ended](std::optional<std::string> error) { *ended = error; });
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1 && gtk_widget_get_mapped(GTK_WIDGET(windows()[0])); }))
        << log;
    GtkListView* list = findList(GTK_WIDGET(windows()[0]));
    ASSERT_TRUE(list);
    GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_adjustment_get_upper(scroll) >= 44.0 * 1000; }));
    gtk_adjustment_set_value(scroll, gtk_adjustment_get_upper(scroll) / 2);
    // A button of a row the list filled after the jump, below or above the window.
    GtkWidget* offScreen = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        std::vector<GtkWidget*> buttons;
        buttonsTitled(GTK_WIDGET(list), "Take ", buttons);
        for (GtkWidget* button : buttons)
            if (std::stoi(gtk_button_get_label(GTK_BUTTON(button)) + 5) >= 300 && !gtk_widget_get_mapped(button)) offScreen = button;
        return offScreen != nullptr;
    })) << "no row was filled off screen";
    const std::string title = gtk_button_get_label(GTK_BUTTON(offScreen));
    gtk_widget_activate(offScreen);  // as a screen reader's press does
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended->has_value(); })) << "the press did not reach the script; it logged " << log;
    EXPECT_EQ(**ended, std::nullopt) << log;
    EXPECT_NE(log.find("took " + title.substr(5)), std::string::npos) << log;
}

TEST_F(NotificationRunWindows, TheTextsOfHeaderRowsAreAnnouncedAsHeadings) {
    GtkWindow* window = run("Header", R"(
        const table = new UITable()
        for (const [texts, header] of [[["Plant", "Last watered"], true], [["Fern", "Monday"], false],
                                       [["Indoor"], true], [["Cactus", "Sunday"], false]]) {
            const row = new UITableRow()
            row.isHeader = header
            for (const text of texts) row.addText(text)
            row.addButton("Water")
            table.addRow(row)
        }
        const subtitled = new UITableRow()
        subtitled.isHeader = true
        subtitled.addText("Outdoor", "by the door")
        table.addRow(subtitled)
        table.present()
    )");
    ASSERT_TRUE(window) << log;
    // A header row's buttons stay buttons; the other rows' texts stay plain labels.
    EXPECT_EQ(headings(GTK_WIDGET(window)), "Plant|Last watered|Indoor|Outdoor|by the door|");
    EXPECT_EQ(texts(GTK_WIDGET(window)),
              "Plant|Last watered|Water|Fern|Monday|Water|Indoor|Water|Cactus|Sunday|Water|Outdoor|by the door|");
}

TEST_F(NotificationRunWindows, EveryRowOfATableShowsInFullInTheWindowSizedForIt) {
    struct Row {
        const char* make;  // the script's lines that fill `row`
        double height;
    };
    const Row header{"row.isHeader = true; row.addText('Plant'); row.addText('Last watered')", 44};
    const Row twoLines{"row.addText('Fern', 'Kitchen'); row.addButton('Watered')", 44};
    const Row image{"row.addText('Cactus', 'Hall'); row.addImage(image); row.addButton('Skip')", 44};
    struct Case {
        const char* name;
        bool separators;
        std::vector<Row> rows;
    } cases[] = {
        {"a header and rows of two lines", false, {header, twoLines, image, twoLines}},
        {"with separator lines", true, {header, twoLines, image, twoLines}},
        {"rows of their own heights", true, {{header.make, 60}, {image.make, 80}, {twoLines.make, 50}}},
        // Rows past the room are not in the window's height: the window scrolls to them.
        {"more rows than the room holds", false, std::vector<Row>(15, twoLines)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = std::string("const image = Image.fromData(Data.fromBase64String('") + kPNG +
                             "'))\nconst table = new UITable()\ntable.showSeparators = " + (c.separators ? "true" : "false") + "\n";
        for (const auto& row : c.rows)
            source += std::string("{ const row = new UITableRow(); row.height = ") + std::to_string(row.height) + "; " + row.make +
                      "; table.addRow(row) }\n";
        source += "table.present()\n";
        GtkWindow* window = run("Rows", source);
        ASSERT_TRUE(window) << log;
        GtkListView* list = findList(GTK_WIDGET(window));
        ASSERT_TRUE(list);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return builtRows(list).size() == c.rows.size(); }))
            << builtRows(list).size() << " rows built";
        ASSERT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_height(builtRows(list).front()) > 0; }))
            << "the table was never laid out";
        // The window is as high as the rows the run context counted in, and those rows end
        // at its lower edge, each as high as the script asked and starting where the ones
        // above it end; the rows past them are reached by scrolling.
        // The room: the first rows whose heights together stay below the largest view.
        double total = 0, fitting = 0;
        for (const auto& row : c.rows) {
            total += row.height;
            if (total < NotificationScriptRunner::maximumViewSize.height && fitting == total - row.height) fitting = total;
        }
        const int room = int(fitting);
        // The window takes the height it was sized for once it is laid out at that size,
        // which a busy machine does a few frames after the rows were first laid out.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_get_height(GTK_WIDGET(window)) == room; }, 10000))
            << "the window is " << gtk_widget_get_height(GTK_WIDGET(window)) << " high, not " << room;
        GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(list));
        ASSERT_TRUE(scroll);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_adjustment_get_upper(scroll) == total; }))
            << "the list is " << gtk_adjustment_get_upper(scroll) << " high, not " << total;
        // Each row where the ones above it end, once the list is laid out at its height.
        auto rowsInPlace = [&] {
            double top = 0;
            for (size_t i = 0; i < c.rows.size() && top < room; ++i) {
                graphene_rect_t bounds;
                if (!gtk_widget_compute_bounds(builtRows(list)[i], GTK_WIDGET(list), &bounds) || bounds.origin.y != top ||
                    bounds.size.height != c.rows[i].height)
                    return false;
                top += c.rows[i].height;
            }
            return true;
        };
        test::runMainLoopUntil(rowsInPlace, 10000);
        double top = 0;
        for (size_t i = 0; i < c.rows.size() && top < room; ++i) {
            graphene_rect_t bounds;
            ASSERT_TRUE(gtk_widget_compute_bounds(builtRows(list)[i], GTK_WIDGET(list), &bounds));
            EXPECT_EQ(bounds.origin.y, top) << "row " << i;
            EXPECT_EQ(bounds.size.height, c.rows[i].height) << "row " << i;
            top += c.rows[i].height;
        }
        // Scrolled to its end, the list shows its last row in full at its lower edge.
        gtk_adjustment_set_value(scroll, total - gtk_adjustment_get_page_size(scroll));
        GtkWidget* last = builtRows(list).back();
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            graphene_rect_t bounds;
            return gtk_widget_compute_bounds(last, GTK_WIDGET(list), &bounds) && bounds.size.height == c.rows.back().height &&
                   bounds.origin.y + bounds.size.height == gtk_widget_get_height(GTK_WIDGET(list));
        })) << "the last row does not end at the lower edge";
        gtk_window_destroy(window);
    }
}

// The first picture at or under `widget`.
GtkWidget* findPicture(GtkWidget* widget) {
    if (GTK_IS_PICTURE(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findPicture(child)) return found;
    return nullptr;
}

// What `widget` shows, drawn by its window's renderer, as ink; saved as `name` for a person
// to look at.
test::Ink shownInk(GtkWidget* widget, const std::string& name) {
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GRef<GdkPaintable> paintable(gtk_widget_paintable_new(widget), adopt);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return {};
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GRef<GdkTexture> texture(gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &viewport),
                             adopt);
    gsk_render_node_unref(node);
    if (!texture) return {};
    const auto path = test::pictureFolder() / (name + ".png");
    gdk_texture_save_to_png(texture.get(), path.c_str());
    std::printf("picture: %s\n", path.c_str());
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr), adopt);
    return pixbuf ? test::inkOf(pixbuf.get()) : test::Ink{};
}

TEST_F(NotificationRunWindows, SymbolsInTableRowsAreDrawnAtTheSizeTheirCellShowsThem) {
    const std::vector<std::string> names = {"bitcoinsign.circle", "sparkles", "star.fill", "plus.viewfinder"};
    // Rows of a symbol image each, the symbol from `image` (an expression of `name`).
    const auto table = [&](const std::string& image) {
        std::string source = "const table = new UITable()\n";
        for (const auto& name : names)
            source += "{ const name = '" + name + "'; const row = new UITableRow(); row.height = 60; row.addImage(" + image +
                      "); table.addRow(row) }\n";
        return source + "table.present()\n";
    };
    // The pictures of the rows, once laid out.
    const auto pictures = [&](GtkWindow* window) {
        std::vector<GtkWidget*> found;
        GtkListView* list = findList(GTK_WIDGET(window));
        EXPECT_TRUE(list && test::runMainLoopUntil([&] {
            const auto rows = builtRows(list);
            return rows.size() == names.size() && findPicture(rows.back()) && gtk_widget_get_height(findPicture(rows.back())) > 0;
        })) << "the rows were never laid out";
        if (list)
            for (GtkWidget* row : builtRows(list)) found.push_back(findPicture(row));
        return found;
    };

    GtkWindow* symbols = run("Symbol Rows", table("SFSymbol.named(name).image"));
    ASSERT_TRUE(symbols) << log;
    const auto shown = pictures(symbols);
    ASSERT_EQ(shown.size(), names.size());
    // The cell shows its 17-point symbol as large as its height allows.
    const int side = std::min(gtk_widget_get_width(shown[0]), gtk_widget_get_height(shown[0]));
    ASSERT_GT(side, 34);
    std::vector<test::Ink> drawn;
    for (size_t i = 0; i < names.size(); ++i) drawn.push_back(shownInk(shown[i], "symbol " + names[i]));

    // The same symbols drawn at that many points, as plain pixels: these show pixel for pixel.
    GtkWindow* references = run("Reference Rows", table("(() => { const s = SFSymbol.named(name); s.applyFont(Font.systemFont(" +
                                                        std::to_string(side) + ")); return Image.fromData(Data.fromPNG(s.image)) })()"));
    ASSERT_TRUE(references) << log;
    const auto referenceShown = pictures(references);
    ASSERT_EQ(referenceShown.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(gtk_widget_get_width(referenceShown[i]), gtk_widget_get_width(shown[i]));
        ASSERT_EQ(gtk_widget_get_height(referenceShown[i]), gtk_widget_get_height(shown[i]));
        // A 17-pixel bitmap enlarged to the cell blurs all along its edges.
        EXPECT_LT(test::mismatch(drawn[i], shownInk(referenceShown[i], "reference " + names[i])), 1.0);
    }
}

TEST_F(NotificationRunWindows, APresentedSymbolFillsItsWindowDrawnAtThatSize) {
    const auto pictureOf = [&](GtkWindow* window) {
        GtkWidget* picture = nullptr;
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            picture = findPicture(GTK_WIDGET(window));
            return picture && gtk_widget_get_height(picture) > 0;
        })) << "the picture was never laid out";
        return picture;
    };
    for (const char* name : {"bitcoinsign.circle", "sparkles"}) {
        SCOPED_TRACE(name);
        GtkWindow* symbol = run("Symbol Look", std::string("QuickLook.present(SFSymbol.named('") + name + "').image)");
        ASSERT_TRUE(symbol) << log;
        GtkWidget* shown = pictureOf(symbol);
        ASSERT_TRUE(shown);
        // The window is as wide as the room, square as the symbol: far more than 17 points.
        const int width = gtk_widget_get_width(shown), height = gtk_widget_get_height(shown), side = std::min(width, height);
        ASSERT_GT(side, 100);
        const test::Ink drawn = shownInk(shown, std::string("presented ") + name);
        gtk_window_destroy(symbol);
        // The same symbol drawn at that many points, as plain pixels, in a window of the same size.
        GtkWindow* reference = run("Reference Look", std::string("const s = SFSymbol.named('") + name +
                                                         "'); s.applyFont(Font.systemFont(" + std::to_string(side) +
                                                         ")); QuickLook.present(Image.fromData(Data.fromPNG(s.image)))");
        ASSERT_TRUE(reference) << log;
        GtkWidget* referenceShown = pictureOf(reference);
        ASSERT_TRUE(referenceShown);
        ASSERT_EQ(gtk_widget_get_width(referenceShown), width);
        ASSERT_EQ(gtk_widget_get_height(referenceShown), height);
        // Enlarged from its 17 pixels, the symbol would blur all along its edges.
        EXPECT_LT(test::mismatch(drawn, shownInk(referenceShown, std::string("presented reference ") + name)), 1.0);
        gtk_window_destroy(reference);
    }
}

TEST_F(NotificationWindows, AFileToLookAtOpensWithTheDesktopAndWebPagesShowInTheWindow) {
    WindowScreenFactory::present(factory.quickLook("file:///tmp/report.pdf"), {320, 384});
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///tmp/report.pdf"}));
    EXPECT_TRUE(windows().empty());
    // A web address and a file a script shows in a web view stay in the notification's
    // window, as HTML does: nothing opens outside it.
    ASSERT_TRUE(VelmoraWebViewConfiguration::prepareProcess());
    for (const NotificationWebContent& page : {NotificationWebContent{NotificationWebContent::URL{"http://127.0.0.1:9/page"}},
                                               NotificationWebContent{NotificationWebContent::FilePath{"/tmp/page.html"}}}) {
        WindowScreenFactory::present(factory.web(page, nullptr), {320, 384});
        ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
        GtkWidget* child = gtk_window_get_child(windows()[0]);
        ASSERT_TRUE(child);
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(child), "WebKitWebView");
        gtk_window_destroy(windows()[0]);
    }
    EXPECT_EQ(opened.size(), 1u);
}

TEST(NotificationWindowSizes, TextWantsTheHeightOfItsLines) {
    WindowScreenFactory factory{nullptr};
    struct Case {
        std::string text;
        double height;
    } cases[] = {{"short", 44}, {"one\ntwo\nthree", 84}, {std::string(60, 'x'), 64}, {std::string(10000, 'x'), 400}};
    for (const auto& c : cases) EXPECT_EQ(factory.desiredTextSize(c.text, {320, 400}), (Size{320, c.height})) << c.text.size();
}

}  // namespace
}  // namespace velmora
