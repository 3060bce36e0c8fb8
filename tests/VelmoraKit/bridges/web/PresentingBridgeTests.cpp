// Safari, ShareSheet and QuickLook: what each asks the run context to show, and what
// the script sees when the user is done or when its arguments are wrong.

#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/bridges/web/ShareSheetBridge.h"
#include "VelmoraKit/bridges/web/WebTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs short scripts against a run context that records presentations instead of showing them,
// then compares the record and the script's log with what is expected. A script that awaits a
// presentation goes through start(), which returns while the script is still waiting; the test
// then inspects hooks->shown, plays the user by calling didDismiss or shareCompletion, and
// collects the log with finish(). A script that waits for no user goes through runToEnd() instead.
// The last test runs no script and calls the QuickLook preview functions directly.
class PresentingRun : public ::testing::Test {
protected:
    void SetUp() override { run.request.hooks = hooks; }

    // Returns once `shown` holds shownCount entries, the run has ended or ten seconds have passed.
    // It does not say which, so tests assert the size before indexing. The count covers the whole
    // vector, which start() does not clear.
    void start(const std::string& source, size_t shownCount) {
        run.delegate.events.clear();
        // Taken before the script starts, so a run that ends at once still counts as an end after
        // this point.
        ends = run.delegate.ends;
        run.start(source, ScriptRun::inlineInfo());
        runMainLoopUntil([&] { return hooks->shown.size() >= shownCount || run.delegate.ends > ends; }, 10000);
    }
    // Relies on the `ends` that the preceding start() stored; the run may already be over, and
    // then the wait is met at once.
    std::vector<std::string> finish() {
        EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends > ends; }, 10000)) << "the run never ended";
        ScriptRun::settle();
        return run.delegate.events;
    }
    std::vector<std::string> runToEnd(const std::string& source) {
        // No script here presents anywhere near 1000 times, so in practice only the end of the
        // run, or the time-out, stops this wait.
        start(source, 1000);
        return finish();
    }

    ScriptRun run;
    std::shared_ptr<WebHooks> hooks = std::make_shared<WebHooks>();
    // The delegate's end count when the latest run began, not the number of runs so far.
    int ends = 0;
};

TEST_F(PresentingRun, SafariOpensInAppFullscreenByDefaultAndSettlesWhenClosed) {
    // The second address has an upper-case scheme and must be accepted too; its `false` turns off
    // the fullscreen default.
    start("await Safari.openInApp('https://example.com/a'); log('closed')\n"
          "await Safari.openInApp('HTTP://example.com/b', false); log('closed again')",
          1);
    ASSERT_EQ(hooks->shown.size(), 1u);
    EXPECT_EQ(hooks->shown[0].kind, "website");
    EXPECT_EQ(hooks->shown[0].text, "https://example.com/a");
    EXPECT_TRUE(hooks->shown[0].prefersInApp);
    EXPECT_TRUE(hooks->shown[0].fullscreen);
    hooks->shown[0].didDismiss();
    // The second openInApp comes only after the first promise has settled and the script has
    // resumed, so the loop must run before shown[1] exists.
    runMainLoopUntil([&] { return hooks->shown.size() == 2; });
    ASSERT_EQ(hooks->shown.size(), 2u);
    EXPECT_FALSE(hooks->shown[1].fullscreen);
    hooks->shown[1].didDismiss();
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:closed", "log:closed again", "end:nil"}));
}

TEST_F(PresentingRun, SafariOpenHandsTheAddressOverAndRefusesBadArguments) {
    // The calls in the loop are not awaited, so their errors are caught only because they are
    // thrown from the call itself and not delivered as a rejected promise.
    auto events = runToEnd("Safari.open('mailto:someone@example.com')\n"
                           "for (let call of [() => Safari.open(''), () => Safari.open('a b'), () => Safari.open(3),\n"
                           "                  () => Safari.openInApp('https://example.com', 'yes')]) {\n"
                           "  try { call(); log('no error') } catch (e) { log(e.message) }\n"
                           "}");
    EXPECT_EQ(events, (std::vector<std::string>{"log:The URL is invalid: ", "log:The URL is invalid: a b",
                                                "log:Expected value of type string but got value of type number.",
                                                "log:Expected value of type boolean but got value of type string.", "end:nil"}));
    // The one entry is the mailto address: the last call has a valid URL, yet its wrong second
    // argument stops it before anything is presented.
    ASSERT_EQ(hooks->shown.size(), 1u);
    EXPECT_EQ(hooks->shown[0].text, "mailto:someone@example.com");
    EXPECT_FALSE(hooks->shown[0].prefersInApp);
}

