// Scripts run with the app's run context over a real window: an alert the user types
// into and answers, a table whose row the user selects.

#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/apprun/model/AppScriptRun.h"
#include "desktop/clipboard/ClipboardPasteboard.h"
#include "desktop/windows/TableRowLayout.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/runcontexts/XCallbackURLManager.h"
#include "Velmora/widgetpreview/WidgetPreviewScreen.h"
#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"
#include "support/Display.h"
#include "support/Contrast.h"
#include "support/ScreenPng.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace velmora {
namespace {

struct WindowOwner : AppExecutorHooksDelegate {
    Gtk::Window* window = nullptr;
    Gtk::Window* presentationWindow() override { return window; }
};

// The one log of a run in the app, as a screen hears it: "info: …", "warning: …",
// "error: …", then "end: <error or nil>".
struct RunLog : AppScriptRunDelegate {
    std::vector<std::string> lines;
    int ends = 0;
    void appScriptRunDidLog(LogMessage::Level level, const std::string& line) override {
        static const char* const names[] = {"info: ", "warning: ", "error: "};
        lines.push_back(names[int(level)] + line);
    }
    void appScriptRunDidFinish(const std::optional<std::string>& error) override {
        ++ends;
        lines.push_back("end: " + error.value_or("nil"));
    }
};

using test::findWidget;

Gtk::Window* windowAbove(Gtk::Window& parent) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && window->get_visible()) return window;
    return nullptr;
}

Gtk::Button* buttonTitled(Gtk::Window& window, const char* title) {
    return findWidget<Gtk::Button>(window, [title](Gtk::Button& b) { return b.get_label() == title; });
}

// Activates the list's row at `position` as a click or Enter on it does.
void activateRow(Gtk::ListView& list, guint position) {
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(list.gobj()), "list.activate-item", "u", position));
}

// Brings the list's row at `position` on screen, as scrolling to it does.
void scrollTo(Gtk::ListView& list, guint position) {
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(list.gobj()), "list.scroll-to-item", "u", position));
}

// The numbers N of the rows the list has made (or only those it shows on screen), read
// from their "Tap N" buttons; a row whose other cell does not read "Row N" / "sub N"
// fails the test (a row filled again with one row's texts and another row's button).
std::vector<int> rowsShown(Gtk::Widget& list, bool onScreenOnly = true) {
    std::vector<int> numbers;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        auto* button = dynamic_cast<Gtk::Button*>(&widget);
        if (button && button->get_label().raw().rfind("Tap ", 0) == 0) {
            if (onScreenOnly && !test::showsIn(*button, list)) return;
            const std::string number = button->get_label().raw().substr(4);
            auto* row = button->get_parent();
            const bool hasTitle = findWidget<Gtk::Label>(*row, [&](Gtk::Label& l) { return l.get_text().raw() == "Row " + number; });
            const bool hasSubtitle = findWidget<Gtk::Label>(*row, [&](Gtk::Label& l) { return l.get_text().raw() == "sub " + number; });
            EXPECT_TRUE(hasTitle && hasSubtitle) << "the row of Tap " << number << " shows another row's texts";
            numbers.push_back(std::stoi(number));
            return;
        }
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
    };
    walk(list);
    return numbers;
}

// A PNG of one colour, `width` × `height` pixels.
std::string pngOf(int width, int height) {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0x3366ccff);
    gchar* data = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &size, "png", nullptr, nullptr));
    std::string png(data ? data : "", data ? size : 0);
    g_free(data);
    return png;
}

// An HTTP server on 127.0.0.1 with two images: /held (3 × 2), answered only when the
// test releases it, and /quick (5 × 4), answered at once.
class HeldImageServer {
public:
    HeldImageServer() : server_(adoptGRef(soup_server_new(nullptr, nullptr))) {
        soup_server_add_handler(server_.get(), nullptr, &HeldImageServer::handle, this, nullptr);
        EXPECT_TRUE(soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
        GSList* uris = soup_server_get_uris(server_.get());
        GCharPtr text(g_uri_to_string(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        base_ = text.get();
        if (!base_.empty() && base_.back() == '/') base_.pop_back();
    }
    ~HeldImageServer() {
        release();
        soup_server_disconnect(server_.get());
    }
    std::string url(const std::string& path) const { return base_ + path; }
    size_t held() const { return held_.size(); }
    void release() {
        for (auto* message : held_) {
            answer(message, 3, 2);
            soup_server_message_unpause(message);
            g_object_unref(message);
        }
        held_.clear();
    }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<HeldImageServer*>(data);
        if (std::string(path) == "/held") {
            soup_server_message_pause(message);
            self->held_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
            return;
        }
        answer(message, 5, 4);
    }
    static void answer(SoupServerMessage* message, int width, int height) {
        const std::string png = pngOf(width, height);
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY, png.data(), png.size());
    }

    GRef<SoupServer> server_;
    std::string base_;
    std::vector<SoupServerMessage*> held_;
};

class AppRunContext : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::ensureDisplay()); }
    void SetUp() override {
        parent.set_default_size(600, 500);
        parent.present();
        owner->window = &parent;
        hooks->delegate = owner;
        run.request.hooks = hooks;
    }
    bool ended() const { return run.delegate.ends > 0; }

    test::ScriptRun run;
    Gtk::Window parent;
    std::shared_ptr<WindowOwner> owner = std::make_shared<WindowOwner>();
    std::shared_ptr<AppExecutorHooks> hooks = std::make_shared<AppExecutorHooks>();
};

