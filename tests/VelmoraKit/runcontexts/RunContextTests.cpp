/*
 * Checks what scripts may do when they run in a widget or in Siri. Requests that need interaction
 * are listed once and run against both kinds of hooks by `expectRefusals`, which compares the
 * thrown error and the owner's notice with a table of texts for that context. Presentations that
 * are allowed end at once by calling their dismissal callback. The recording owners `WidgetOwner`
 * and `SiriOwner` then show what was handed on: widgets in one case, and presentation
 * specifications, speech and shortcut output in the other.
 */
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"

#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {
using Spec = intents::SiriUISpecification;

// One request a script can make, with callbacks that must stay silent when refused.
struct Request {
    const char* name;
    // The counter is passed in by the caller, so one request can be run several times with a count
    // of its own each time.
    std::function<void(ExecutorHooks&, int& callbacks)> call;
};

// Builds the requests that both contexts refuse. The names double as keys into `widgetRefusals`
// and `siriRefusals`, so a new request needs an entry under the same name in both maps. Many
// arguments are empty or null because the refusal has to come before they are looked at.
std::vector<Request> interactiveRequests() {
    // `count(n)` makes a callback that takes any arguments and adds one to `n`, so a single helper
    // fits all the different completion signatures. It holds `n` by reference, so the counter must
    // outlive the callback.
    auto count = [](int& n) { return [&n](auto&&...) { n++; }; };
    return {
        {"JSON preview", [=](ExecutorHooks& h, int& n) { h.presentPreview(JSONPreviewEntity{}, false, count(n)); }},
        {"calendar event preview", [=](ExecutorHooks& h, int& n) { h.presentPreview(std::shared_ptr<CalendarEventItem>(), false, count(n)); }},
        {"mail", [=](ExecutorHooks& h, int& n) { h.presentMailCompose({}, {}, {}, {}, {}, false, {}, {}, count(n)); }},
        {"message", [=](ExecutorHooks& h, int& n) { h.presentMessageCompose({}, {}, {}, {}, count(n)); }},
        {"image picker", [=](ExecutorHooks& h, int& n) { h.presentImagePicker(ImagePickerSource::photoLibrary, count(n)); }},
        {"alert", [](ExecutorHooks& h, int&) { h.createAlertBuilder(); }},
        {"activity sheet", [=](ExecutorHooks& h, int& n) { h.presentActivitySheet({}, count(n)); }},
        {"open document", [=](ExecutorHooks& h, int& n) { h.presentDocumentPickerForOpeningFile({}, false, count(n)); }},
        {"save document", [=](ExecutorHooks& h, int& n) { h.presentDocumentPickerForSavingFile("/tmp/x", count(n)); }},
        {"date picker", [=](ExecutorHooks& h, int& n) { h.presentDatePicker(DateMode::date, {}, {}, 1, {}, count(n)); }},
        {"count-down picker", [=](ExecutorHooks& h, int& n) { h.presentCountDownTimerPicker(60, 1, count(n)); }},
        {"create event", [=](ExecutorHooks& h, int& n) { h.createEvent(nullptr, count(n)); }},
        {"edit event", [=](ExecutorHooks& h, int& n) { h.edit(nullptr, nullptr, count(n)); }},
        {"pick calendars", [=](ExecutorHooks& h, int& n) { h.pickCalendars(nullptr, true, count(n)); }},
        {"dictation", [=](ExecutorHooks& h, int& n) { h.dictate("en", count(n)); }},
        {"x-callback-url", [=](ExecutorHooks& h, int& n) { h.openXCallbackURL("other://x", count(n)); }},
        {"configured web view", [=](ExecutorHooks& h, int& n) { h.presentWebView(nullptr, false, count(n)); }},
    };
}

// The one refusal that does not name its context, which is why both maps share it.
const char* const webViewRefusal =
    "Presenting a configured web view is not supported. Take a look at the static WebView.loadURL() or WebView.loadFile() instead.";

