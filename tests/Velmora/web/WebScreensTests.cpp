// The web screens in real windows: the web view screen and its share options, the
// in-app browser opened and closed, Quick Look of an image and a text, the share
// sheet's Copy, a script's Safari.openInApp through the app's run context, and the
// intents UI window for each kind of specification.

#include "IntentsUIWindow.h"
#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/ui/Style.h"
#include "Velmora/web/WebPresentations.h"
#include "Velmora/web/WebViewScreen.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/ShareSheetBridge.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "VelmoraKit/widgets/WidgetElements.h"
#include "support/ScreenPng.h"
#include "VelmoraKit/bridges/web/WebTestSupport.h"

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <csignal>
#include <set>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <memory>

namespace velmora {
namespace {

// Every widget below `root` (a window's title bar included), depth first.
void collect(Gtk::Widget& root, std::vector<Gtk::Widget*>& out) {
    // A widget is listed before what it contains, and siblings keep their order. The searches
    // below return the first match in this order, and labelsText depends on it for its runs of
    // neighbouring labels.
    out.push_back(&root);
    // The title bar is walked ahead of the content, so its buttons and labels come first in a
    // search of the whole window.
    if (auto* window = dynamic_cast<Gtk::Window*>(&root))
        if (auto* bar = window->get_titlebar()) collect(*bar, out);
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

// The label has to match exactly as it is stored, mnemonic underscore included, which is why a
// dialog's button is looked up as "_OK". A null result is a valid answer too: the share sheet test
// uses it to show that a button is absent.
Gtk::Button* findButton(Gtk::Widget& root, const std::string& label) {
    std::vector<Gtk::Widget*> all;
    collect(root, all);
    for (auto* widget : all)
        if (auto* button = dynamic_cast<Gtk::Button*>(widget); button && std::string(button->get_label()) == label) return button;
    return nullptr;
}

// Gives the first widget of type W in collect's order, the root itself included, or null when
// there is none. Callers assert on the result before they use it.
template <typename W>
W* findWidget(Gtk::Widget& root) {
    std::vector<Gtk::Widget*> all;
    collect(root, all);
    for (auto* widget : all)
        if (auto* found = dynamic_cast<W*>(widget)) return found;
    return nullptr;
}

// The bar after each label lets a test match whole labels in sequence, such as "Row
// one|first|Tap|", and count labels by counting bars. A button's caption is a label below the
// button, so it is included; the contents of a text view are not.
std::string labelsText(Gtk::Widget& root) {
    std::vector<Gtk::Widget*> all;
    collect(root, all);
    std::string text;
    for (auto* widget : all)
        if (auto* label = dynamic_cast<Gtk::Label*>(widget)) text += std::string(label->get_text()) + "|";
    return text;
}

// Lets already queued work run, so a second (wrong) callback would be seen.
void settle() {
    // FALSE keeps an iteration from blocking when nothing is queued, so this returns quickly. It
    // gives late callbacks a chance to run but waits for no particular event.
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
}

// Waits until `widget` has been through `count` more frames of its window.
bool waitFrames(Gtk::Widget& widget, int count) {
    // The tick callback counts into this local by reference, so it has to be removed before the
    // function returns, after a timeout as well as after success.
    int frames = 0;
    auto id = widget.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        ++frames;
        // Asks for another drawing in each frame; a window in which nothing changes would
        // otherwise have no reason to paint again.
        widget.queue_draw();
        return true;
    });
    // Gives up after ten seconds and returns false, so a window that gets no frames fails its test
    // and does not hang it.
    bool done = test::runMainLoopUntil([&] { return frames >= count; }, 10000);
    widget.remove_tick_callback(id);
    return done;
}

::testing::Environment* const webEnvironment = ::testing::AddGlobalTestEnvironment(new test::WebEnvironment);

// Saves the window once it has drawn.
bool snapshot(Gtk::Window& window, const std::string& name) { return waitFrames(window, 2) && ui::saveSnapshot(window, test::pngPath(name).string()); }

// Both halves are needed. A view that has not begun to load is not loading either, but it has no
// URI yet, so the first test alone would pass too early.
bool loaded(WebKitWebView* webView) { return !webkit_web_view_is_loading(webView) && webkit_web_view_get_uri(webView); }

// The display and the style are set up once for the suite, while GoogleTest builds a new fixture
// for each test. Each test therefore presents on a parent window of its own, and nothing shown on
// an earlier one is found by presentedOn.
class WebScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureWebDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
    void SetUp() override {
        parent.set_default_size(800, 700);
        parent.present();
        // Presenting only asks for the window. The tests put their screens on this parent, so it
        // has to be mapped before they begin.
        test::runMainLoopUntil([&] { return parent.get_mapped(); });
    }
    Gtk::Window parent;
};