TEST_F(AppRunContext, AnAlertWithATextFieldAnswersTheButtonAndTheText) {
    run.start("let a = new Alert(); a.title = 'Name?'; a.addTextField('Name'); a.addSecureTextField('Password', 'stored')\n"
                         "a.addCancelAction('No'); a.addAction('OK')\n"
                         "let i = await a.presentAlert(); log(i + ' ' + a.textFieldValue(0) + ' ' + a.textFieldValue(1))",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* alert = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (alert = windowAbove(parent)) && alert->get_mapped(); }, 10000));
    std::vector<Gtk::Entry*> entries;
    findWidget<Gtk::Entry>(*alert, [&](Gtk::Entry& e) {
        entries.push_back(&e);
        return false;
    });
    auto* password = findWidget<Gtk::PasswordEntry>(*alert, [](Gtk::PasswordEntry&) { return true; });
    auto* ok = findWidget<Gtk::Button>(*alert, [](Gtk::Button& b) { return b.get_label() == "OK"; });
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(password);
    ASSERT_TRUE(ok);
    // The pre-filled password is in a password entry that holds a bullet per character
    // and nothing else, so no accessibility client can read it out.
    EXPECT_EQ(password->get_text(), "\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_FALSE(password->get_show_peek_icon());
    entries[0]->set_text("Bob");
    // Typed into at its end, and a character taken out again, as a user edits it.
    int end = 6;
    password->insert_text("!?", -1, end);
    password->delete_text(7, 8);
    EXPECT_EQ(password->get_text(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    ok->activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:0 Bob stored!", "end:nil"}));
}

// The screens show a bridge's lines by their kind (the list's end alert counts only
// errors), so the kind must survive the way through the run context to the run's log.
TEST_F(AppRunContext, LinesTheBridgesLogKeepTheirKind) {
    RunLog log;
    AppScriptRun appRun;
    appRun.setDelegate(&log);
    appRun.start("FileManager.local().readString('/nonexistent/velmora/file.txt')", test::ScriptRun::inlineInfo(), {}, false,
                 hooks);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return log.ends > 0; }, 10000));
    ASSERT_EQ(log.lines.size(), 2u) << testing::PrintToString(log.lines);
    EXPECT_EQ(log.lines[0].rfind("warning: ", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("file.txt"), std::string::npos) << log.lines[0];

    log.lines.clear();
    hooks->logMessage("a");
    hooks->logWarningMessage("b");
    hooks->logErrorMessage("c");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"info: a", "warning: b", "error: c"}));
    appRun.setDelegate(nullptr);
}

TEST_F(AppRunContext, XCallbackURLsOpenThroughTheAppAndSettleWithTheAnswer) {
    struct Opener : URLOpener {
        std::vector<std::string> urls;
        void open(const std::string& url, std::function<void(bool)> done) override {
            urls.push_back(url);
            if (done) done(true);
        }
    };
    struct Case {
        const char* name;
        bool withManager;
        const char* answer;  // the URL the other app calls back with; null: none
        const char* outcome;
    };
    const Case cases[] = {
        {"success", true, "velmora://x-callback-url/success?result=Hello%20there&n=2", "{\"n\":\"2\",\"result\":\"Hello there\"}"},
        {"error", true, "velmora://x-callback-url/error?errorMessage=No%20access&code=7",
         "Received error with code 7 from target app: No access."},
        {"cancel", true, "velmora://x-callback-url/cancel", "The x-callback-url operation was cancelled in the target app."},
        {"outside the app", false, nullptr, "XCallbackURL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opener = std::make_shared<Opener>();
        auto manager = std::make_shared<XCallbackURLManager>(opener, [] { return XCallbackURLManager::ApplicationState::active; });
        if (c.withManager) AppExecutorHooks::setAppServices({opener, manager});
        auto appHooks = std::make_shared<AppExecutorHooks>();
        appHooks->delegate = owner;
        run.request.hooks = appHooks;
        const int before = run.delegate.ends;
        run.start("const cb = new CallbackURL('other://x-callback-url/translate'); cb.addParameter('text', 'hi')\n"
                             "try { log(JSON.stringify(await cb.open())) } catch (e) { log(e.message ?? String(e)) }",
                             test::ScriptRun::inlineInfo());
        if (c.answer) {
            ASSERT_TRUE(test::runMainLoopUntil([&] { return !opener->urls.empty(); }, 10000));
            ASSERT_EQ(opener->urls.size(), 1u);
            EXPECT_EQ(opener->urls[0].rfind("other://x-callback-url/translate?text=hi&x-source=Velmora&x-success=", 0), 0u)
                << opener->urls[0];
            EXPECT_TRUE(manager->handle(c.answer));
        }
        ASSERT_TRUE(test::runMainLoopUntil([&] { return run.delegate.ends > before; }, 10000));
        const auto logs = run.delegate.logs();
        ASSERT_FALSE(logs.empty());
        EXPECT_NE(logs.back().find(c.outcome), std::string::npos) << logs.back();
        AppExecutorHooks::setAppServices({});
    }
}

TEST_F(AppRunContext, ClosingAnAlertWithoutAButtonAnswersMinusOne) {
    run.start("let a = new Alert(); a.addAction('Only'); log(await a.present())", test::ScriptRun::inlineInfo());
    Gtk::Window* alert = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (alert = windowAbove(parent)) && alert->get_mapped(); }, 10000));
    alert->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:-1", "end:nil"}));
}