// Some requests share a text: opening and saving a document, and the date and count-down pickers.
// Speaking is not listed since only the widget refuses it, and it has a check of its own.
const std::map<std::string, std::string> widgetRefusals = {
    {"JSON preview", "Previewing JSON is not supported in a widget."},
    {"calendar event preview", "Previewing calendar event is not supported in a widget."},
    {"mail", "Composing mails is not supported in a widget."},
    {"message", "Composing messages is not supported in a widget."},
    {"image picker", "Picking images is not supported in a widget."},
    {"alert", "Alerts are not supported in a widget."},
    {"activity sheet", "Activity picker is not supported in a widget."},
    {"open document", "Document picker is not supported in a widget."},
    {"save document", "Document picker is not supported in a widget."},
    {"date picker", "Date picker is not supported in a widget."},
    {"count-down picker", "Date picker is not supported in a widget."},
    {"create event", "Presenting a view for creating calendar events is not supported in a widget."},
    {"edit event", "Presenting a view for editing calendar events is not supported in a widget."},
    {"pick calendars", "Presenting a view for picking calendars is not supported in a widget."},
    {"dictation", "Dictation is not supported in a widget."},
    {"x-callback-url", "XCallbackURL is not supported in a widget."},
    {"configured web view", webViewRefusal},
};

const std::map<std::string, std::string> siriRefusals = {
    {"JSON preview", "Previewing JSON is not supported in Siri."},
    {"calendar event preview", "Previewing calendar event is not supported in Siri."},
    {"mail", "Composing mails is not supported in Siri."},
    {"message", "Composing messages is not supported in Siri."},
    {"image picker", "Picking images is not supported in Siri."},
    {"alert", "Alerts are not supported in Siri."},
    {"activity sheet", "Activity picker is not supported in Siri."},
    {"open document", "Document picker is not supported in Siri."},
    {"save document", "Document picker is not supported in Siri."},
    {"date picker", "Date picker is not supported in Siri."},
    {"count-down picker", "Date picker is not supported in Siri."},
    {"create event", "Presenting a view for creating calendar events is not supported in Siri."},
    {"edit event", "Presenting a view for editing calendar events is not supported in Siri."},
    {"pick calendars", "Presenting a view for picking calendars is not supported in Siri."},
    {"dictation", "Dictation is not supported in Siri."},
    {"x-callback-url", "XCallbackURL is not supported in Siri."},
    {"configured web view", webViewRefusal},
};

struct WidgetOwner : WidgetExecutorHooksDelegate {
    std::vector<std::string> refusals;
    // Keeps the empty values too, so a widget that was cleared can be told from an owner that was
    // never called.
    std::vector<std::optional<WidgetData>> widgets;
    int completions = 0;
    void widgetExecutorHooksDidCompleteScript() override { completions++; }
    void widgetExecutorHooksDidSetWidget(const std::optional<WidgetData>& w) override { widgets.push_back(w); }
    void widgetExecutorHooksDidFail(WidgetExecutorHooksErrorCase e) override { refusals.push_back(description(e)); }
};

struct SiriOwner : SiriExecutorHooksDelegate {
    std::vector<std::string> refusals;
    std::vector<Spec> presented;
    std::vector<std::string> spoken;
    std::vector<nlohmann::json> outputs;
    int completions = 0;
    // Points at the test's own dismissal counter when the order of calls matters; null leaves the
    // order unobserved.
    int* dismissalsAtPresent = nullptr;
    // The value -1 means that no presentation was observed, which differs from one that arrived
    // before any dismissal, recorded as 0.
    int dismissalsSeen = -1;
    void siriExecutorHooksDidPresent(const Spec& s) override {
        presented.push_back(s);
        // Takes the count at the moment the owner is told. Each later presentation overwrites it,
        // so a test has to read it straight after the call it is interested in.
        if (dismissalsAtPresent) dismissalsSeen = *dismissalsAtPresent;
    }
    void siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase e) override { refusals.push_back(description(e)); }
    void siriExecutorHooksSpeak(const std::string& t) override { spoken.push_back(t); }
    void siriExecutorHooksDidSetShortcutOutput(const nlohmann::json& o) override { outputs.push_back(o); }
    void siriExecutorHooksDidCompleteScript() override { completions++; }
};