TEST_F(WebScreens, WebViewScreenShowsHTMLAndOffersItsHTMLToShare) {
    // The callbacks below hold this by reference. Counting, where a flag would do for one call,
    // lets the end of the test tell one dismissal from two.
    int dismissals = 0;
    auto screen = WebViewScreen::withHTML(
        "<body style='font: 24px sans-serif; background: #fffbe6'><h1>Hello from a page</h1><p>Shown by the web view screen.</p></body>",
        std::string("not a url"), nullptr, false, [&] { ++dismissals; });
    auto shown = web::presentWebViewScreen(parent, screen, false, "Plant Page");
    // Waits for the window as well as the page: the view starts loading independently of when its
    // window is mapped, and the checks below need both.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && loaded(screen->webView()); }, 20000));
    EXPECT_STREQ(webkit_web_view_get_uri(screen->webView()), "about:blank") << "an unparsable base URL loads without one";
    EXPECT_EQ(std::string(screen->closeButton().get_label()), "Close");
    // Untitled, the window is called what it was given; once the page has a title, by it.
    EXPECT_EQ(shown->window().get_title(), "Plant Page");
    EXPECT_EQ(screen->title(), "Plant Page") << "the bar shows the window's title";
    // Gives the page its title after the load, as a page's own script may. No callback is passed
    // because the result does not matter; the window's title is the thing to watch.
    webkit_web_view_evaluate_javascript(screen->webView(), "document.title = 'Watering plan'", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_title() == "Watering plan"; }, 10000))
        << shown->window().get_title();
    EXPECT_EQ(screen->title(), "Watering plan");

    // Optional, so that options not yet reported differ from an empty list of options, which would
    // also be an answer.
    std::optional<std::vector<WebViewShareAction>> offered;
    screen->onShareOptions = [&](std::vector<WebViewShareAction> actions) { offered = actions; };
    test::click(screen->shareButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return offered.has_value(); }, 10000));
    // The page came from a string and its URI is about:blank, so its HTML is offered and that
    // address is not.
    EXPECT_EQ(*offered, std::vector<WebViewShareAction>{WebViewShareAction::shareHTML});
    ASSERT_NE(findButton(screen->shareButton(), "Share HTML"), nullptr);

    ASSERT_TRUE(waitFrames(shown->window(), 3));  // the loaded page painted
    EXPECT_TRUE(snapshot(shown->window(), "web-view-screen.png"));
    test::click(screen->closeButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 1; }));
    EXPECT_FALSE(shown->window().get_visible());
    // The count has already reached one. Queued work runs once more before the last check, so that
    // a second report of the same closing would be counted.
    settle();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(WebScreens, AShownPageAsksTheUserItsDialogs) {
    // Only a view nobody sees answers a page's dialogs itself; a shown one asks the user.
    auto screen = WebViewScreen::withHTML("<p>page</p>", std::nullopt, nullptr, false, [] {});
    auto shown = web::presentWebViewScreen(parent, screen, false, "Web View");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && loaded(screen->webView()); }, 20000));
    // Held by the evaluation too: after a failed wait it still ends, when the view goes.
    using Answer = std::shared_ptr<std::optional<std::string>>;
    // Two owners share this: the test and the pending evaluation. Plain locals captured by
    // reference would dangle if an assertion ended the test while the confirm dialog was still
    // open.
    Answer answer = std::make_shared<std::optional<std::string>>();
    webkit_web_view_evaluate_javascript(
        screen->webView(), "confirm('Leave the page?')", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap copy handed over as user data, so it is freed however the
            // callback ends. The string it points to lives on through the test's own copy.
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            // With no error pointer given, a failed evaluation shows itself as a null value. That
            // becomes an empty answer below, which still ends the wait and then fails the
            // comparison with "true".
            GRef<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr), adopt);
            GCharPtr json(value ? jsc_value_to_json(value.get(), 0) : nullptr);
            **answer = json ? json.get() : "";
        },
        new Answer(answer));
    // confirm() holds the page's script until somebody answers, so the dialog's button appears
    // while the evaluation is still pending.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return findButton(shown->window(), "_OK") != nullptr; }, 10000)) << labelsText(shown->window());
    EXPECT_NE(labelsText(shown->window()).find("Leave the page?"), std::string::npos);
    EXPECT_FALSE(*answer) << "answered without the user";
    EXPECT_TRUE(snapshot(shown->window(), "web-view-screen-dialog.png"));
    test::click(*findButton(shown->window(), "_OK"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answer->has_value(); }, 10000));
    // The answer is the JSON form of what confirm() returned, so OK reads as the text "true".
    EXPECT_EQ(**answer, "true");
}