// A sheet is a menu over the run's window that says what it is for: its title and
// message above its items. Its items answer their index (a Cancel is added), and a menu
// closed without a choice answers -1.
TEST_F(AppRunContext, ASheetAnswersTheChosenItemAndMinusOneWhenClosed) {
    Gtk::Label content("running");
    parent.set_child(content);
    run.start("let a = new Alert(); a.title = 'Water which?'; a.message = 'Pick one plant.'\n"
              "a.addAction('One'); a.addDestructiveAction('Two'); a.addTextField('ignored')\n"
                         "log(await a.presentSheet()); log(await a.presentSheet()); log(a.textFieldValue(0))",
                         test::ScriptRun::inlineInfo());
    auto shownMenu = [&]() -> Gtk::PopoverMenu* {
        auto* menu = findWidget<Gtk::PopoverMenu>(content);
        return menu && menu->get_visible() ? menu : nullptr;
    };
    Gtk::PopoverMenu* menu = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (menu = shownMenu()) != nullptr; }, 10000))
        << testing::PrintToString(run.delegate.events);
    // The header is the first section, the items the second.
    std::vector<std::string> titles;
    auto model = menu->get_menu_model();
    ASSERT_EQ(model->get_n_items(), 2);
    auto items = model->get_item_link(1, Gio::MenuModel::Link::SECTION);
    ASSERT_TRUE(items);
    for (int i = 0; i < items->get_n_items(); ++i) {
        auto label = items->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        titles.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"One", "Two", "Cancel"}));
    for (const char* text : {"Water which?", "Pick one plant."})
        EXPECT_TRUE(findWidget<Gtk::Label>(*menu, [&](Gtk::Label& l) { return l.get_text().raw() == text; })) << text;
    EXPECT_FALSE(findWidget<Gtk::Entry>(parent)) << "sheets show no text fields";
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(content.gobj()), "sheet.item1", nullptr));
    menu->popdown();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !run.delegate.events.empty(); }, 10000));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:1"}));
    // The second sheet goes without a choice.
    Gtk::PopoverMenu* second = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (second = shownMenu()) != nullptr; }, 10000));
    second->popdown();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:1", "log:-1", "log:null", "end:nil"}));
    parent.unset_child();
}

TEST_F(AppRunContext, SelectingATableRowDismissesThenRunsItsFunctionThenSettles) {
    run.start("let t = new UITable(); let r = new UITableRow()\n"
                         "r.addText('Pick me', 'sub'); r.addButton('Tap').onTap = () => log('tapped')\n"
                         "r.onSelect = (i) => log('selected ' + i); t.addRow(r)\n"
                         "await t.present(); log('settled')",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000));
    auto* button = findWidget<Gtk::Button>(*shown, [](Gtk::Button& b) { return b.get_label() == "Tap"; });
    ASSERT_TRUE(button);
    button->activate();  // a button cell that does not dismiss: the table stays
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !run.delegate.events.empty(); }, 10000));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:tapped"}));
    EXPECT_TRUE(shown->get_visible());
    auto* list = findWidget<Gtk::ListView>(*shown);
    ASSERT_TRUE(list);
    activateRow(*list, 0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:tapped", "log:selected 0", "log:settled", "end:nil"}));
    EXPECT_FALSE(windowAbove(parent));
}

// A table of thousands of rows shows with widgets for the rows on screen only. A row far
// down, scrolled to, shows its own texts, its button runs its own tap function, and
// selecting it answers its own index; a row without a select function does nothing.
// Rows filled again while the list scrolls never mix one row's cells with another's.
TEST_F(AppRunContext, ALongTableShowsAndARowFarDownKeepsItsTextsAndFunctions) {
    run.start("let t = new UITable()\n"
                         "for (let i = 0; i < 3000; i++) {\n"
                         "  let r = new UITableRow(); r.addText('Row ' + i, 'sub ' + i)\n"
                         "  r.addButton('Tap ' + i).onTap = () => log('tapped ' + i)\n"
                         "  if (i % 2 == 0) r.onSelect = (n) => log('selected ' + n + ' of row ' + i)\n"
                         "  t.addRow(r)\n"
                         "}\n"
                         "await t.present(); log('closed')",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 20000))
        << testing::PrintToString(run.delegate.events);
    auto* list = findWidget<Gtk::ListView>(*shown);
    ASSERT_TRUE(list);
    std::vector<int> rows;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !(rows = rowsShown(*list)).empty(); }, 10000));
    EXPECT_EQ(*std::min_element(rows.begin(), rows.end()), 0);
    // The view keeps a few hundred rows around the visible ones, not one per table row.
    EXPECT_LT(rowsShown(*list, false).size(), 500u) << "rows are made for the visible part of the table only";
    // Dragging the scroll bar to its end shows the last rows at once.
    auto adjustment = findWidget<Gtk::ScrolledWindow>(*shown)->get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            rows = rowsShown(*list);
            return std::find(rows.begin(), rows.end(), 2999) != rows.end();
        },
        10000));
    for (int position : {2500, 40, 2999, 1234, 2500}) {
        SCOPED_TRACE(position);
        scrollTo(*list, guint(position));
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                rows = rowsShown(*list);
                return std::find(rows.begin(), rows.end(), position) != rows.end();
            },
            10000));
    }
    auto* tap = buttonTitled(*shown, "Tap 2500");
    ASSERT_TRUE(tap);
    test::click(*tap);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !run.delegate.events.empty(); }, 10000));
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:tapped 2500"}));
    activateRow(*list, 2501);  // no select function: nothing happens, the table stays
    activateRow(*list, 2500);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events,
              (std::vector<std::string>{"log:tapped 2500", "log:selected 2500 of row 2500", "log:closed", "end:nil"}));
}

