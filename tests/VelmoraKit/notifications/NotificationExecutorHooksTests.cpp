/*
 * Drives the hooks a script runs with inside a notification and records what reaches their owner.
 * A fake factory turns each requested screen into a short description, and a fake owner writes
 * that description with its size, or an opened address, a completion or a refusal, into one
 * ordered list of strings. The tests call the hooks directly, or through a real script run for
 * tables, and compare that list. Sizes follow from the room given to the fixture, so expected
 * values change with it.
 */
#include "VelmoraKit/runcontexts/NotificationExecutorHooks.h"
#include "VelmoraKit/runcontexts/RunContextRefusals.h"
#include "VelmoraKit/runcontexts/SpeechSynthesizer.h"
#include "platform/GRef.h"

#include "../runtime/RuntimeTestSupport.h"

#include <cmath>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Stands for a real screen and holds only the description that the owner later reads back.
struct Screen : NotificationScreen {
    explicit Screen(std::string what) : what(std::move(what)) {}
    std::string what;
};

// Builds no views: every request yields a Screen naming its kind and, where it is short text, its
// content.
class Screens : public NotificationScreenFactory {
public:
    std::unique_ptr<NotificationScreen> quickLook(const std::string& url) override { return make("quickLook " + url); }
    std::unique_ptr<NotificationScreen> text(const std::string& text) override { return make("text " + text); }
    // Takes the full width and a fixed height of 50, so a text's expected size does not depend on
    // fonts.
    Size desiredTextSize(const std::string&, Size bounds) override { return {bounds.width, 50}; }
    std::unique_ptr<NotificationScreen> image(const PlatformImage&) override { return make("image"); }
    std::unique_ptr<NotificationScreen> table(const std::shared_ptr<UITableBridge>&) override { return make("table"); }
    std::unique_ptr<NotificationScreen> web(const NotificationWebContent& content, std::shared_ptr<URLOpener>) override {
        // get_if gives null when the variant holds another alternative, so content that is neither
        // HTML nor a URL falls through to plain "web".
        if (auto* html = std::get_if<NotificationWebContent::HTML>(&content.value)) return make("html " + html->html);
        if (auto* url = std::get_if<NotificationWebContent::URL>(&content.value)) return make("url " + url->url);
        return make("web");
    }

private:
    static std::unique_ptr<NotificationScreen> make(std::string what) { return std::make_unique<Screen>(std::move(what)); }
};

// Keeps all callbacks in one list, so a test checks their order as well as their content.
struct Owner : NotificationExecutorHooksDelegate {
    std::vector<std::string> events;
    void notificationExecutorHooksOpen(NotificationExecutorHooks&, const std::string& url) override {
        events.push_back("open " + url);
    }
    void notificationExecutorHooksPresent(NotificationExecutorHooks&, std::unique_ptr<NotificationScreen> screen,
                                          Size size) override {
        char sizeText[64];
        // %g drops trailing zeros, so 320.0 is written as "320" and the expected strings stay
        // plain.
        std::snprintf(sizeText, sizeof sizeText, " at %gx%g", size.width, size.height);
        // The cast is unchecked and holds because Screens, the factory the fixture passes in,
        // makes nothing but Screen objects.
        events.push_back(static_cast<Screen&>(*screen).what + sizeText);
    }
    void notificationExecutorHooksDidCompleteScript(NotificationExecutorHooks&) override { events.push_back("complete"); }
    void notificationExecutorHooksDidRefuse(NotificationExecutorHooks&, NotificationExecutorHooksErrorCase error) override {
        events.push_back("refused " + description(error));
    }
};

struct Spoken : SpeechSynthesizer {
    std::vector<std::string> texts;
    void speak(const std::string& text) override { texts.push_back(text); }
};