TEST_F(WebScreens, InAppBrowserShowsThePageAndReportsItsClosingOnce) {
    test::PageServer server;
    int dismissals = 0;
    // The refusal is an exception and must not also count as a dismissal. The closing count of
    // exactly one would expose it, since both calls share the counter.
    EXPECT_THROW(web::presentWebsiteInApp(parent, "mailto:someone@example.com", true, [&] { ++dismissals; }), SafariPresenterError);
    EXPECT_EQ(ui::presentedOn(parent), nullptr) << "a refused scheme shows nothing";
    auto shown = web::presentWebsiteInApp(parent, server.url("/page/Browsed"), true, [&] { ++dismissals; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::string(shown->window().get_title()) == "Browsed"; }, 20000))
        << "the window takes the page's title";
    auto* close = findButton(shown->window(), "Close");
    ASSERT_NE(close, nullptr);
    test::click(*close);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 1; }));
    // As in the first test, queued work gets its turn before the count is checked again, so a
    // second report of the closing would be noticed.
    settle();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(WebScreens, QuickLookShowsAnImageAndAText) {
    auto dir = test::makeTempDir("quicklook");
    auto image = dir / "red.png";
    {
        // Eight bits per channel with alpha, 64 pixels wide and 32 high. The width is what the
        // preview is checked against later.
        GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 32), adopt);
        gdk_pixbuf_fill(pixbuf.get(), 0xcc2222ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), image.c_str(), "png", nullptr, nullptr));
    }
    test::writeFile(dir / "notes.txt", "First line\nSecond line");
    // The length is given because the bytes include a zero, where a plain C string would end. They
    // are not valid UTF-8 either, so the file cannot be shown as text.
    test::writeFile(dir / "binary.dat", std::string("\xff\xfe\x00\x01", 4));
    // Quick Look is given file URIs, not paths. The std::string copies the text before the
    // temporary GCharPtr frees it at the end of the statement.
    auto uri = [](const std::filesystem::path& p) { return std::string(GCharPtr(g_filename_to_uri(p.c_str(), nullptr, nullptr)).get()); };

    int dismissals = 0;
    auto shownImage = web::presentQuickLook(parent, uri(image), false, [&] { ++dismissals; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownImage->window().get_mapped(); }));
    auto* picture = findWidget<Gtk::Picture>(shownImage->window());
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->get_paintable());
    // The paintable keeps the file's own width of 64, whatever size the window gives the picture.
    EXPECT_EQ(picture->get_paintable()->get_intrinsic_width(), 64);
    EXPECT_EQ(shownImage->window().get_title(), "red.png");
    // Closing from code reports a dismissal just as the user's closing does, so the counter goes
    // up by one with each preview and tells the later waits which one has ended.
    shownImage->dismiss();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 1; }));

    auto shownText = web::presentQuickLook(parent, uri(dir / "notes.txt"), false, [&] { ++dismissals; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownText->window().get_mapped(); }));
    auto* text = findWidget<Gtk::TextView>(shownText->window());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->get_buffer()->get_text()), "First line\nSecond line");
    EXPECT_FALSE(text->get_editable());
    EXPECT_TRUE(snapshot(shownText->window(), "quick-look-text.png"));
    shownText->dismiss();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 2; }));

    // A text far larger than a window should hold shows its beginning and says so.
    std::string large;
    while (large.size() < 3 * QuickLook::kPreviewTextLimit) large += "Line " + std::to_string(large.size()) + "\n";
    test::writeFile(dir / "large.txt", large);
    auto shownLarge = web::presentQuickLook(parent, uri(dir / "large.txt"), false, [&] { ++dismissals; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownLarge->window().get_mapped(); }));
    auto* largeText = findWidget<Gtk::TextView>(shownLarge->window());
    ASSERT_NE(largeText, nullptr);
    // The limit is applied to bytes here. The text is plain ASCII, so the cut cannot fall inside a
    // character and substr gives the exact expected beginning.
    EXPECT_EQ(std::string(largeText->get_buffer()->get_text()), large.substr(0, QuickLook::kPreviewTextLimit));
    EXPECT_NE(labelsText(shownLarge->window()).find("Showing the first 1.0"), std::string::npos) << labelsText(shownLarge->window());
    shownLarge->dismiss();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 3; }));

    // One line far wider than a window (minified JSON) shows its start, as the run log
    // does: laid out whole, it drew its glyphs over each other.
    test::writeFile(dir / "wide.json", std::string(100000, 'w'));
    auto shownWide = web::presentQuickLook(parent, uri(dir / "wide.json"), false, [&] { ++dismissals; });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownWide->window().get_mapped(); }));
    auto* wideText = findWidget<Gtk::TextView>(shownWide->window());
    ASSERT_NE(wideText, nullptr);
    // The note counts what was left out: the 100000 characters of the line less the shown ones.
    // Prefix and note are compared together, so a wrong count fails as well.
    EXPECT_EQ(std::string(wideText->get_buffer()->get_text()),
              std::string(kMaximumShownLineCharacters, 'w') + " … (" +
                  std::to_string(100000 - kMaximumShownLineCharacters) + " more characters)");
    EXPECT_TRUE(snapshot(shownWide->window(), "quick-look-wide-line.png"));
    shownWide->dismiss();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 4; }));

    // A file that is not text and one that does not exist are both refused by an exception.
    // Neither may report a dismissal, so the count stays at the four previews that were really
    // shown.
    EXPECT_THROW(web::presentQuickLook(parent, uri(dir / "binary.dat"), false, [&] { ++dismissals; }), LocalizedError);
    EXPECT_THROW(web::presentQuickLook(parent, uri(dir / "absent.txt"), false, [&] { ++dismissals; }), LocalizedError);
    EXPECT_EQ(dismissals, 4);
}

TEST_F(WebScreens, ShareSheetCopiesItsItemsAndReportsTheActivity) {
    auto dir = test::makeTempDir("share");
    test::writeFile(dir / "a.txt", "a");
    // Collects every report in order, from this sheet and the two after it, so the size of the
    // list tells which sheet has finished.
    std::vector<std::pair<std::optional<std::string>, bool>> outcomes;
    // One item of each sort that Copy has to turn into text: a string, a file and a dictionary.
    // The dictionary also holds a date and a nested array to test its JSON form.
    NativeArray items{NativeValue("hello"), NativeValue(std::shared_ptr<BridgeObject>(std::make_shared<ShareSheetFileItem>((dir / "a.txt").string()))),
                      NativeValue(NativeDictionary{{"name", NativeValue("Ann")}, {"when", NativeValue(dateFromMilliseconds(0))},
                                                   {"tags", NativeValue(NativeArray{NativeValue(1.0), NativeValue(true)})}})};
    auto shown = web::presentShareSheet(parent, items, [&](std::optional<std::string> activity, bool completed) {
        outcomes.emplace_back(activity, completed);
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped(); }));
    // The count comes first, then the items in the order given, the file by its path. The bars
    // make sure these are whole neighbouring labels.
    EXPECT_NE(labelsText(shown->window()).find("3 items|hello|" + (dir / "a.txt").string() + "|"), std::string::npos)
        << labelsText(shown->window());
    EXPECT_EQ(findButton(shown->window(), "Save As…"), nullptr) << "Save As takes one item";
    EXPECT_TRUE(snapshot(shown->window(), "share-sheet.png"));
    auto* copy = findButton(shown->window(), "Copy");
    ASSERT_NE(copy, nullptr);
    test::click(*copy);
    // Waits for the report and the closing together, since the order in which they happen is not
    // what the test is about.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !outcomes.empty() && !shown->window().get_visible(); }));
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::optional<std::string>, bool>>{{"app.velmora.share.copy", true}}));
    std::optional<std::string> copied;
    // The clipboard answers later, through the main loop. The callback writes into a local by
    // reference, so the wait below has to come before the text is used.
    parent.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = parent.get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return copied.has_value(); }));
    // The items are joined by newlines, the file as its path. In the JSON the keys are in
    // alphabetical order, 1.0 keeps its decimal and the date becomes null.
    EXPECT_EQ(*copied, "hello\n" + (dir / "a.txt").string() + "\n" + R"({"name":"Ann","tags":[1.0,true],"when":null})")
        << "a dictionary is copied as its JSON text";

    // A long text (a page's HTML, a file's contents) is listed by its beginning; Copy
    // still takes all of it.
    std::string longText;
    for (int i = 0; i < 5000; ++i) longText += "line " + std::to_string(i) + "\n";
    auto listed = web::presentShareSheet(parent, {NativeValue(longText)}, [&](std::optional<std::string> activity, bool completed) {
        outcomes.emplace_back(activity, completed);
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return listed->window().get_mapped(); }));
    // The heading uses the singular for one item. The listing stops after three lines with an
    // ellipsis, the same rule the model tests check for shareItemSummary.
    EXPECT_NE(labelsText(listed->window()).find("1 item|line 0\nline 1\nline 2…|"), std::string::npos);
    EXPECT_EQ(labelsText(listed->window()).find("line 3"), std::string::npos) << "the whole text is listed";
    EXPECT_TRUE(snapshot(listed->window(), "share-sheet-long-item.png"));
    test::click(*findButton(listed->window(), "Copy"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcomes.size() == 2 && !listed->window().get_visible(); }));
    // Without the reset the next wait would end at once on the text of the first copy, and the
    // comparison would be made with the wrong sheet's text.
    copied.reset();
    parent.get_clipboard()->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
        copied = parent.get_clipboard()->read_text_finish(result);
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return copied.has_value(); }));
    EXPECT_EQ(*copied, longText);

    // Closed without an activity: none, not completed.
    auto again = web::presentShareSheet(parent, {NativeValue("x")}, [&](std::optional<std::string> activity, bool completed) {
        outcomes.emplace_back(activity, completed);
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return again->window().get_mapped(); }));
    // Closes the window itself instead of choosing an activity. The callback still runs, so a
    // caller waiting for the sheet is released.
    again->window().close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return outcomes.size() == 3; }));
    EXPECT_EQ(outcomes[2], (std::pair<std::optional<std::string>, bool>{std::nullopt, false}));
}