// A remote image that arrives after its row widget went on to show another table row
// (here after a reload) lands only in the rows that show its own cell.
TEST_F(AppRunContext, ALateRemoteImageLandsOnlyInRowsShowingItsCell) {
    HeldImageServer server;
    const std::string held = server.url("/held"), quick = server.url("/quick");
    run.start("let t = new UITable()\n"
                         "let first = new UITableRow(); first.addImageAtURL('" + held + "'); first.addText('First')\n"
                         "first.addButton('Swap').onTap = () => {\n"
                         "  t.removeAllRows()\n"
                         "  let a = new UITableRow(); a.addImageAtURL('" + quick + "'); a.addText('Second'); t.addRow(a)\n"
                         "  let b = new UITableRow(); b.addImageAtURL('" + held + "'); b.addText('Third'); t.addRow(b)\n"
                         "  t.reload()\n"
                         "}\n"
                         "t.addRow(first); await t.present(); log('closed')",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return server.held() == 1 && buttonTitled(*shown, "Swap"); }, 10000));
    test::click(*buttonTitled(*shown, "Swap"));
    // The picture in the row whose text cell reads `text`.
    auto pictureBeside = [&](const char* text) -> Gtk::Picture* {
        auto* label = findWidget<Gtk::Label>(*shown, [&](Gtk::Label& l) { return l.get_text() == text; });
        auto* row = label && label->get_parent() ? label->get_parent()->get_parent() : nullptr;
        return row ? findWidget<Gtk::Picture>(*row) : nullptr;
    };
    auto sizeOf = [](Gtk::Picture* picture) {
        auto paintable = picture ? picture->get_paintable() : nullptr;
        return paintable ? std::to_string(paintable->get_intrinsic_width()) + "x" + std::to_string(paintable->get_intrinsic_height())
                         : std::string("none");
    };
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sizeOf(pictureBeside("Second")) == "5x4" && server.held() == 2; }, 10000))
        << sizeOf(pictureBeside("Second")) << ", held " << server.held();
    EXPECT_FALSE(findWidget<Gtk::Label>(*shown, [](Gtk::Label& l) { return l.get_text() == "First"; }));
    server.release();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sizeOf(pictureBeside("Third")) == "3x2"; }, 10000))
        << sizeOf(pictureBeside("Third"));
    // Both answers for the held image are in; the first one was for the row now showing "Second".
    test::runMainLoopUntil([] { return false; }, 200);
    EXPECT_EQ(sizeOf(pictureBeside("Second")), "5x4");
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:closed", "end:nil"}));
}

// The calendar interface reached from a script: the editor shows over the run's window,
// and Cancel hands the script back the event it gave.
TEST_F(AppRunContext, AnEventEditorCancelledGivesTheScriptItsEvent) {
    run.start("const e = new CalendarEvent(); e.title = 'Standup'\n"
                         "const r = await e.presentEdit(); log(r ? r.title : 'none')",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* editor = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (editor = windowAbove(parent)) && editor->get_mapped(); }, 10000));
    auto* title = findWidget<Gtk::Entry>(*editor);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->get_text(), "Standup");
    auto* bar = editor->get_titlebar();
    ASSERT_TRUE(bar);
    auto* cancel = findWidget<Gtk::Button>(*bar, [](Gtk::Button& b) { return b.get_label() == "Cancel"; });
    ASSERT_TRUE(cancel);
    test::click(*cancel);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:Standup", "end:nil"}));
    EXPECT_FALSE(windowAbove(parent));
}

// A remote image cell fetches its image (here from a file URL) and shows it; a text
// cell draws in the font the script gave it.
TEST_F(AppRunContext, TableCellsShowRemoteImagesAndTheScriptsFonts) {
    const auto dir = test::makeTempDir("table-image");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (dir / "dot.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    GCharPtr uri(g_filename_to_uri((dir / "dot.png").c_str(), nullptr, nullptr));
    run.start(std::string("let t = new UITable(); let r = new UITableRow()\n"
                                     "r.addImageAtURL('") + uri.get() + "'); let c = r.addText('Big'); c.titleFont = Font.boldSystemFont(30)\n"
                                     "t.addRow(r); await t.present(); log('closed')",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    auto* picture = findWidget<Gtk::Picture>(*shown);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return picture->get_paintable() != nullptr; }, 10000));
    EXPECT_EQ(picture->get_paintable()->get_intrinsic_width(), 3);
    EXPECT_EQ(picture->get_paintable()->get_intrinsic_height(), 2);

    auto* big = findWidget<Gtk::Label>(*shown, [](Gtk::Label& l) { return l.get_text() == "Big"; });
    ASSERT_TRUE(big);
    PangoAttrList* attributes = gtk_label_get_attributes(big->gobj());
    ASSERT_TRUE(attributes);
    const PangoFontDescription* font = nullptr;
    GSList* list = pango_attr_list_get_attributes(attributes);
    for (GSList* l = list; l; l = l->next)
        if (static_cast<PangoAttribute*>(l->data)->klass->type == PANGO_ATTR_FONT_DESC)
            font = reinterpret_cast<PangoAttrFontDesc*>(l->data)->desc;
    ASSERT_TRUE(font);
    EXPECT_EQ(pango_font_description_get_size(font), 30 * PANGO_SCALE);
    EXPECT_EQ(pango_font_description_get_weight(font), PANGO_WEIGHT_BOLD);
    g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));

    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:closed", "end:nil"}));
}

