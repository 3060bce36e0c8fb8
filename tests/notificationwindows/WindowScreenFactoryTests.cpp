// Values a notification-run script presents open in windows of their computed size.

#include "WindowScreenFactory.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace velmora {
namespace {

// A virtual display of this process's own; it ends with this process.
bool startVirtualDisplay() {
    // With -displayfd, Xvfb picks a free display itself and writes its number and a newline to
    // this pipe once it is ready. No number has to be agreed on, and parallel runs do not collide.
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The setting survives the exec, so the kernel sends Xvfb SIGTERM when its parent dies,
        // even after a crash.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit skips the exit handlers and buffered output
        // copied from the parent.
        _exit(127);
    }
    // The parent must close its own write end. Otherwise, if Xvfb cannot start, the read below
    // would never see the end of the pipe and would block for good.
    close(fds[1]);
    if (pid < 0) return false;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    // The pipe closed before any digit came, as it does when the exec fails.
    if (number.empty()) return false;
    // The number 99 becomes ":99". These variables must be set before GTK opens its display, since
    // it reads them then.
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
    // Together with the x11 backend, this keeps the windows off a developer's own Wayland session.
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
    // This list belongs to GTK and is not released here, unlike the items taken from it.
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window))) list.push_back(window);
        // g_list_model_get_item returned a new reference. The pointer in the list stays usable
        // because GTK holds a toplevel until it is destroyed, so don't use it after that.
        g_object_unref(window);
    }
    return list;
}

// Searches depth first, the widget itself included, and returns null if there is no label.
GtkWidget* findLabel(GtkWidget* widget) {
    if (GTK_IS_LABEL(widget)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findLabel(child)) return found;
    return nullptr;
}

// The display is started once for the suite and shared by its tests. TearDown destroys the windows
// left open, so that each test can count from zero.
class NotificationWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startVirtualDisplay()) << "Xvfb did not start"; }
    void TearDown() override {
        // windows() returns a copy, so destroying a window does not disturb the loop although
        // GTK's own list shrinks.
        for (GtkWindow* window : windows()) gtk_window_destroy(window);
    }
    std::vector<std::string> opened;
    // Records the addresses instead of handing them to a desktop.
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
    GtkWidget* label = findLabel(GTK_WIDGET(window));
    ASSERT_TRUE(label);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Water the plants");

    // gdk_pixbuf_new already returns an owned reference; adopt takes it over without adding
    // another, which would leak.
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 200, 100), adopt);
    WindowScreenFactory::present(factory.image(PlatformImage::fromPixbuf(pixbuf.get())), {300, 150});
    // The text window is still open, so the image makes two.
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 2; }));
}

// All labels and button titles under `widget`, in order, each followed by "|".
std::string texts(GtkWidget* widget) {
    std::string all;
    if (GTK_IS_LABEL(widget)) all += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "|";
    // A button's title is a label inside the button, so going down the tree finds it without a
    // case for buttons.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) all += texts(child);
    return all;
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
    // The header comes first, then the cells from left to right. A cell's title and subtitle share
    // one label, so there is a newline and no "|" between "Apples" and "fresh".
    EXPECT_EQ(texts(GTK_WIDGET(window)), "Name|Price|Apples\nfresh|Buy|");
}

TEST_F(NotificationWindows, AWebPageShowsInAWebViewOnceTheEngineRunsAndIsExplainedBeforeThat) {
    const NotificationWebContent page{NotificationWebContent::HTML{"<h1>Plants</h1>", std::string("not a base")}};
    // This process has not started the web engine yet: the window says why there is no page.
    WindowScreenFactory::present(factory.web(page, nullptr), {320, 200});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    EXPECT_EQ(texts(GTK_WIDGET(windows()[0])), std::string(WebViewUnavailableError::lateStart().what()) + "|");
    // Without this the wait for exactly one window below would count the old one too.
    gtk_window_destroy(windows()[0]);

    // Has to stay after the first half, which needs a process where the engine is not prepared.
    ASSERT_TRUE(VelmoraWebViewConfiguration::prepareProcess());
    WindowScreenFactory::present(factory.web(page, nullptr), {320, 200});
    ASSERT_TRUE(test::runMainLoopUntil([] { return windows().size() == 1; }));
    GtkWidget* child = gtk_window_get_child(windows()[0]);
    ASSERT_TRUE(child);
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(child), "WebKitWebView");
}

TEST_F(NotificationWindows, FilesAndAddressesOpenWithTheDesktop) {
    WindowScreenFactory::present(factory.quickLook("file:///tmp/report.pdf"), {320, 384});
    WindowScreenFactory::present(factory.web({NotificationWebContent::URL{"https://example.org"}}, nullptr), {320, 384});
    // Checked without running the main loop, so both addresses must have been handed over by the
    // time present returned. Web content given as a URL goes to the callback, while the HTML page
    // above got a window.
    EXPECT_EQ(opened, (std::vector<std::string>{"file:///tmp/report.pdf", "https://example.org"}));
    EXPECT_TRUE(windows().empty());
}

TEST(NotificationWindowSizes, TextWantsTheHeightOfItsLines) {
    WindowScreenFactory factory{nullptr};
    // One line wants 44 and three want 84, which is 20 a line plus 24. Sixty characters without a
    // break want 64, so they count as two lines at this width. The longest text stops at the 400
    // offered.
    struct Case {
        std::string text;
        double height;
    } cases[] = {{"short", 44}, {"one\ntwo\nthree", 84}, {std::string(60, 'x'), 64}, {std::string(10000, 'x'), 400}};
    for (const auto& c : cases) EXPECT_EQ(factory.desiredTextSize(c.text, {320, 400}), (Size{320, c.height})) << c.text.size();
}

}  // namespace
}  // namespace velmora