// Runs every request against new hooks, so refusals do not add up across requests. The script must
// get the error whether or not there is an owner; with one, the owner must also have been told
// exactly once with the same text.
template <typename Hooks, typename Owner>
void expectRefusals(const std::map<std::string, std::string>& texts, bool withOwner) {
    for (const auto& request : interactiveRequests()) {
        SCOPED_TRACE(request.name);
        Hooks hooks;
        auto owner = std::make_shared<Owner>();
        if (withOwner) hooks.delegate = owner;
        int callbacks = 0;
        try {
            request.call(hooks, callbacks);
            // Reached only if the request returned normally, since a refusal leaves by the
            // exception.
            ADD_FAILURE() << "not refused";
        } catch (const LocalizedError& error) {
            // `at` throws for a name that is not in the map, so a forgotten entry fails the test
            // instead of being compared with an empty text.
            EXPECT_EQ(error.description(), texts.at(request.name));
        }
        // A refused request must not also run its completion, or the script would get two answers
        // to one call.
        EXPECT_EQ(callbacks, 0);
        if (withOwner) {
            EXPECT_EQ(owner->refusals, std::vector<std::string>{texts.at(request.name)});
        }
    }
}

TEST(WidgetExecutorHooksTest, RefusesInteractionFirstTellingItsOwner) {
    expectRefusals<WidgetExecutorHooks, WidgetOwner>(widgetRefusals, true);
    expectRefusals<WidgetExecutorHooks, WidgetOwner>(widgetRefusals, false);
    WidgetExecutorHooks hooks;
    // Speaking is checked twice: here for the exact exception type, and below for its text as a
    // `LocalizedError`.
    EXPECT_THROW(hooks.speak("hi"), WidgetExecutorHooksError);
    try {
        hooks.speak("hi");
    } catch (const LocalizedError& e) {
        EXPECT_EQ(e.description(), "Speak API is not supported in a widget.");
    }
}

TEST(SiriExecutorHooksTest, RefusesInteractionFirstTellingItsOwner) {
    expectRefusals<SiriExecutorHooks, SiriOwner>(siriRefusals, true);
    expectRefusals<SiriExecutorHooks, SiriOwner>(siriRefusals, false);
}

TEST(WidgetExecutorHooksTest, PlainPresentationsEndAtOnceAndWidgetsReachTheOwner) {
    WidgetExecutorHooks hooks;
    auto owner = std::make_shared<WidgetOwner>();
    hooks.delegate = owner;
    int dismissals = 0;
    auto dismissed = [&] { dismissals++; };
    hooks.presentPreview(std::string("text"), false, dismissed);
    hooks.presentQuickLook("/tmp/a", false, dismissed);
    // A null table is accepted as well, and its presentation ends like the others.
    hooks.presentPreview(std::shared_ptr<UITableBridge>(), false, dismissed);
    hooks.presentWebsite("https://a.b", false, false, dismissed);
    hooks.presentHTMLInWebView("<b>", std::nullopt, std::nullopt, false, dismissed);
    hooks.presentFileInWebView("/tmp/a.html", std::nullopt, false, dismissed);
    hooks.presentURLInWebView("https://a.b", std::nullopt, false, dismissed);
    // No main loop runs between the calls and this check, so the seven callbacks must have been
    // made before each call returned.
    EXPECT_EQ(dismissals, 7);

    auto widget = std::make_shared<WidgetData>(WidgetData::unknown());
    // Previewing a widget does two things: it hands the widget to the owner and ends the
    // presentation, which brings the dismissals from 7 to 8.
    hooks.presentPreview(widget, WidgetFamily::systemLarge, dismissed);
    // Setting no widget still reaches the owner, as an empty optional.
    hooks.setWidget(nullptr);
    hooks.completeScript();
    // Guards the two index accesses below. The previewed widget comes first and the cleared one
    // second.
    ASSERT_EQ(owner->widgets.size(), 2u);
    EXPECT_TRUE(owner->widgets[0].has_value());
    EXPECT_FALSE(owner->widgets[1].has_value());
    EXPECT_EQ(owner->completions, 1);
    EXPECT_EQ(dismissals, 8);
    EXPECT_FALSE(hooks.addToViewHierarchy(nullptr));
    EXPECT_TRUE(hooks.featureAllowanceForFileBookmarks().isAllowed());
    EXPECT_EQ(hooks.featureAllowanceForContactNotes().disallowedMessage,
              "For security reasons, a contact's notes cannot be accessed in a widget. Run the script in the Velmora app to access the notes of a contact.");
    EXPECT_EQ(hooks.maximumReadImageSize(), (Size{500, 500}));
}