// A row's cells share the width the window gives it by weight, and share it again when
// the window is resized: nothing is laid out wider than the window.
TEST_F(AppRunContext, TableCellsShareTheWindowsWidthByWeight) {
    run.start("let t = new UITable(); let r = new UITableRow(); r.cellSpacing = 0\n"
                         "r.addText('Narrow').widthWeight = 1; r.addText('Wide').widthWeight = 3\n"
                         "t.addRow(r); await t.present()",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    // The text cells around the two titles.
    auto cellOf = [&](const char* title) -> Gtk::Widget* {
        auto* label = findWidget<Gtk::Label>(*shown, [title](Gtk::Label& l) { return l.get_text() == title; });
        return label ? label->get_parent() : nullptr;
    };
    auto* narrow = cellOf("Narrow");
    auto* wide = cellOf("Wide");
    ASSERT_TRUE(narrow && wide);
    // Widths with the cells' borders and padding, as the row gave them.
    auto widthIn = [](Gtk::Widget& cell, Gtk::Widget& row) {
        graphene_rect_t bounds;
        return gtk_widget_compute_bounds(cell.gobj(), row.gobj(), &bounds) ? double(bounds.size.width) : -1.0;
    };
    for (int width : {700, 400}) {
        shown->set_default_size(width, 300);
        // The row is as wide as the window's content, and its cells split it 1 : 3.
        Gtk::Widget& row = *narrow->get_parent();
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                const int rowWidth = row.get_width();
                return rowWidth > 0 && rowWidth <= width && rowWidth > width - 40 - 2 * 16 &&
                       std::abs(widthIn(*narrow, row) * 4 - rowWidth) <= 4 && std::abs(widthIn(*wide, row) * 4 - 3 * rowWidth) <= 4;
            },
            10000))
            << "window " << width << ": row " << row.get_width() << ", cells " << widthIn(*narrow, row) << " and " << widthIn(*wide, row);
    }
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
}

// The labels of a window in the order they are drawn.
std::vector<Gtk::Label*> labelsTitled(Gtk::Widget& root, const Glib::ustring& text) {
    std::vector<Gtk::Label*> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_text() == text) found.push_back(label);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
    };
    walk(root);
    return found;
}

// A text cell without a font of the script's draws its title at 18 points and its
// subtitle at 14, bold in a header row and regular in the others: the ink of the same
// letters in each says so.
TEST_F(AppRunContext, TableTextsDrawAtTheirSizesBoldInAHeader) {
    run.start("let t = new UITable()\n"
              "let h = new UITableRow(); h.isHeader = true; h.addText('Hxg', 'Hxg'); t.addRow(h)\n"
              "let r = new UITableRow(); r.addText('Hxg', 'Hxg'); t.addRow(r)\n"
              "await t.present()",
              test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    std::vector<Gtk::Label*> labels;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (labels = labelsTitled(*shown, "Hxg")).size() == 4; }, 10000));
    struct Ink {
        int width, height;
    };
    std::vector<Ink> inks;
    for (auto* label : labels) {
        Pango::Rectangle ink, logical;
        label->get_layout()->get_pixel_extents(ink, logical);
        inks.push_back({ink.get_width(), ink.get_height()});
    }
    const char* rows[] = {"header", "row"};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(rows[row]);
        const Ink title = inks[size_t(row * 2)], subtitle = inks[size_t(row * 2 + 1)];
        EXPECT_NEAR(double(title.height) / subtitle.height, 18.0 / 14, 0.1) << title.height << " and " << subtitle.height;
    }
    EXPECT_GT(inks[0].width, inks[2].width * 1.04) << "the header's title is no bolder than a row's";
    EXPECT_GT(inks[1].width, inks[3].width * 1.04) << "the header's subtitle is no bolder than a row's";
    test::saveWindowPng(*shown, "table-text-sizes.png");
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
}

// A button cell's button is as wide as its title, placed in the cell by the cell's
// alignment, its title in its middle; the table's window closes by one Close, not by a
// second close control beside it.
TEST_F(AppRunContext, TableButtonsSitByTheirAlignmentWithTheirTitlesCentred) {
    run.start("let t = new UITable()\n"
              "for (const side of ['left', 'center', 'right']) {\n"
              "  let r = new UITableRow(); let b = r.addButton('Water ' + side)\n"
              "  if (side === 'center') b.centerAligned()\n"
              "  if (side === 'right') b.rightAligned()\n"
              "  t.addRow(r)\n"
              "}\n"
              "await t.present()",
              test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    struct Case {
        const char* title;
        double place;  // where the button's middle is, in fractions of the free width of its row
    };
    const Case cases[] = {{"Water left", 0}, {"Water center", 0.5}, {"Water right", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto* button = buttonTitled(*shown, c.title);
        ASSERT_TRUE(button);
        Gtk::Widget& row = *button->get_parent();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return row.get_width() > 0 && button->get_width() > 0; }, 10000));
        graphene_rect_t bounds{};
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), row.gobj(), &bounds));
        const double free = row.get_width() - bounds.size.width;
        EXPECT_LT(bounds.size.width, row.get_width() / 2.0) << "the button spans its cell";
        EXPECT_NEAR(bounds.origin.x, free * c.place, 1.5);
        // The ink of the title is in the button's middle.
        auto* title = dynamic_cast<Gtk::Label*>(button->get_child());
        ASSERT_TRUE(title);
        int offsetX = 0, offsetY = 0;
        gtk_label_get_layout_offsets(title->gobj(), &offsetX, &offsetY);
        Pango::Rectangle ink, logical;
        title->get_layout()->get_pixel_extents(ink, logical);
        graphene_point_t inLabel = GRAPHENE_POINT_INIT(float(offsetX + ink.get_x() + ink.get_width() / 2.0), 0), inButton{};
        ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(title->gobj()), GTK_WIDGET(button->gobj()), &inLabel, &inButton));
        EXPECT_NEAR(inButton.x, button->get_width() / 2.0, 1.5) << "the title is not in the button's middle";
    }
    EXPECT_EQ(labelsTitled(*shown, "Close").size(), 1u) << "the Close button";
    auto* bar = dynamic_cast<Gtk::HeaderBar*>(shown->get_titlebar());
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->get_show_title_buttons()) << "a second close control in the title bar";
    test::saveWindowPng(*shown, "table-buttons.png");
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
}