TEST_F(PresentingRun, ShareSheetSharesFilesByPathAndReportsTheChosenActivity) {
    auto dir = makeTempDir("share");
    writeFile(dir / "note.txt", "note");
    const std::string path = (dir / "note.txt").string();
    // The doubled backslash reaches the script as an escape inside its string literal, so the
    // third item is the file's path followed by a real line break.
    start("let r = await ShareSheet.present(['hello', '" + path + "', '" + path + "\\n', '" + (dir / "absent").string() +
              "', 42])\n"
              "log(JSON.stringify(r))\n"
              "log(JSON.stringify(await ShareSheet.presentAndWait([])))",
          1);
    ASSERT_EQ(hooks->shown.size(), 1u);
    // Refers into an element of `shown`, so it holds only until the next presentation grows that
    // vector. All item checks therefore come before the completion that lets the script present
    // again.
    const auto& items = hooks->shown[0].items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], NativeValue("hello"));
    ASSERT_TRUE(items[1].is<std::shared_ptr<BridgeObject>>());
    // An existing file's path arrives as a file item object, while the path of an absent file
    // stays plain text, as items[3] shows.
    auto file = std::dynamic_pointer_cast<ShareSheetFileItem>(items[1].get<std::shared_ptr<BridgeObject>>());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(items[2], NativeValue(path + "\n"));  // a line break makes it text
    EXPECT_EQ(items[3], NativeValue((dir / "absent").string()));
    EXPECT_EQ(items[4], NativeValue(42));
    hooks->shown[0].shareCompletion("app.velmora.share.copy", true);
    runMainLoopUntil([&] { return hooks->shown.size() == 2; });
    ASSERT_EQ(hooks->shown.size(), 2u);
    // A sheet closed without a choice passes no activity; the script must see an explicit null for
    // activity_type, not a missing key. The empty array is still presented.
    hooks->shown[1].shareCompletion(std::nullopt, false);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:{\"activity_type\":\"app.velmora.share.copy\",\"completed\":true}",
                                                  "log:{\"activity_type\":null,\"completed\":false}", "end:nil"}));
}

TEST_F(PresentingRun, ShareSheetRefusesAnythingButAnArray) {
    auto events = runToEnd("try { ShareSheet.present('text'); log('no error') } catch (e) { log(e.message) }");
    EXPECT_EQ(events, (std::vector<std::string>{"log:Expected value of type [any] but got value of type string.", "end:nil"}));
    EXPECT_TRUE(hooks->shown.empty());
}