TEST(SiriExecutorHooksTest, PresentationsAreRecordedAfterTheScriptIsToldTheyEnded) {
    SiriExecutorHooks hooks;
    auto owner = std::make_shared<SiriOwner>();
    hooks.delegate = owner;
    int dismissals = 0;
    // Set before the first presentation, so the owner can record how many dismissals had already
    // happened when it was told.
    owner->dismissalsAtPresent = &dismissals;
    auto dismissed = [&] { dismissals++; };
    hooks.presentURLInWebView("https://a.b", Size{320, 200}, false, dismissed);
    // Only one presentation has been made. A count of 1 means its callback ran before the owner
    // heard of it; the reverse order would leave 0.
    EXPECT_EQ(owner->dismissalsSeen, 1);
    hooks.presentWebsite("https://example.com", false, false, dismissed);
    hooks.presentHTMLInWebView("<b>", std::nullopt, std::nullopt, true, dismissed);
    // `gdk_pixbuf_new` returns a reference the caller owns, and `adoptGRef` takes it over. The
    // pixels are left unset because only the type of the presentation is checked.
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2));
    hooks.presentPreview(platform::PlatformImage::fromPixbuf(pixbuf.get()), false, dismissed);
    hooks.presentPreview(std::make_shared<WidgetData>(WidgetData::unknown()), WidgetFamily::systemExtraLarge, dismissed);
    // Setting a widget presents nothing in Siri: the previewed widget is at index 4, and the table
    // that follows this call is at index 5.
    hooks.setWidget(std::make_shared<WidgetData>(WidgetData::unknown()));
    auto table = std::make_shared<UITableBridge>();
    auto row = std::make_shared<UITableRowBridge>();
    row->addText("Row one", std::nullopt);
    table->addRow(row);
    hooks.presentPreview(table, false, dismissed);

    // The indices below follow the order of the calls: URL, website, HTML, image, widget, table.
    ASSERT_EQ(owner->presented.size(), 6u);
    EXPECT_EQ(std::get<Spec::PreviewTable>(owner->presented[5].value).table, table->toJSON())
        << "the table travels in its serialized form";
    auto url = std::get<Spec::PresentWebViewWithURL>(owner->presented[0].value);
    // The size given with the URL arrives in the specification's own size type with the same 320
    // by 200, while the HTML presented without a size has none.
    EXPECT_EQ(url.preferredSize, (intents::SiriUISize{320, 200}));
    EXPECT_EQ(owner->presented[1].type(), "presentWebsite");
    EXPECT_FALSE(std::get<Spec::PresentWebViewWithHTML>(owner->presented[2].value).preferredSize);
    EXPECT_EQ(owner->presented[3].type(), "previewImage");
    // The widget was previewed as `systemExtraLarge`, and the specification carries `small`.
    EXPECT_EQ(std::get<Spec::PreviewWidget>(owner->presented[4].value).widgetFamily, intents::SiriUIWidgetFamily::small);

    hooks.speak("one");
    // The dictionary pairs a number with a date, so that one value has a JSON form and the other
    // does not.
    hooks.setShortcutOutput(NativeValue(NativeDictionary{{"n", NativeValue(2.0)}, {"when", NativeValue(dateFromMilliseconds(0))}}));
    hooks.setShortcutOutput(std::nullopt);
    hooks.completeScript();
    EXPECT_EQ(owner->spoken, std::vector<std::string>{"one"});
    // Output set to nothing is still delivered, so two calls give two entries, and the second is a
    // JSON null.
    ASSERT_EQ(owner->outputs.size(), 2u);
    // Indexing adds a null for a key that is absent, and null is not discarded, so this also shows
    // that the key "when" itself was kept.
    EXPECT_TRUE(owner->outputs[0]["when"].is_discarded());  // a date has no output form
    EXPECT_TRUE(owner->outputs[1].is_null());
    EXPECT_EQ(owner->completions, 1);
    EXPECT_EQ(hooks.featureAllowanceForContactNotes().disallowedMessage,
              "For security reasons, a contact's notes cannot be accessed in Siri and the Shortcuts app. Run the script in the Velmora app to access the notes of a contact.");

    // Without an owner presentations still end and nothing is recorded.
    SiriExecutorHooks orphan;
    int orphanDismissals = 0;
    // The callback must run even though nobody is told of the presentation, or a script waiting
    // for the dismissal would never go on.
    orphan.presentPreview(std::string("x"), false, [&] { orphanDismissals++; });
    EXPECT_EQ(orphanDismissals, 1);
}

}  // namespace
}  // namespace velmora