// A symbol added to a table without a tint draws in the label colour of the appearance:
// in the dark theme a star reads on its dark row as it does in black on a light one.
TEST_F(AppRunContext, ATablesSymbolsReadOnTheDarkTheme) {
    struct Light {
        ~Light() { ui::setAppearance(ui::Appearance::light); }
    } restore;
    ui::setAppearance(ui::Appearance::dark);
    run.start("let t = new UITable(); let r = new UITableRow(); r.height = 60\n"
              "r.addImage(SFSymbol.named('star.fill').image); t.addRow(r); await t.present()",
              test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    auto* picture = findWidget<Gtk::Picture>(*shown);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return picture->get_width() > 0 && picture->get_paintable(); }, 10000));
    ASSERT_TRUE(test::saveWindowPng(*shown, "table-dark-symbol.png"));
    GErrorHolder error;
    GRef<GdkPixbuf> pixels(gdk_pixbuf_new_from_file(test::pngPath("table-dark-symbol.png").c_str(), error.out()), adopt);
    ASSERT_TRUE(pixels);
    graphene_rect_t bounds{};
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(picture->gobj()), GTK_WIDGET(shown->gobj()), &bounds));
    auto colourAt = [&](int x, int y) {
        const int n = gdk_pixbuf_get_n_channels(pixels.get());
        const guchar* p = gdk_pixbuf_read_pixels(pixels.get()) + y * gdk_pixbuf_get_rowstride(pixels.get()) + x * n;
        Gdk::RGBA colour;
        colour.set_rgba(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
        return colour;
    };
    // The row behind the star, beside the picture, and the colour of the star that stands
    // out of it most.
    const int left = int(std::ceil(bounds.origin.x)), top = int(std::ceil(bounds.origin.y));
    const int right = int(bounds.origin.x + bounds.size.width), bottom = int(bounds.origin.y + bounds.size.height);
    ASSERT_LT(right + 4, gdk_pixbuf_get_width(pixels.get()));
    const Gdk::RGBA row = colourAt(right + 4, (top + bottom) / 2);
    EXPECT_LT(test::relativeLuminance(row), 0.05) << "the row is not dark";
    double best = 1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) best = std::max(best, test::contrastRatio(colourAt(x, y), row));
    EXPECT_GE(best, 4.5) << "the star on its row";
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
}

// A row of narrow and wide cells in the table's own window: each cell keeps to its share
// and the row to the table, and the emoji of the narrow button cells show whole (a label
// cut short ends in "…").
TEST_F(AppRunContext, NarrowCellsShrinkToTheirShareAndTheRowKeepsToTheTable) {
    run.start("let t = new UITable(); let r = new UITableRow()\n"
              "const cells = [r.addButton('\\u{1F3AC}'), r.addButton('\\u{1F5D1}'), r.addText('A Much Longer Series Title', 's10e12'),\n"
              "  r.addText('00:37 left'), r.addButton('\\u{2B50}')]\n"
              "const weights = [20, 20, 70, 50, 30]\n"
              "cells.forEach((c, i) => c.widthWeight = weights[i])\n"
              "r.addText('end').widthWeight = 15\n"
              "t.addRow(r); await t.present()",
              test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    auto* list = findWidget<Gtk::ListView>(*shown, [](Gtk::ListView&) { return true; });
    auto* first = buttonTitled(*shown, "\U0001F3AC");
    ASSERT_TRUE(list && first);
    Gtk::Widget& row = *first->get_parent();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row.get_width() > 0 && first->get_width() > 0; }, 10000));
    test::runMainLoopUntil([] { return false; }, 100);
    const double tableWidth = list->get_width();
    std::vector<std::string> outside;
    int cells = 0;
    for (auto* cell = row.get_first_child(); cell; cell = cell->get_next_sibling(), ++cells) {
        graphene_rect_t bounds{};
        ASSERT_TRUE(gtk_widget_compute_bounds(cell->gobj(), GTK_WIDGET(list->gobj()), &bounds));
        if (bounds.origin.x < 0 || bounds.origin.x + bounds.size.width > tableWidth + 0.5)
            outside.push_back("cell " + std::to_string(cells) + " at " + std::to_string(bounds.origin.x) + " + " +
                              std::to_string(bounds.size.width));
    }
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(outside, std::vector<std::string>{}) << "table " << tableWidth;
    for (const char* emoji : {"\U0001F3AC", "\U0001F5D1", "\u2B50"}) {
        auto* button = buttonTitled(*shown, emoji);
        ASSERT_TRUE(button) << emoji;
        auto* title = dynamic_cast<Gtk::Label*>(button->get_child());
        ASSERT_TRUE(title) << emoji;
        EXPECT_FALSE(title->get_layout()->is_ellipsized()) << emoji << " in a button " << button->get_width() << " px wide";
    }
    test::saveWindowPng(*shown, "table-narrow-cells.png");
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
}