// Wires hooks, fake factory and recording owner together. The room is the space the notification
// offers, 320 by 400 unless a test asks for another.
struct Fixture {
    explicit Fixture(Size room = {320, 400})
        : hooks(std::make_shared<NotificationExecutorHooks>(nullptr, room, std::make_shared<Screens>())),
          owner(std::make_shared<Owner>()) {
        hooks->delegate = owner;
    }
    std::shared_ptr<NotificationExecutorHooks> hooks;
    std::shared_ptr<Owner> owner;
};

}  // namespace

TEST(NotificationExecutorHooks, ShowsValuesAtTheirSizes) {
    Fixture f;
    std::vector<std::string> dismissals;
    // Returns a callback that holds its label by value, since the parameter is gone once the
    // lambda returns, and the shared list by reference.
    auto dismissed = [&](std::string what) { return [&dismissals, what] { dismissals.push_back(what); }; };
    f.hooks->presentHTMLInWebView("<p>", std::nullopt, std::nullopt, false, dismissed("html"));
    // A size given by the caller is used as it is, even though 500x900 exceeds the 320x400 room;
    // without one the same call yields 320x384.
    f.hooks->presentHTMLInWebView("<b>", std::nullopt, Size{500, 900}, false, nullptr);
    f.hooks->presentPreview(std::string("hello"), false, dismissed("text"));
    f.hooks->presentQuickLook("file:///x.pdf", false, nullptr);
    f.hooks->presentWebsite("https://example.org", true, false, nullptr);
    // With the second argument false the site gets no screen: its address goes to the owner to
    // open, and the dismissal callback still runs.
    f.hooks->presentWebsite("https://example.com", false, false, dismissed("website"));
    f.hooks->completeScript();
    EXPECT_EQ(f.owner->events, (std::vector<std::string>{"html <p> at 320x384", "html <b> at 500x900", "text hello at 320x50",
                                                        "quickLook file:///x.pdf at 320x384",
                                                        "url https://example.org at 320x384", "open https://example.com",
                                                        "complete"}));
    EXPECT_EQ(dismissals, (std::vector<std::string>{"html", "text", "website"})) << "each told at once";
}

// Rows are added from the top while their sum stays below the room's height of 100, and counting
// stops at the first that does not fit. For [40, 60, 10] the second row would reach exactly 100,
// so the height is 40 and the last row is not tried. [99] fits and [100] does not. In [-50, 30]
// the first row counts as 44, giving 74.
TEST(NotificationExecutorHooks, AScriptsTableIsShownAsHighAsItsFittingRows) {
    // Through a real run: the rows' heights come from the script's own table.
    struct Case {
        const char* heights;
        const char* expected;
    } cases[] = {{"[44, 44, 44]", "table at 320x88"}, {"[40, 60, 10]", "table at 320x40"}, {"[]", "table at 320x0"},
                 {"[99]", "table at 320x99"}, {"[100]", "table at 320x0"},
                 // Unusable heights count as the 44 points the window draws such a row at:
                 // rows of height 0 gave a window of no height, a negative one a window
                 // shorter than its rows.
                 {"[0, 0]", "table at 320x88"}, {"[-50, 30]", "table at 320x74"}, {"[20000]", "table at 320x44"}};
    for (const auto& c : cases) {
        // A new fixture for each case, so the owner's list starts empty and holds just this table.
        Fixture f({320, 100});
        test::ScriptRun script;
        // The run presents through these hooks, so the script's t.present() ends up in the owner's
        // list.
        script.request.hooks = f.hooks;
        ASSERT_TRUE(script.run(std::string("let t = new UITable()\n"
                                           "for (let h of ") + c.heights + ") { let r = new UITableRow(); r.height = h; t.addRow(r) }\n"
                                           "await t.present()\n"));
        EXPECT_EQ(script.delegate.lastError, std::nullopt);
        EXPECT_EQ(f.owner->events, (std::vector<std::string>{c.expected})) << c.heights;
    }
}