// Tells the app's hooks which window to present on. It keeps a reference, so the window has to
// outlive it; in the test below the window belongs to the fixture.
class WindowDelegate : public AppExecutorHooksDelegate {
public:
    explicit WindowDelegate(Gtk::Window& window) : window_(window) {}
    Gtk::Window* presentationWindow() override { return &window_; }

private:
    Gtk::Window& window_;
};

// Stands in for the opener that would hand addresses to the system: it records them and reports
// success at once, before open returns. The completion may be empty and is therefore checked
// first.
class RecordingOpener : public URLOpener {
public:
    void open(const std::string& url, std::function<void(bool)> completion) override {
        urls.push_back(url);
        if (completion) completion(true);
    }
    std::vector<std::string> urls;
};

TEST_F(WebScreens, AScriptsOpenInAppShowsTheBrowserUntilTheUserClosesIt) {
    test::PageServer server;
    test::ScriptRun run;
    auto opener = std::make_shared<RecordingOpener>();
    auto hooks = std::make_shared<AppExecutorHooks>(opener);
    auto delegate = std::make_shared<WindowDelegate>(parent);
    hooks->delegate = delegate;
    run.request.hooks = hooks;
    // Remembered before the start, so that the wait further down looks for one more end and does
    // not depend on the counter starting from zero.
    int before = run.delegate.ends;
    // Safari.open goes through the app's opener, which runs the app's own links.
    run.start("Safari.open('velmora:///run?scriptName=Next')\n"
                         "await Safari.openInApp('" + server.url("/page/Script") + "', false); log('closed')\n"
                         "try { await Safari.openInApp('ftp://example.com/') } catch (e) { log(e.message) }",
                         test::ScriptRun::inlineInfo());
    // The first half guards the second: until the browser is presented there is no object whose
    // title could be read.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return ui::presentedOn(parent) && std::string(ui::presentedOn(parent)->window().get_title()) == "Script"; }, 20000));
    auto* close = findButton(ui::presentedOn(parent)->window(), "Close");
    ASSERT_NE(close, nullptr);
    test::click(*close);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return run.delegate.ends > before; }, 10000));
    // The order shows that the await lasted until the window closed, since "closed" is logged
    // first. The refused ftp address then reaches the script as an exception it can catch, and the
    // run still ends normally.
    EXPECT_EQ(run.delegate.events,
              (std::vector<std::string>{"log:closed",
                                        "log:Unsupported scheme. Cannot open URLs with the scheme ftp. Only the HTTP and HTTPS "
                                        "schemes can be opened in the app. Consider using Safari.open instead.",
                                        "end:nil"}));
    // The two openInApp addresses are absent here: the first was shown in the app's own window and
    // the second was refused, so neither was passed to the opener.
    EXPECT_EQ(opener->urls, std::vector<std::string>{"velmora:///run?scriptName=Next"});
}

// --- The intents UI window -----------------------------------------------------------------

using Spec = intents::SiriUISpecification;