// A screen shows the script's lines and the run context's own lines in one log, in the
// order the script produced them: a deprecated member of a bridge or of the script's
// console, or a bridge's warning, comes after the lines the script logged before it and
// before the lines it logs after it.
TEST_F(AppRunContext, TheRunContextsLinesKeepTheScriptsOrder) {
    RunLog log;
    AppScriptRun appRun;
    appRun.setDelegate(&log);
    appRun.start("log('first'); args.length; log('second'); console.logError('b'); log('c');"
                 " FileManager.local().readString('/nonexistent/velmora/file.txt'); logError('third')",
                 test::ScriptRun::inlineInfo(), {}, false, hooks);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return log.ends > 0; }, 10000));
    test::ScriptRun::settle();
    appRun.setDelegate(nullptr);
    ASSERT_EQ(log.lines.size(), 9u) << testing::PrintToString(log.lines);
    EXPECT_EQ(log.lines[0], "info: first");
    EXPECT_EQ(log.lines[1].rfind("warning: args.length was deprecated", 0), 0u) << log.lines[1];
    EXPECT_EQ(log.lines[2], "info: second");
    EXPECT_EQ(log.lines[3], "warning: console.logError was deprecated in version 1.3. Use console.error(message) instead.");
    EXPECT_EQ(log.lines[4], "error: b");
    EXPECT_EQ(log.lines[5], "info: c");
    EXPECT_EQ(log.lines[6].rfind("warning: ", 0), 0u) << log.lines[6];
    EXPECT_NE(log.lines[6].find("file.txt"), std::string::npos) << log.lines[6];
    EXPECT_EQ(log.lines[7], "error: third");
    EXPECT_EQ(log.lines[8], "end: nil");
}

// What the run context hands on besides its screens: speech goes to the process's
// synthesizer, and a deprecated call becomes a warning line of the run's log.
TEST_F(AppRunContext, SpeechAndDeprecatedCallsReachTheSynthesizerAndTheLog) {
    struct Recorder : SpeechSynthesizer {
        std::vector<std::string> spoken;
        void speak(const std::string& text) override { spoken.push_back(text); }
    };
    auto recorder = std::make_shared<Recorder>();
    SpeechSynthesizer::setShared(recorder);
    RunLog log;
    AppScriptRun appRun;
    appRun.setDelegate(&log);
    appRun.start("Speech.speak('Hello there'); console.logError('oops'); log('on')", test::ScriptRun::inlineInfo(), {}, false,
                 hooks);
    const bool finished = test::runMainLoopUntil([&] { return log.ends > 0; }, 10000);
    SpeechSynthesizer::setShared(nullptr);
    appRun.setDelegate(nullptr);
    ASSERT_TRUE(finished) << testing::PrintToString(log.lines);
    EXPECT_EQ(recorder->spoken, (std::vector<std::string>{"Hello there"}));
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "warning: console.logError was deprecated in version 1.3. Use console.error(message) instead.",
                             "error: oops", "info: on", "end: nil"}));
}

// A widget presented from a script shows in the widget preview over the run's window;
// closing it settles the script's promise once, and the widget can be presented again.
TEST_F(AppRunContext, APresentedWidgetShowsInThePreviewAndClosingItSettles) {
    run.start("let w = new ListWidget(); w.addText('Hi')\n"
                         "await w.presentMedium(); log('closed'); w.presentSmall(); log('again')",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    auto* container = findWidget<WidgetPreviewView>(*shown);
    ASSERT_TRUE(container);
    const auto medium = widgetSize(WidgetFamily::systemMedium);
    EXPECT_EQ(container->get_content_width(), int(medium.width));
    EXPECT_EQ(container->get_content_height(), int(medium.height));
    EXPECT_TRUE(run.delegate.events.empty()) << testing::PrintToString(run.delegate.events);
    auto* bar = shown->get_titlebar();
    ASSERT_TRUE(bar);
    // The preview's Close button, the one close control in its bar.
    auto* close = findWidget<Gtk::Button>(*bar, [](Gtk::Button& b) { return b.get_label() == "Close"; });
    ASSERT_TRUE(close);
    test::click(*close);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
    EXPECT_EQ(run.delegate.events, (std::vector<std::string>{"log:closed", "log:again", "end:nil"}));
    // The second preview shows; closing the window by its frame also ends it.
    Gtk::Window* second = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (second = windowAbove(parent)) && second->get_mapped(); }, 10000));
    second->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !windowAbove(parent); }, 10000));
}

// The display's clipboard as the scripts' pasteboard: what this process copied reads
// back at once, text and image replace each other, and what another client of the
// display copied is read from that client.
TEST(ClipboardPasteboard, CopiesReadBackAndOtherClientsContentArrives) {
    ASSERT_TRUE(test::ensureDisplay());
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(display);
    ClipboardPasteboard board(display);
    board.setString("copied here");
    EXPECT_EQ(board.string(), "copied here");
    EXPECT_FALSE(board.image());

    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 2);
    gdk_pixbuf_fill(pixbuf, 0x00ff00ff);
    board.setImage(platform::PlatformImage::fromPixbuf(pixbuf));
    g_object_unref(pixbuf);
    auto image = board.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_FALSE(board.string()) << "an image replaced the text";

    // Another connection to the same display owns the clipboard next.
    GdkDisplay* other = gdk_display_open(gdk_display_get_name(display));
    ASSERT_TRUE(other);
    gdk_clipboard_set_text(gdk_display_get_clipboard(other), "from elsewhere");
    // The display tells this process the new owner's formats a moment later.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            GdkClipboard* clipboard = gdk_display_get_clipboard(display);
            return !gdk_clipboard_is_local(clipboard) &&
                   gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/plain;charset=utf-8");
        },
        10000));
    EXPECT_EQ(board.string(), "from elsewhere");
    EXPECT_FALSE(board.image());
    gdk_display_close(other);
}