TEST(NotificationExecutorHooks, ImagesKeepTheirAspectRatio) {
    Fixture f({300, 400});
    // gdk_pixbuf_new hands its reference to the caller, and adopt passes it on to the GRef. The
    // pixels stay uninitialised, as only the 200 by 100 dimensions matter here.
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 200, 100), adopt);
    f.hooks->presentPreview(PlatformImage::fromPixbuf(pixbuf.get()), false, nullptr);
    // The image is scaled up to the room's width of 300, and the height follows as 300 * 100 / 200
    // = 150.
    EXPECT_EQ(f.owner->events, (std::vector<std::string>{"image at 300x150"}));
}

// A refused request does two things: it tells the owner and it throws, both with the same text.
// The requests go through the ExecutorHooks base, the interface that scripts' hooks share.
TEST(NotificationExecutorHooks, RefusalsReachTheOwnerBeforeTheyThrow) {
    Fixture f;
    struct Case {
        std::function<void(ExecutorHooks&)> request;
        std::string text;
    } cases[] = {
        {[](ExecutorHooks& h) { h.presentPreview(JSONPreviewEntity{}, false, nullptr); },
         "Previewing JSON is not supported in notifications."},
        {[](ExecutorHooks& h) { h.presentPreview(std::shared_ptr<WidgetData>(), WidgetFamily::systemSmall, nullptr); },
         "Previewing widget in event is not supported in notifications."},
        {[](ExecutorHooks& h) { h.createAlertBuilder(); }, "Alerts are not supported in notifications."},
        {[](ExecutorHooks& h) { h.presentCountDownTimerPicker(60, 1, nullptr); }, "Date picker is not supported in notifications."},
        {[](ExecutorHooks& h) { h.dictate("en", nullptr); }, "Dictation is not supported in notifications."},
        {[](ExecutorHooks& h) { h.openXCallbackURL("x://", nullptr); }, "XCallbackURL is not supported in notifications."},
    };
    for (const auto& c : cases) {
        // The fixture is shared by all cases, so the previous refusal has to go before the next is
        // compared.
        f.owner->events.clear();
        try {
            c.request(*f.hooks);
            // Reached only when the request returned without throwing; the message says which
            // refusal is absent.
            ADD_FAILURE() << "not refused: " << c.text;
        } catch (const NotificationExecutorHooksError& error) {
            EXPECT_EQ(error.description(), c.text);
        }
        EXPECT_EQ(f.owner->events, (std::vector<std::string>{"refused " + c.text}));
    }
    // Without a delegate there is nobody to tell, but the request must still throw.
    f.hooks->delegate.reset();
    EXPECT_THROW(f.hooks->dictate("en", nullptr), NotificationExecutorHooksError) << "also without an owner";
}

TEST(NotificationExecutorHooks, SpeaksIgnoresLogsAndGuardsContactNotes) {
    Fixture f;
    auto spoken = std::make_shared<Spoken>();
    // The synthesizer is shared by the whole process, so it is put back to null right after the
    // call and later tests do not speak into this recorder.
    SpeechSynthesizer::setShared(spoken);
    f.hooks->speak("Time to water the plants");
    SpeechSynthesizer::setShared(nullptr);
    EXPECT_EQ(spoken->texts, (std::vector<std::string>{"Time to water the plants"}));
    EXPECT_FALSE(f.hooks->addToViewHierarchy(nullptr));
    f.hooks->logMessage("ignored");
    // Neither the speech, the view request nor the log message may reach the owner.
    EXPECT_TRUE(f.owner->events.empty());
    // Contact notes are refused with the same message as for Siri, while file bookmarks are
    // allowed.
    EXPECT_EQ(f.hooks->featureAllowanceForContactNotes().disallowedMessage, ContactNotesRefusal::siri());
    EXPECT_TRUE(f.hooks->featureAllowanceForFileBookmarks().isAllowed());
    EXPECT_EQ(f.hooks->source(), ExternalExecutorSource::notification);
    EXPECT_EQ(f.hooks->maximumReadImageSize(), (Size{1000, 1000}));
}