// A stored widget with a running timer goes on counting in the window, as in the app's
// preview and the desktop's widget windows: the picture is drawn again each second.
TEST_F(WebScreens, IntentsUIWindowKeepsAWidgetsTimerRunning) {
    ListWidgetData list;
    WidgetDateElement timer("T");
    // A date one hour back, so the timer has a running time to show and its digits change with
    // each second.
    timer.date = std::chrono::system_clock::now() - std::chrono::hours(1);
    timer.dateStyle = WidgetDateStyle::timer;
    timer.styling.font = BackingFont::system(40);
    list.elements.emplace_back(timer);
    // The widget goes in as JSON, the form in which a specification is stored, so the timer has to
    // survive that step before the window can run it.
    Spec spec{Spec::PreviewWidget{WidgetData(list).toJSON(), intents::SiriUIWidgetFamily::small}};
    IntentsUIWindow shown(spec, {400, 800});
    shown.window().present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.window().get_mapped(); }));
    auto* picture = findWidget<Gtk::Picture>(shown.window());
    ASSERT_NE(picture, nullptr);
    auto pixels = [&] {
        // The paintable is fetched again on each call, because a redraw may give the picture a new
        // texture; one kept from the first call would never differ.
        auto texture = std::dynamic_pointer_cast<Gdk::Texture>(picture->get_paintable());
        EXPECT_TRUE(texture);
        if (!texture) return std::vector<guchar>{};
        // Four bytes a pixel with no padding between rows. The stride passed to download has to
        // agree with this size, or it would write past the end.
        std::vector<guchar> bytes(size_t(texture->get_width()) * texture->get_height() * 4);
        texture->download(bytes.data(), size_t(texture->get_width()) * 4);
        return bytes;
    };
    const auto first = pixels();
    ASSERT_FALSE(first.empty());
    // Three seconds leave room for a picture that changes once a second, even when the first tick
    // comes late.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return pixels() != first; }, 3000)) << "the timer stood still";
    EXPECT_TRUE(snapshot(shown.window(), "intents-ui-widget-timer.png"));
}

// A widget a Siri run presented shows in the appearance of the window around it, and its
// symbols as sharp as where the script ran: the window's picture is the widget as the
// script's own process draws it, pixel for pixel, in the dark theme.
TEST_F(WebScreens, IntentsUIWindowDrawsAWidgetInItsAppearanceWithItsSymbolsSharp) {
    // A destructor puts the light appearance back, because a failed ASSERT returns from the middle
    // of the test and would skip a reset written at the end. The tests that follow share this
    // process.
    struct Light {
        ~Light() { ui::setAppearance(ui::Appearance::light); }
    } restore;
    ui::setAppearance(ui::Appearance::dark);
    // Keeps the specification the hooks present, which is what the window is built from. The other
    // reports do not matter to this test and are left empty.
    struct Presented : SiriExecutorHooksDelegate {
        std::optional<Spec> spec;
        void siriExecutorHooksDidPresent(const Spec& specification) override { spec = specification; }
        void siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase) override {}
        void siriExecutorHooksSpeak(const std::string&) override {}
        void siriExecutorHooksDidSetShortcutOutput(const nlohmann::json&) override {}
        void siriExecutorHooksDidCompleteScript() override {}
    };
    // The Siri run context, keeping the widget the script presented as the script made it.
    struct KeepingHooks : SiriExecutorHooks {
        std::shared_ptr<WidgetData> widget;
        void presentPreview(const std::shared_ptr<WidgetData>& presented, WidgetFamily family, Dismissed didDismiss) override {
            widget = presented;
            // The call is passed on, so the usual path still runs and the delegate receives its
            // specification. Without it the widget would be kept but nothing presented.
            SiriExecutorHooks::presentPreview(presented, family, std::move(didDismiss));
        }
        using SiriExecutorHooks::presentPreview;
    };
    auto presented = std::make_shared<Presented>();
    auto siri = std::make_shared<KeepingHooks>();
    siri->delegate = presented;
    test::ScriptRun run;
    run.request.hooks = siri;
    ASSERT_TRUE(run.run("const w = new ListWidget()\n"
                        "w.addImage(SFSymbol.named('star.fill').image).imageSize = new Size(60, 60)\n"
                        "await w.presentSmall()"));
    // Both are needed: the specification becomes the window's picture, and the widget itself the
    // reference drawing it is compared with.
    ASSERT_TRUE(presented->spec && siri->widget) << testing::PrintToString(run.delegate.events);
    // The window reads the stored form, as the intents UI does.
    IntentsUIWindow shown(Spec::fromJSON(nlohmann::json::parse(presented->spec->toJSON().dump())), {400, 800});
    shown.window().present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.window().get_mapped(); }));
    EXPECT_TRUE(snapshot(shown.window(), "intents-ui-widget-symbol.png"));
    auto* picture = findWidget<Gtk::Picture>(shown.window());
    ASSERT_NE(picture, nullptr);
    auto texture = std::dynamic_pointer_cast<Gdk::Texture>(picture->get_paintable());
    ASSERT_TRUE(texture);
    // Family, scale and appearance have to match what the window uses. A different scale would
    // already fail the size checks, and a different appearance would change the colours of the
    // card.
    WidgetRenderOptions options;
    options.family = WidgetFamily::systemSmall;
    options.scale = intents::kWidgetPreviewScale;
    options.appearance = WidgetAppearance::dark;
    const WidgetRendering reference = WidgetRenderer::render(WidgetView::content(*siri->widget), options);
    const int width = cairo_image_surface_get_width(reference.surface()), height = cairo_image_surface_get_height(reference.surface());
    // The sizes are asserted before any pixel is read, since the loops below use the reference's
    // width and height to index the downloaded bytes too.
    ASSERT_EQ(texture->get_width(), width);
    ASSERT_EQ(texture->get_height(), height);
    // Both are premultiplied B, G, R, A bytes.
    std::vector<guchar> drawn(size_t(width) * height * 4);
    texture->download(drawn.data(), size_t(width) * 4);
    // Cairo asks for a flush before a surface's memory is read directly, so that pending drawing
    // has reached it.
    cairo_surface_flush(reference.surface());
    const guchar* expected = cairo_image_surface_get_data(reference.surface());
    // Cairo may pad its rows, so the reference is indexed by its own stride while the downloaded
    // copy is packed at width times four. Using one formula for both could shift the rows.
    const int stride = cairo_image_surface_get_stride(reference.surface());
    // Counts pixels, not channels: the break leaves a pixel after its first channel that is off by
    // more than 24. Small differences in smoothing pass, and fewer than 40 differing pixels are
    // tolerated.
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel = 0; channel < 4; ++channel)
                if (std::abs(int(drawn[(size_t(y) * width + x) * 4 + channel]) - int(expected[y * stride + x * 4 + channel])) > 24) {
                    ++differing;
                    break;
                }
    EXPECT_LT(differing, 40) << "pixels unlike the script's own drawing (a light card, or a blurred symbol)";
    // The card is the dark one (#1C1C1E), inside its corner.
    const guchar* card = &drawn[(size_t(40) * width + 40) * 4];
    // The bytes lie in the order blue, green, red, so they are read backwards to compare with the
    // colour as it is usually written.
    EXPECT_EQ(std::vector<int>({card[2], card[1], card[0]}), std::vector<int>({0x1C, 0x1C, 0x1E})) << "the card";
    shown.window().close();
    settle();
}

