// The parameter kinds that carry a member's rules in its signature, seen from scripts
// through real members: an argument of another type that rejects the promise of the
// member instead of throwing, one whose error the member raises after work that comes
// first, a callback that is no function, and a method argument's declared default.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Records what the web presentations and dictation were asked for; presentations are
// dismissed at once, so their promises settle.
class PresentingHooks : public RecordingHooks {
public:
    std::vector<std::string> presented;  // "website <url> <fullscreen>", "html <fullscreen>", ...
    std::vector<std::string> dictations;

    void presentWebsite(const std::string& url, bool prefersInApp, bool fullscreen, Dismissed didDismiss) override {
        presented.push_back("website " + url + (prefersInApp ? " in app" : "") + (fullscreen ? " fullscreen" : ""));
        didDismiss();
    }
    // The unnamed optional string is not recorded. The size is kept as present or absent only, so
    // new Size(10, 20) adds " sized" without its numbers.
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>&, std::optional<Size> size,
                              bool fullscreen, Dismissed didDismiss) override {
        presented.push_back("html " + html + (size ? " sized" : "") + (fullscreen ? " fullscreen" : ""));
        didDismiss();
    }
    void presentURLInWebView(const std::string& url, std::optional<Size> size, bool fullscreen, Dismissed didDismiss) override {
        presented.push_back("url " + url + (size ? " sized" : "") + (fullscreen ? " fullscreen" : ""));
        didDismiss();
    }
    // Answers within the call and with the same text for every locale, so a script's log proves
    // only that the promise was fulfilled. What was passed has to be read from dictations.
    void dictate(const std::string& locale, std::function<void(Result<std::string>)> completion) override {
        dictations.push_back(locale);
        completion(Result<std::string>::success("dictated"));
    }
};

class ParameterKinds : public ::testing::Test {
protected:
    // The request and the fixture share the hooks: the run calls them through the request while
    // the tests read the recorded strings through their own typed pointer.
    void SetUp() override { run.request.hooks = hooks; }

    // Runs one script to its end and returns a copy of its events. The events are cleared first,
    // so a test can call this once per case, but the records in hooks are kept and add up over the
    // runs of a test.
    std::vector<std::string> runToEnd(const std::string& source) {
        run.delegate.events.clear();
        // An EXPECT rather than an ASSERT, because gtest's ASSERT macros return without a value
        // and cannot be used in a function that returns one.
        EXPECT_TRUE(run.run(source)) << "the run never ended";
        return run.delegate.events;
    }

    ScriptRun run;
    std::shared_ptr<PresentingHooks> hooks = std::make_shared<PresentingHooks>();
};

TEST_F(ParameterKinds, APromiseMemberRejectsAnArgumentOfAnotherTypeWithTheTypeErrorText) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Each pair holds a call with one unreadable argument and the text that must follow "Error: ".
    // The 1.5 case shows that a whole-number parameter names its range and the value, where the
    // 'three' case names the types only.
    const Case cases[] = {
        {"Photos.latestPhotos('three')", "Expected value of type number but got value of type string."},
        {"Photos.latestScreenshots(1.5)",
         "Expected value of type Int (a whole number from -9223372036854775808 to 9223372036854775807) but got value of type "
         "number (1.5)."},
        {"Dictation.start(5)", "Expected value of type string but got value of type number."},
        {"DocumentPicker.open({})", "Expected value of type [string] but got value of type {any: any}."},
        {"DocumentPicker.export(null)", "Expected value of type string but got value of type null."},
    };
    for (const auto& c : cases) {
        // The call itself does not throw: the error comes with the promise.
        EXPECT_EQ(runToEnd(std::string("let p = ") + c.call + "; log('no throw')\n"
                           "try { await p; log('fulfilled') } catch (e) { log(e.constructor.name + ': ' + e.message) }"),
                  (std::vector<std::string>{"log:no throw", std::string("log:Error: ") + c.message, "end:nil"}))
            << c.call;
    }
    // The wrong argument of Dictation.start(5) has to stop the call before it reaches the run
    // context, which records every request it gets.
    EXPECT_TRUE(hooks->dictations.empty());
}

// Counterpart of the rejections above: a string is passed on as it is, and null is taken like an
// argument left out, not as a wrong type.
TEST_F(ParameterKinds, AnArgumentThatReadsCallsThePromiseMember) {
    EXPECT_EQ(runToEnd("log(await Dictation.start('de_DE'))\nlog(await Dictation.start(null))"),
              (std::vector<std::string>{"log:dictated", "log:dictated", "end:nil"}));
    // Stops the test here if a request is missing, since the next lines index both entries.
    ASSERT_EQ(hooks->dictations.size(), 2u);
    EXPECT_EQ(hooks->dictations[0], "de_DE");
    EXPECT_FALSE(hooks->dictations[1].empty());  // the current locale
}