TEST_F(PresentingRun, QuickLookChoosesThePreviewByWhatTheItemIs) {
    auto dir = makeTempDir("quicklook");
    auto png = dir / "picture.png";
    {
        // Width and height differ so that swapping them would show: the recorded text must be
        // 30x20, not 20x30.
        GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 30, 20), adopt);
        gdk_pixbuf_fill(pixbuf.get(), 0xff0000ff);
        ASSERT_TRUE(gdk_pixbuf_save(pixbuf.get(), png.c_str(), "png", nullptr, nullptr));
    }
    writeFile(dir / "notes.txt", "some notes");
    // The explicit length keeps the zero byte; building the string from the literal alone would
    // stop before it, at three bytes.
    writeFile(dir / "data.bin", std::string("\x01\x02\x03\x00", 4));
    // The expected text for both the plain path and the file URI, since either form must reach the
    // preview as the same URI.
    GCharPtr textURI(g_filename_to_uri((dir / "notes.txt").c_str(), nullptr, nullptr));
    struct Case {
        // Pasted into the source as it stands, so strings carry their own quotes while 42 and
        // false stay a number and a boolean.
        std::string item;  // script expression
        std::string kind;
        std::string text;
    } cases[] = {
        {"'" + png.string() + "'", "image", "30x20"},
        {"'" + (dir / "notes.txt").string() + "'", "quickLook", textURI.get()},
        {"'" + std::string(textURI.get()) + "'", "quickLook", textURI.get()},
        {"'https://example.com/page'", "website", "https://example.com/page"},
        {"'" + (dir / "data.bin").string() + "'", "text", (dir / "data.bin").string()},
        {"'just some words'", "text", "just some words"},
        {"42", "text", "42"},
        {"false", "text", "false"},
        // A calendar event goes to the event viewer, the very event the script holds.
        {"Object.assign(new CalendarEvent(), {title: 'Dentist'})", "event", "Dentist"},
    };
    for (const auto& c : cases) {
        // Without this the previous case's entry would satisfy start() at once, and shown[0] would
        // be the wrong presentation.
        hooks->shown.clear();
        start("await QuickLook.present(" + c.item + "); log('dismissed')", 1);
        ASSERT_EQ(hooks->shown.size(), 1u) << c.item;
        EXPECT_EQ(hooks->shown[0].kind, c.kind) << c.item;
        EXPECT_EQ(hooks->shown[0].text, c.text) << c.item;
        if (c.kind == "website") {
            EXPECT_TRUE(hooks->shown[0].prefersInApp);
        }
        hooks->shown[0].didDismiss();
        EXPECT_EQ(finish(), (std::vector<std::string>{"log:dismissed", "end:nil"})) << c.item;
    }
}

TEST_F(PresentingRun, QuickLookLeavesATableFreeWhenItCannotBeShown) {
    // This run context refuses tables: each attempt gets the refusal, never
    // "already presented".
    auto events = runToEnd("let t = new UITable()\n"
                           "for (let i = 0; i < 2; i++) { try { QuickLook.present(t); log('shown') } catch (e) { log(e.message) } }");
    EXPECT_EQ(events, (std::vector<std::string>{"log:Not available in tests.", "log:Not available in tests.", "end:nil"}));
}

TEST_F(PresentingRun, QuickLookShowsPlainValuesAsAJSONTree) {
    // Date.UTC counts months from zero, so 2 means March, matching the 2021-03-04 expected below.
    start("await QuickLook.present({list: [1, 2.5, 'x', true, null], when: new Date(Date.UTC(2021, 2, 4, 5, 6, 7, 890))}, true)", 1);
    ASSERT_EQ(hooks->shown.size(), 1u);
    EXPECT_EQ(hooks->shown[0].kind, "json");
    EXPECT_TRUE(hooks->shown[0].fullscreen);
    using E = JSONPreviewEntity;
    // Whole numbers are expected as integers and others as doubles: 1 becomes int64_t, 2.5 stays a
    // double. The date becomes its ISO text in UTC with milliseconds.
    E expected{E::Dictionary{
        {"list", E{E::Array{E{int64_t(1)}, E{2.5}, E{std::string("x")}, E{true}, E{E::Null{}}}}},
        {"when", E{std::string("2021-03-04T05:06:07.890Z")}},
    }};
    EXPECT_EQ(hooks->shown[0].json, expected);
    hooks->shown[0].didDismiss();
    // The script logs nothing, so reaching the end is itself the proof that dismissal settled the
    // awaited promise.
    EXPECT_EQ(finish(), (std::vector<std::string>{"end:nil"}));
}

TEST_F(PresentingRun, QuickLookRefusesMissingItemsAndBridgeObjectsInsideValues) {
    auto events = runToEnd("for (let item of [null, undefined, {inner: Data.fromString('x')}]) {\n"
                           "  try { QuickLook.present(item); log('shown') } catch (e) { log(e.message) }\n"
                           "}\n"
                           "try { QuickLook.present('x', 'yes') } catch (e) { log(e.message) }");
    // undefined is reported as 'null' as well, and the last call fails on its second argument
    // although 'x' alone could be shown.
    EXPECT_EQ(events, (std::vector<std::string>{"log:Item to present missing. Cannot present 'null'.",
                                                "log:Item to present missing. Cannot present 'null'.",
                                                "log:Cannot QuickLook object of type {string: Data}.",
                                                "log:Expected value of type boolean but got value of type string.",
                                                "end:nil"}));
    EXPECT_TRUE(hooks->shown.empty());
}

}  // namespace