// Another program's image is read as bytes and decoded here: one of a few kilobytes that
// describes a picture of 16385 x 16384 pixels answers as no image, without the picture
// ever being allocated (GTK's own texture read decoded it, 805 MB, and then it was
// encoded once more as PNG). One of ordinary size arrives whole.
TEST(ClipboardPasteboard, AnotherProgramsImageIsDecodedWithinBounds) {
    ASSERT_TRUE(test::ensureDisplay());
    GdkDisplay* display = gdk_display_get_default();
    ASSERT_TRUE(display);
    ClipboardPasteboard board(display);
    GdkDisplay* other = gdk_display_open(gdk_display_get_name(display));
    ASSERT_TRUE(other);
    auto offer = [&](GBytes* png) {
        GdkContentProvider* provider = gdk_content_provider_new_for_bytes("image/png", png);
        gdk_clipboard_set_content(gdk_display_get_clipboard(other), provider);
        g_object_unref(provider);
        g_bytes_unref(png);
        return test::runMainLoopUntil(
            [&] {
                GdkClipboard* clipboard = gdk_display_get_clipboard(display);
                return !gdk_clipboard_is_local(clipboard) &&
                       gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "image/png");
            },
            10000);
    };

    const std::string small = pngOf(3, 2);
    ASSERT_TRUE(offer(g_bytes_new(small.data(), small.size())));
    auto image = board.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);

    // The bridges' fixture, found from the tree's root (the resources folder's parent).
    const auto hugePicture = std::filesystem::path(VELMORA_TEST_RESOURCES_DIR).parent_path() / "tests" / "VelmoraKit" / "bridges" /
                             "fixtures" / "huge-picture.png";
    gchar* contents = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents(hugePicture.c_str(), &contents, &size, nullptr));
    ASSERT_TRUE(offer(g_bytes_new_take(contents, size)));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long before = usage.ru_maxrss;
    EXPECT_FALSE(board.image());
    getrusage(RUSAGE_SELF, &usage);
    EXPECT_LT(usage.ru_maxrss - before, 200 * 1024) << "the picture was allocated";
    gdk_display_close(other);
}

// A script's spacing that is not a number, or far wider than any window, still leaves
// the cells in order and the row a width it can have.
TEST_F(AppRunContext, TableCellsStayInOrderWithAnUnusableSpacing) {
    run.start("let t = new UITable()\n"
                         "for (const [s, a, b] of [[Infinity, 'A1', 'B1'], [NaN, 'A2', 'B2'], [1e12, 'A3', 'B3'], [-5, 'A4', 'B4']]) {\n"
                         "  let r = new UITableRow(); r.cellSpacing = s; r.addButton(a); r.addButton(b); t.addRow(r)\n"
                         "}\n"
                         "await t.present()",
                         test::ScriptRun::inlineInfo());
    Gtk::Window* shown = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (shown = windowAbove(parent)) && shown->get_mapped(); }, 10000))
        << testing::PrintToString(run.delegate.events);
    auto bounds = [&](const char* title) {
        auto* cell = buttonTitled(*shown, title);
        graphene_rect_t rect{};
        EXPECT_TRUE(cell && gtk_widget_compute_bounds(GTK_WIDGET(cell->gobj()), GTK_WIDGET(cell->get_parent()->gobj()), &rect))
            << title;
        return rect;
    };
    const struct {
        const char* first;
        const char* second;
        double gap;
    } cases[] = {{"A1", "B1", 0}, {"A2", "B2", 0}, {"A3", "B3", 1000}, {"A4", "B4", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(test::runMainLoopUntil([&] { return buttonTitled(*shown, c.first) && buttonTitled(*shown, c.first)->get_parent()->get_width() > 0; }, 10000))
            << c.first;
        const auto first = bounds(c.first), second = bounds(c.second);
        EXPECT_GE(first.origin.x, 0) << c.first;
        // Each button keeps to its title's width at the start of its cell: the second cell
        // starts after the first one's share of the row, or after the first button where
        // the gap leaves it no share, and the gap.
        const double rowWidth = buttonTitled(*shown, c.first)->get_parent()->get_width();
        EXPECT_NEAR(second.origin.x, std::max(double(first.size.width), std::floor((rowWidth - c.gap) / 2)) + c.gap, 1.5) << c.second;
        int minimum = -1, natural = -1, ignored = 0;
        buttonTitled(*shown, c.first)->get_parent()->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
        EXPECT_GE(minimum, 0) << c.first;
        EXPECT_LE(minimum, natural) << c.first;
    }
    shown->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ended(); }, 10000));
    test::ScriptRun::settle();
}

TEST(TableRowLayout, WidthsFollowTheWeights) {
    struct Case {
        const char* name;
        std::vector<double> weights;
        std::vector<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"by weight", {1, 3}, {25, 75}},
        {"no weight takes the smallest", {0, 2, 4}, {25, 25, 50}},
        {"no weights: equal", {0, 0}, {50, 50}},
        {"not finite counts as none", {inf, std::nan(""), 1}, {100.0 / 3, 100.0 / 3, 100.0 / 3}},
        {"negative counts as none", {-5, 1}, {50, 50}},
    };
    for (const auto& c : cases) {
        const double gaps = 2.0 * double(c.weights.size() - 1);
        auto widths = windows::tableCellWidths(100 + gaps, 2, c.weights);
        ASSERT_EQ(widths.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.expected[i], 1e-9) << c.name;
    }
    EXPECT_TRUE(windows::tableCellWidths(100, 2, {}).empty());
    EXPECT_EQ(windows::tableCellWidths(1, 10, {1, 1}), (std::vector<double>{0, 0})) << "gaps wider than the row leave nothing";
}

}  // namespace
}  // namespace velmora