TEST_F(WebScreens, IntentsUIWindowShowsEachKindAtItsResolvedSize) {
    auto dir = test::makeTempDir("siri");
    test::writeFile(dir / "notes.txt", "Notes for Siri");
    // Twice as wide as high. In the table of cases it is expected at 400 by 200, so it grows to
    // the full width allowed and keeps its proportions.
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 200, 100), adopt);
    gdk_pixbuf_fill(pixbuf.get(), 0x2266ccff);
    auto image = platform::PlatformImage::fromPixbuf(pixbuf.get());
    // Two rows of 44 points make the height of 88 expected for the "table" case, and the same
    // table serves for the check of each row's position.
    UITableBridge scriptTable;
    // Two lines and a button fill a row of the usual height.
    for (auto [title, subtitle] : {std::pair{"Row one", "first"}, std::pair{"Row two", "second"}}) {
        auto row = std::make_shared<UITableRowBridge>();
        row->addText(title, subtitle);
        row->addButton("Tap");
        scriptTable.addRow(row);
    }
    const nlohmann::json table = scriptTable.toJSON();
    // More rows than fit: the window keeps the height of those that do (18 of 44 points
    // under 800), and the rest scroll.
    UITableBridge tallTable;
    for (int i = 0; i < 30; ++i) {
        auto row = std::make_shared<UITableRowBridge>();
        row->addText("Row " + std::to_string(i), std::nullopt);
        tallTable.addRow(row);
    }
    // A hundred thousand rows open at once: the window builds only those on screen.
    UITableBridge longestTable;
    for (int i = 0; i < 100000; ++i) {
        auto row = std::make_shared<UITableRowBridge>();
        row->addText("Row " + std::to_string(i), std::nullopt);
        longestTable.addRow(row);
    }
    // Texts of a megabyte show their start, as the app's table shows them.
    UITableBridge longTable;
    auto longRow = std::make_shared<UITableRowBridge>();
    longRow->addText(std::string(1 << 20, 'x'), std::nullopt);
    longRow->addButton(std::string(1 << 20, 'b'));
    longTable.addRow(longRow);
    // The text and the button title are cut separately, each at the same limit and each with its
    // own ellipsis.
    const std::string cutX = std::string(kMaximumCellCharacters, 'x') + "…", cutB = std::string(kMaximumCellCharacters, 'b') + "…";
    // A text of a megabyte shows as much as the window can hold, in moments.
    std::string manyLines, manyLinesShown;
    for (int i = 0; i < 200000; ++i) manyLines += "line\n";
    // Starts at one because the last visible line is added after the loop, without a newline and
    // with the ellipsis. The expected text then has exactly kMaximumLabelLines lines.
    for (std::size_t i = 1; i < kMaximumLabelLines; ++i) manyLinesShown += "line\n";
    manyLinesShown += "line…";
    test::writeFile(dir / "wide.txt", std::string(100000, 'w'));
    GCharPtr wideURI(g_filename_to_uri((dir / "wide.txt").c_str(), nullptr, nullptr));
    nlohmann::json widget = nlohmann::json::parse(R"({"type":"list","spacing":0,"elements":[]})");
    GCharPtr notesURI(g_filename_to_uri((dir / "notes.txt").c_str(), nullptr, nullptr));
    // One row for each kind of specification and for the extremes of some. The checks that suit a
    // single kind are picked by name in the loop, so renaming a case here without changing the
    // loop silently drops its checks.
    struct Case {
        const char* name;
        Spec spec;
        // A width of 0 means that the size is not checked for this case, height included.
        int width, height;
        std::string shows;  // a text in the window's labels, or "" to skip
    } cases[] = {
        {"text", Spec{Spec::PreviewString{"Hello from Siri"}}, 0, 0, "Hello from Siri|"},
        {"error", Spec{Spec::Error{"Something failed"}}, 0, 0, "Something failed|"},
        {"table that does not decode", Spec{Spec::PreviewTable{{{"rows", 5}}}}, 0, 0,
         "The table cannot be shown: Expected an array but found a number. (at rows)|"},
        {"image", Spec{Spec::PreviewImage{image}}, 400, 200, ""},
        {"table", Spec{Spec::PreviewTable{table}}, 400, 88, "Row one|first|Tap|Row two|second|Tap|"},
        {"table of more rows than fit", Spec{Spec::PreviewTable{tallTable.toJSON()}}, 400, 792, "Row 0|"},
        {"table of a hundred thousand rows", Spec{Spec::PreviewTable{longestTable.toJSON()}}, 400, 792, "Row 0|Row 1|"},
        {"widget", Spec{Spec::PreviewWidget{widget, intents::SiriUIWidgetFamily::medium}}, 329, 185, ""},
        {"web view", Spec{Spec::PresentWebViewWithHTML{"<h2>Siri page</h2>", std::nullopt, intents::SiriUISize{320, 240}}}, 320, 240, ""},
        {"quick look", Spec{Spec::QuickLook{notesURI.get()}}, 400, 600, ""},
        {"table of long texts", Spec{Spec::PreviewTable{longTable.toJSON()}}, 0, 0, cutX + "|" + cutB + "|"},
        {"quick look of one long line", Spec{Spec::QuickLook{wideURI.get()}}, 0, 0, ""},
        {"text of many lines", Spec{Spec::PreviewString{manyLines}}, 0, 0, ""},
        {"error of one long word", Spec{Spec::Error{std::string(1 << 20, 'e')}}, 0, 0, ""},
        {"absurd stored size", Spec{Spec::PresentWebViewWithHTML{"<p>x</p>", std::nullopt, intents::SiriUISize{1e300, -50}}}, 0, 0, ""},
        {"web view of an empty file path", Spec{Spec::PresentWebViewWithFilePath{"", intents::SiriUISize{320, 240}}}, 320, 240, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 400 by 800 is the most room the window may take. The expected sizes follow from it:
        // tables are 400 wide, and 30 rows stop at 18 whole ones, 18 × 44 = 792.
        IntentsUIWindow shown(c.spec, {400, 800});
        shown.window().present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.window().get_mapped(); }));
        int width = 0, height = 0;
        // The default size is what the window asked for. The height it really received is checked
        // separately below, once some frames have passed.
        shown.window().get_default_size(width, height);
        if (c.width) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
        if (!c.shows.empty()) {
            EXPECT_NE(labelsText(shown.window()).find(c.shows), std::string::npos) << labelsText(shown.window());
        }
        if (std::string(c.name) == "web view of an empty file path") {
            ASSERT_NE(shown.window().get_child(), nullptr);
            EXPECT_TRUE(WEBKIT_IS_WEB_VIEW(shown.window().get_child()->gobj()));
            EXPECT_TRUE(shown.contentReady()) << "nothing to load";
        }
        if (std::string(c.name) == "web view") {
            ASSERT_NE(shown.window().get_child(), nullptr);
            ASSERT_TRUE(WEBKIT_IS_WEB_VIEW(shown.window().get_child()->gobj()));
            GdkRGBA background;
            webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(shown.window().get_child()->gobj()), &background);
            EXPECT_EQ(background.alpha, 0) << "drawn over the host's background";
            // HTML loads in the background, so unlike the empty path above the content becomes
            // ready some time after the window is mapped. A snapshot taken earlier could show a
            // blank page.
            ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.contentReady(); }, 20000));
            ASSERT_TRUE(waitFrames(shown.window(), 3));
            EXPECT_TRUE(snapshot(shown.window(), "intents-ui-web-view.png"));
        }
        if (std::string(c.name) == "table") {
            EXPECT_TRUE(snapshot(shown.window(), "intents-ui-table.png"));
            // Each row as high as the resolver counted it, so the window shows them whole.
            auto* list = findWidget<Gtk::ListView>(shown.window());
            ASSERT_NE(list, nullptr);
            std::vector<std::pair<float, float>> rows;
            for (auto* row = list->get_first_child(); row; row = row->get_next_sibling()) {
                graphene_rect_t bounds;
                // The bounds are taken relative to the list, so the first row starts at 0 and the
                // second at 44, wherever the list itself stands in the window.
                ASSERT_TRUE(gtk_widget_compute_bounds(row->gobj(), GTK_WIDGET(list->gobj()), &bounds));
                rows.emplace_back(bounds.origin.y, bounds.size.height);
            }
            EXPECT_EQ(rows, (std::vector<std::pair<float, float>>{{0, 44}, {44, 44}})) << "rows as (top, height)";
        }
        if (std::string(c.name) == "quick look of one long line") {
            // The preview's text is in a text view, which labelsText does not read, so this case
            // leaves `shows` empty and is checked here.
            auto* text = findWidget<Gtk::TextView>(shown.window());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text->get_buffer()->get_text()),
                      std::string(kMaximumShownLineCharacters, 'w') + " … (" +
                          std::to_string(100000 - kMaximumShownLineCharacters) + " more characters)");
        }
        if (std::string(c.name) == "error") { EXPECT_TRUE(snapshot(shown.window(), "intents-ui-error.png")); }
        if (std::string(c.name) == "table of more rows than fit" || std::string(c.name) == "table of a hundred thousand rows") {
            // Content that asks for more room than it was given would push the window larger
            // during layout, so the real height is read after a few frames.
            ASSERT_TRUE(waitFrames(shown.window(), 3));
            EXPECT_EQ(shown.window().get_height(), 792) << "the window keeps the room it was given";
        }
        if (std::string(c.name) == "table of a hundred thousand rows") {
            const std::string labels = labelsText(shown.window());
            // The number of bars is the number of labels. A label for each of the hundred thousand
            // rows would far exceed the limit, while the rows on screen stay well below it.
            EXPECT_LT(std::count(labels.begin(), labels.end(), '|'), 1000) << "rows built off screen";
        }
        if (std::string(c.name) == "text of many lines" || std::string(c.name) == "error of one long word") {
            // Long text is shown in a text view and not in a label as in the short "text" and
            // "error" cases. The two limits differ: the first text is cut by lines, the single
            // long word by characters.
            auto* text = findWidget<Gtk::TextView>(shown.window());
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text->get_buffer()->get_text()),
                      std::string(c.name) == "text of many lines" ? manyLinesShown : std::string(kMaximumLabelCharacters, 'e') + "…");
            ASSERT_TRUE(waitFrames(shown.window(), 3));
            // 800 is the full height passed to the window: the long text fills it and scrolls,
            // where the tables stop at whole rows.
            EXPECT_EQ(shown.window().get_height(), 800) << "the window keeps the room it was given";
            if (std::string(c.name) == "text of many lines") {
                EXPECT_TRUE(snapshot(shown.window(), "intents-ui-long-text.png"));
            }
        }
        if (std::string(c.name) == "widget" || std::string(c.name) == "image") {
            EXPECT_NE(findWidget<Gtk::Picture>(shown.window()), nullptr);
            // A failure to show the content would appear as a label, as it does for the table that
            // does not decode. No label text at all means that the picture is the content.
            EXPECT_EQ(labelsText(shown.window()), "") << "no error text instead of the picture";
        }
        if (std::string(c.name) == "widget") { EXPECT_TRUE(snapshot(shown.window(), "intents-ui-widget.png")); }
        // Closes the window and lets queued work run before the next case, so that the windows do
        // not pile up on the screen.
        shown.window().close();
        settle();
    }
}