// A text preview reads no more than its limit and never ends in half a character.
TEST(QuickLookPreviewText, ReadsUpToTheLimitAndCutsBeforeACharacter) {
    using Status = QuickLook::PreviewText::Status;
    struct Case {
        const char* name;
        std::string contents;
        // Counted in bytes, not characters.
        std::size_t limit;
        Status status;
        std::string shown;
    };
    // Three and four bytes of UTF-8. With "a" in front, a limit of 3 leaves two bytes of the euro
    // sign, which must be dropped to give "a"; a limit of 4 keeps it whole.
    const std::string euro = "\xE2\x82\xAC", face = "\xF0\x9F\x98\x80";
    // Only a character split by the limit is trimmed; a bad byte elsewhere makes the file not
    // text. In "ab\x80" "cdef" with limit 4 the stray byte is followed by a "c" inside the limit,
    // so it cannot be a cut character. The literals are split because a hex escape would swallow a
    // following c or d as more digits.
    const std::vector<Case> cases = {
        {"whole file", "abc", 10, Status::ok, "abc"},
        {"exactly the limit", "abcd", 4, Status::ok, "abcd"},
        {"empty", "", 4, Status::ok, ""},
        {"cut between letters", "abcdef", 4, Status::ok, "abcd"},
        {"cut inside a two-byte character", "abc\xC3\xA9z", 4, Status::ok, "abc"},
        {"cut after the first byte of three", "a" + euro + "b", 2, Status::ok, "a"},
        {"cut after the second byte of three", "a" + euro + "b", 3, Status::ok, "a"},
        {"cut after a whole three-byte character", "a" + euro + "b", 4, Status::ok, "a" + euro},
        {"cut after three bytes of four", "a" + face + "b", 4, Status::ok, "a"},
        {"cut after a whole four-byte character", "a" + face + "b", 5, Status::ok, "a" + face},
        {"invalid bytes within the limit", "ab\xFF\xFE" "cd", 10, Status::notText, ""},
        {"a stray continuation byte within the limit", "ab\x80" "cdef", 4, Status::notText, ""},
    };
    auto dir = makeTempDir("previewtext");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir / "file.txt", c.contents);
        auto preview = QuickLook::previewText((dir / "file.txt").string(), c.limit);
        EXPECT_EQ(preview.status, c.status);
        EXPECT_EQ(preview.text, c.shown);
        if (c.status == Status::ok) {
            // Cut means that fewer bytes are shown than exist: "abcd" with limit 4 is whole,
            // though it fills the limit.
            EXPECT_EQ(preview.isCut(), c.shown.size() < c.contents.size());
            EXPECT_EQ(preview.cutNotice().empty(), !preview.isCut());
            // A presented string is cut the same way as a file.
            auto ofText = QuickLook::previewOfText(c.contents, c.limit);
            EXPECT_EQ(ofText.text, c.shown);
            EXPECT_EQ(ofText.cutNotice(), preview.cutNotice());
        }
    }
    writeFile(dir / "file.txt", "abcdef");
    EXPECT_EQ(QuickLook::previewText((dir / "file.txt").string(), 4).cutNotice(), "Showing the first 4 bytes of 6 bytes.");
    // Uses the default limit of 1048576 bytes. Sizes are given in decimal megabytes: 3 << 20 is
    // 3145728 bytes and reads 3.1, where binary units would give 3.0. The number and its unit are
    // joined by a no-break space.
    EXPECT_EQ(QuickLook::previewOfText(std::string(3 << 20, 'x')).cutNotice(), "Showing the first 1.0\u00A0MB of 3.1\u00A0MB.");
    // Sizes that would read alike are told apart by their bytes.
    EXPECT_EQ(QuickLook::previewOfText(std::string((1 << 20) + 10, 'x')).cutNotice(),
              "Showing the first 1.0\u00A0MB (1048576 bytes) of 1.0\u00A0MB (1048586 bytes).");
    // A file that cannot be read has its own status, apart from one whose bytes are not text.
    EXPECT_EQ(QuickLook::previewText((dir / "absent.txt").string()).status, Status::unreadable);
}