// Members that read every argument but raise a wrong one's error themselves: after
// storing what they keep instead, or in an order of their own.
TEST_F(ParameterKinds, AMemberRaisesAWrongArgumentsErrorAfterTheWorkThatComesFirst) {
    // The logs leave out the closing "end:nil", which the loop adds to every case.
    struct Case {
        const char* name;
        const char* script;
        std::vector<std::string> logs;
    };
    // Most scripts pass several wrong arguments at once, so the type named in the message tells
    // which was raised first. new Size('a', {}) reports {any: any}, the second argument, and new
    // Rect(1, 'a', 3, []) reports [any], the fourth. For the rect, width -2 and height -3 read
    // back as 2 and 3 although setting the origin failed.
    const Case cases[] = {
        {"the alpha's error when both colour arguments are wrong",
         "try { new Color(5, 'half') } catch (e) { log(e.message) }\n"
         "try { new Color(5) } catch (e) { log(e.message) }\n"
         "log(new Color('ff0000', null).alpha)",
         {"log:Expected value of type number but got value of type string.",
          "log:Expected value of type string but got value of type number.", "log:1"}},
        {"the last wrong number of a geometry constructor",
         "for (const make of [() => new Size('a', {}), () => new Point({}, 'a'), () => new Rect(1, 'a', 3, [])])\n"
         "  try { make() } catch (e) { log(e.message) }",
         {"log:Expected value of type number but got value of type {any: any}.",
          "log:Expected value of type number but got value of type string.",
          "log:Expected value of type number but got value of type [any]."}},
        {"a rect's origin of another type still normalizes the rect",
         "const r = new Rect(0, 0, -2, -3); try { r.origin = 5 } catch (e) { log(e.message) }\nlog(r.width + ' ' + r.height)",
         {"log:Expected value of type Point but got value of type number.", "log:2 3"}},
        {"a recurrence rule's end before its lists",
         "try { RecurrenceRule.complexWeeklyEndDate(1, 'x', 5, 'no date') } catch (e) { log(e.message) }\n"
         "try { RecurrenceRule.complexWeeklyEndDate(1, 'x', 5, new Date(0)) } catch (e) { log(e.message) }",
         {"log:Expected value of type Date but got value of type string.",
          "log:Expected value of type [number] but got value of type string."}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected = c.logs;
        // The scripts catch the errors they provoke, so each run must still end without an error
        // of its own.
        expected.push_back("end:nil");
        EXPECT_EQ(runToEnd(c.script), expected) << c.name;
    }
}

// Handing over a value that cannot be called raises nothing at that moment. The request is never
// loaded, so its callback is only read back, while the timer does call what it was given.
TEST_F(ParameterKinds, ACallbackThatIsNoFunctionFailsWhenCalledAtTheLineThatHandedItOver) {
    // The getter answers what the script gave; calling it fails later, on a turn after
    // the run's end, with the engine's text at the line of the call that handed it over.
    const auto events = runToEnd("const r = new Request('http://127.0.0.1:9/')\n"
                                 "r.onRedirect = 5\n"
                                 "log(r.onRedirect)\n"
                                 "new Timer().schedule(5)");
    // Guards the iterator range below, which takes exactly the first two events. Later events are
    // left out of the comparison because the timer's error may add to them.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2), (std::vector<std::string>{"log:5", "end:nil"}));
    // The script has ended by now, so the main loop has to be run further until the timer fires
    // and its error reaches the delegate.
    ASSERT_TRUE(runMainLoopUntil([&] { return run.delegate.lastError.has_value(); }));
    EXPECT_EQ(run.delegate.lastError.value_or("nil"), "Error on line 4:21: TypeError: 5 is not a function");
}

// For openInApp both a missing argument and null give fullscreen, and only an explicit false turns
// it off. The web view's calls default the other way, to no size and not fullscreen. The last call
// is not awaited, so its catch shows that a wrong type throws at once.
TEST_F(ParameterKinds, AMethodArgumentLeftOutTakesTheDefaultItsDeclarationGives) {
    EXPECT_EQ(runToEnd("await Safari.openInApp('https://example.com/a')\n"
                       "await Safari.openInApp('https://example.com/b', null)\n"
                       "await Safari.openInApp('https://example.com/c', false)\n"
                       "await WebView.loadHTML('<p>1</p>')\n"
                       "await WebView.loadHTML('<p>2</p>', null, new Size(10, 20), true)\n"
                       "await WebView.loadURL('https://example.com/d', undefined, undefined)\n"
                       "try { Safari.openInApp('https://example.com/e', 'yes') } catch (e) { log(e.message) }"),
              (std::vector<std::string>{"log:Expected value of type boolean but got value of type string.", "end:nil"}));
    // Six entries for seven calls: the one with 'yes' must not present anything.
    EXPECT_EQ(hooks->presented,
              (std::vector<std::string>{"website https://example.com/a in app fullscreen",
                                        "website https://example.com/b in app fullscreen", "website https://example.com/c in app",
                                        "html <p>1</p>", "html <p>2</p> sized fullscreen", "url https://example.com/d"}));
}

// The second call is not awaited, so its catch can only receive an error thrown by the call
// itself. With a valid URL the wrong size is reported that way.
TEST_F(ParameterKinds, AnInvalidURLRejectsBeforeTheSizeIsChecked) {
    EXPECT_EQ(runToEnd("try { await WebView.loadURL('no url', 'no size') } catch (e) { log('rejected') }\n"
                       "try { WebView.loadURL('https://example.com/', 'no size') } catch (e) { log(e.message) }"),
              (std::vector<std::string>{"log:rejected", "log:Expected value of type Size but got value of type string.",
                                        "end:nil"}));
    EXPECT_TRUE(hooks->presented.empty());
}

}  // namespace