// A page stuck in script never hears that its window closed: the extension ends the
// page's web process rather than leave it spinning after the extension has exited.
// The test process adopts the extension's orphans, so it sees any that is left.
TEST_F(WebScreens, IntentsUIProcessLeavesNoPageRunningBehind) {
    // Makes this process the new parent of descendants whose own parent has exited. Without it an
    // orphaned web process would be adopted elsewhere and could not be reaped here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The file is how the separate process gets its specification. The endless loop starts from a
    // timer, so the script that sets it returns first and the page is parsed before it gets stuck.
    test::writeFile(intents::SiriUISpecificationManager::fileLocation(),
                    Spec{Spec::PresentWebViewWithHTML{"<p>x</p><script>setTimeout(() => { while (true) {} }, 0)</script>",
                                                      std::nullopt, intents::SiriUISize{320, 240}}}
                        .toJSON()
                        .dump());
    auto snapshot = test::pngPath("intents-ui-busy-page.png").string();
    // Noted before the extension starts: web processes that belong to earlier tests in this
    // process must not be taken for ones it left behind.
    const auto ours = test::webProcessTicks();
    int status = std::system(("timeout 60 " + std::string(VELMORA_INTENTS_UI) + " --snapshot " + snapshot + " 2>/dev/null").c_str());
    // system() returns a wait status, not an exit code, so it has to be taken apart. A hang fails
    // too, since timeout ends the process after 60 seconds and exits with a code other than 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::set<int> leftBehind;
    for (int pid : test::busyWebProcesses())
        if (!ours.count(pid)) leftBehind.insert(pid);
    EXPECT_TRUE(leftBehind.empty()) << "the page's web process still runs";
    // A process found here has already failed the test. Ending it keeps its loop from taking
    // processor time from the tests that follow.
    for (int pid : leftBehind) kill(pid, SIGKILL);
    std::filesystem::remove(snapshot);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // Collects adopted processes that have already ended, so they do not stay as zombies. WNOHANG
    // makes the call return 0 when the remaining children still run and -1 when there are none,
    // and either ends the loop.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

TEST_F(WebScreens, IntentsUIProcessShowsTheStoredSpecificationAndEndsWhenClosed) {
    auto location = intents::SiriUISpecificationManager::fileLocation();
    test::writeFile(location, Spec{Spec::PreviewString{"Shown by the extension"}}.toJSON().dump());
    auto snapshot = test::pngPath("intents-ui-process.png").string();
    // Removes a picture left by an earlier run, so that finding the file afterwards proves that
    // this run wrote it.
    std::filesystem::remove(snapshot);
    std::string command = std::string(VELMORA_INTENTS_UI) + " --max-size 300x600 --snapshot " + snapshot;
    int status = std::system(("timeout 60 " + command + " 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(std::filesystem::exists(snapshot));
    EXPECT_FALSE(std::filesystem::exists(location)) << "a shown specification is deleted";
    // Nothing stored: failure, no window.
    status = std::system(("timeout 60 " + command + " 2>/dev/null").c_str());
    // The same command now fails because the first run deleted the specification, so the order of
    // the two runs matters. Exit code 1 also tells this from a hang, which timeout would report as
    // 124.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

TEST_F(WebScreens, IntentsUIProcessDrawsInTheAppsTheme) {
    // The theme is the app's shared setting: the extension's window takes it too.
    auto brightness = [](const std::string& path) {
        auto image = adoptGRef(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
        // A picture that cannot be read gives -1, which no real picture can: a completely black
        // one would give 0.
        if (!image) return -1.0;
        const guchar* pixels = gdk_pixbuf_read_pixels(image.get());
        const int channels = gdk_pixbuf_get_n_channels(image.get()), stride = gdk_pixbuf_get_rowstride(image.get());
        double sum = 0;
        const int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are found by the stride, which may include padding, and pixels by the
                // number of channels, so pictures with and without alpha both work. Alpha itself
                // is left out of the average.
                const guchar* p = pixels + y * stride + x * channels;
                sum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return sum / (double(width) * height);
    };
    struct Case {
        Theme theme;
        bool dark;
    } cases[] = {{Theme::dark, true}, {Theme::light, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.theme)));
        // Written through the settings store and not passed on the command line, so the
        // extension's process has to read the theme for itself.
        ASSERT_TRUE(SettingsStore().setTheme(c.theme));
        // Stored anew for each theme, because the extension deletes a specification once it has
        // shown it.
        test::writeFile(intents::SiriUISpecificationManager::fileLocation(),
                        Spec{Spec::PreviewString{"Drawn in the app's theme"}}.toJSON().dump());
        auto snapshot = test::pngPath(std::string("intents-ui-") + std::string(rawValue(c.theme)) + ".png").string();
        std::filesystem::remove(snapshot);
        std::string command = std::string(VELMORA_INTENTS_UI) + " --max-size 300x600 --snapshot " + snapshot;
        int status = std::system(("timeout 60 " + command + " 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const double level = brightness(snapshot);
        ASSERT_GE(level, 0) << "no snapshot";
        // The average runs from 0 to 255. Text covers little of the window, so the background
        // decides it, and the gap between 100 and 150 leaves no doubt about which theme was drawn.
        if (c.dark) EXPECT_LT(level, 100);
        else EXPECT_GT(level, 150);
    }
    // The setting is stored and would outlast this test, so it is put back to follow the system
    // for whatever runs next.
    SettingsStore().setTheme(Theme::system);
}

}  // namespace
}  // namespace velmora
