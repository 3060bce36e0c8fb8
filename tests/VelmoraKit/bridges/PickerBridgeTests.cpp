// DatePicker, DocumentPicker, Photos, Mail, Message and Dictation through the Executor,
// against a run context that records each request and lets the test answer it as the
// user would: pick, cancel, or refuse.

#include "VelmoraKit/bridges/DocumentPickerBridge.h"
#include "VelmoraKit/bridges/MailBridge.h"
#include "VelmoraKit/bridges/MessageBridge.h"
#include "VelmoraKit/bridges/PhotoLibrary.h"
#include "VelmoraKit/bridges/CurrentLocale.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"
#include "platform/GRef.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// Stores each request together with its completion and answers nothing itself. The script stays
// suspended at its await until the test calls the completion, which leaves time to check the
// request first.
class PickerHooks : public RunContextBase {
public:
    // One record for both kinds of date picker. Only the completion that matches the kind is set;
    // the other is an empty std::function, and calling that throws std::bad_function_call.
    struct DatePickerRequest {
        std::optional<DateMode> mode;  // none: the count-down picker
        std::optional<Date> minimumDate, maximumDate, selectedDate;
        int64_t minuteInterval = 0;
        double countDownDuration = 0;
        std::function<void(Result<Date>)> dateCompletion;
        std::function<void(Result<double>)> countDownCompletion;
    };
    // Shared by opening and saving: an opening request leaves fileURL empty, and a saving request
    // leaves types empty and multiple false.
    struct DocumentRequest {
        std::vector<std::string> types;  // opening
        bool multiple = false;
        std::string fileURL;  // saving
        std::function<void(Result<std::vector<std::string>>)> completion;
    };
    // The recipient lists are plain vectors, so a list that was not given and an empty one look
    // the same here. The optional texts keep that difference.
    struct MailRequest {
        std::vector<std::string> to, cc, bcc;
        std::optional<std::string> subject, body, preferred;
        bool isBodyHTML = false;
        std::vector<std::shared_ptr<MailBridgeAttachment>> attachments;
        ErrorCompletion completion;
    };
    struct MessageRequest {
        std::vector<std::string> recipients;
        std::optional<std::string> subject, body;
        std::vector<std::shared_ptr<MessageBridgeAttachment>> attachments;
        ErrorCompletion completion;
    };

    // Requests are appended in the order they arrive and stay after being answered, so tests wait
    // for a size such as 2 to see the next one. Appending may move the elements, so a reference
    // into one of these vectors must not be used once another request has come in.
    std::vector<DatePickerRequest> datePickers;
    std::vector<DocumentRequest> documents;
    std::vector<std::pair<ImagePickerSource, std::function<void(Result<PlatformImage>)>>> imagePickers;
    std::vector<MailRequest> mails;
    std::vector<MessageRequest> messages;
    std::vector<std::pair<std::string, std::function<void(Result<std::string>)>>> dictations;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }
    void presentDatePicker(DateMode mode, std::optional<Date> minimumDate, std::optional<Date> maximumDate, int64_t minuteInterval,
                           std::optional<Date> selectedDate, std::function<void(Result<Date>)> completion) override {
        // The values are matched to the fields by position. The three dates have the same type, so
        // swapping fields in the struct would still compile and quietly mix them up.
        datePickers.push_back({mode, minimumDate, maximumDate, selectedDate, minuteInterval, 0, std::move(completion), {}});
    }
    void presentCountDownTimerPicker(double duration, int64_t minuteInterval, std::function<void(Result<double>)> completion) override {
        // The empty mode is what marks this entry as a count-down request, and the dates stay
        // unset because this picker has none.
        datePickers.push_back({std::nullopt, {}, {}, {}, minuteInterval, duration, {}, std::move(completion)});
    }
    void presentDocumentPickerForOpeningFile(const std::vector<std::string>& types, bool multiple,
                                             std::function<void(Result<std::vector<std::string>>)> completion) override {
        documents.push_back({types, multiple, "", std::move(completion)});
    }
    void presentDocumentPickerForSavingFile(const std::string& fileURL,
                                            std::function<void(Result<std::vector<std::string>>)> completion) override {
        documents.push_back({{}, false, fileURL, std::move(completion)});
    }
    void presentImagePicker(ImagePickerSource source, std::function<void(Result<PlatformImage>)> completion) override {
        imagePickers.emplace_back(source, std::move(completion));
    }
    void presentMailCompose(const std::optional<std::vector<std::string>>& to, const std::optional<std::vector<std::string>>& cc,
                            const std::optional<std::vector<std::string>>& bcc, const std::optional<std::string>& subject,
                            const std::optional<std::string>& body, bool isBodyHTML,
                            const std::vector<std::shared_ptr<MailBridgeAttachment>>& attachments,
                            const std::optional<std::string>& preferred, ErrorCompletion completion) override {
        // An absent recipient list becomes an empty one. The attachments are copied as shared
        // pointers, so the record refers to the same attachment objects the caller passed.
        mails.push_back({to.value_or(std::vector<std::string>{}), cc.value_or(std::vector<std::string>{}),
                         bcc.value_or(std::vector<std::string>{}), subject, body, preferred, isBodyHTML, attachments,
                         std::move(completion)});
    }
    void presentMessageCompose(const std::optional<std::vector<std::string>>& recipients, const std::optional<std::string>& subject,
                               const std::optional<std::string>& body,
                               const std::vector<std::shared_ptr<MessageBridgeAttachment>>& attachments,
                               ErrorCompletion completion) override {
        messages.push_back({recipients.value_or(std::vector<std::string>{}), subject, body, attachments, std::move(completion)});
    }
    void dictate(const std::string& locale, std::function<void(Result<std::string>)> completion) override {
        dictations.emplace_back(locale, std::move(completion));
    }

protected:
    // Being noreturn, this may leave only by throwing; returning normally would be undefined
    // behaviour.
    [[noreturn]] void refuse(RunContextRequest) override { throw LocalizedError("Not available in tests."); }
};

// Wraps a text in the form the completions take for an error. For an ErrorCompletion a null
// pointer means success instead.
std::exception_ptr failure(const std::string& text) { return std::make_exception_ptr(LocalizedError(text)); }

// Tests with an answer work in steps: start() runs the script up to its first request, the test
// checks and answers the requests one by one, and finish() waits for the end and returns the
// events. Scripts that need no answer use runToEnd().
class PickerRun : public ::testing::Test {
protected:
    void SetUp() override { run.request.hooks = hooks; }

    // Starts `source` and runs the main loop until `ready` holds or the run ended.
    void start(const std::string& source, const std::function<bool()>& ready) {
        // Remembers how many runs had ended before this one. Comparing counts instead of using a
        // flag lets one test start several runs in a row, and finish() relies on the same number,
        // so it must follow a start().
        ends = run.delegate.ends;
        run.delegate.events.clear();
        run.start(source, ScriptRun::inlineInfo());
        // Also stops when the run ends, so a script that fails before asking for anything does not
        // hold up the test. The result is ignored, which is why callers assert the number of
        // requests before they index into them.
        runMainLoopUntil([&] { return ready() || run.delegate.ends > ends; });
    }
    // Waits for the run begun by the last start(). The events are copied after settle(), so those
    // delivered while settling are still included.
    std::vector<std::string> finish() {
        EXPECT_TRUE(runMainLoopUntil([&] { return run.delegate.ends > ends; })) << "the run never ended";
        ScriptRun::settle();
        return run.delegate.events;
    }
    // The condition never holds, so start() waits for the end of the run itself.
    std::vector<std::string> runToEnd(const std::string& source) {
        start(source, [] { return false; });
        return finish();
    }

    ScriptRun run;
    std::shared_ptr<PickerHooks> hooks = std::make_shared<PickerHooks>();
    int ends = 0;
};

// --- DatePicker --------------------------------------------------------------------

TEST_F(PickerRun, DatePickerStartsEmptyAndKeepsDatesAgainstNullAndWrongTypes) {
    // join() writes null as an empty text, so three unset dates, duration 0 and interval 1 give
    // "|||0|1". Assigning null or undefined to a date keeps the 1000 set before, as does a wrong
    // type, which also throws. The two number properties throw for null and keep their values.
    EXPECT_EQ(runToEnd("let p = new DatePicker()\n"
                       "log([p.minimumDate, p.maximumDate, p.initialDate, p.countdownDuration, p.minuteInterval].join('|'))\n"
                       "p.minimumDate = new Date(1000); p.minimumDate = null; p.minimumDate = undefined\n"
                       "log(p.minimumDate.getTime())\n"
                       "try { p.minimumDate = '2020-01-01' } catch (e) { log(e.message) }\n"
                       "log(p.minimumDate.getTime())\n"
                       "for (const key of ['countdownDuration', 'minuteInterval'])\n"
                       "  try { p[key] = null } catch (e) { log(key + ': ' + e.message) }\n"
                       "log(p.countdownDuration + ' ' + p.minuteInterval)"),
              (std::vector<std::string>{"log:|||0|1", "log:1000",
                                        "log:Expected value of type Date but got value of type string.", "log:1000",
                                        "log:countdownDuration: Expected value of type number but got value of type null.",
                                        "log:minuteInterval: Expected value of type number but got value of type null.",
                                        "log:0 1", "end:nil"}));
}

// The script awaits two pickers in turn, so the second request can appear only after the first has
// been answered. The first answer is a date and the second an error, which covers both ways the
// promise settles.
TEST_F(PickerRun, DatePickerHandsItsSettingsToTheRunContextAndSettlesWithTheAnswer) {
    start("let p = new DatePicker(); p.minimumDate = new Date(1000); p.maximumDate = new Date(9000)\n"
          "p.initialDate = new Date(5000); p.minuteInterval = 7\n"
          "log((await p.pickDateAndTime()).getTime())\n"
          "try { await p.pickTime() } catch (e) { log(e.message) }",
          [&] { return !hooks->datePickers.empty(); });
    // Stops before the indexing below if the run ended without asking for a picker.
    ASSERT_EQ(hooks->datePickers.size(), 1u);
    auto& request = hooks->datePickers[0];
    EXPECT_EQ(request.mode, DateMode::dateAndTime);
    EXPECT_EQ(request.minuteInterval, 7);
    // The dates count in milliseconds, the unit of the script's Date, so new Date(1000) reads 1000
    // here.
    EXPECT_EQ(request.minimumDate->time_since_epoch().count(), 1000);
    EXPECT_EQ(request.maximumDate->time_since_epoch().count(), 9000);
    EXPECT_EQ(request.selectedDate->time_since_epoch().count(), 5000);
    // Differs from the initial date of 5000, so the 7000 in the log can only come from this
    // answer.
    request.dateCompletion(Result<Date>::success(Date(std::chrono::duration<double, std::milli>(7000))));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->datePickers.size() == 2; }));
    // Indexed anew instead of through the earlier reference, which the added second request may
    // have invalidated.
    EXPECT_EQ(hooks->datePickers[1].mode, DateMode::time);
    hooks->datePickers[1].dateCompletion(Result<Date>::failure(failure("Date picker was cancelled.")));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:7000", "log:Date picker was cancelled.", "end:nil"}));
}

TEST_F(PickerRun, CountdownPickerGetsTheDurationAndResolvesWithSeconds) {
    start("let p = new DatePicker(); p.countdownDuration = 300; log(await p.pickCountdownDuration())",
          [&] { return !hooks->datePickers.empty(); });
    ASSERT_EQ(hooks->datePickers.size(), 1u);
    // No mode means that the request came through the count-down picker and not through the date
    // picker.
    EXPECT_FALSE(hooks->datePickers[0].mode);
    // The 300 set by the script arrives unchanged, and the same number given as the answer is what
    // the script logs.
    EXPECT_EQ(hooks->datePickers[0].countDownDuration, 300);
    hooks->datePickers[0].countDownCompletion(Result<double>::success(300));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:300", "end:nil"}));
}

// --- Refusing contexts -------------------------------------------------------------

TEST_F(PickerRun, AWidgetRefusesEveryPickerWithItsOwnText) {
    // Replaces the recording hooks set in SetUp(), so these scripts get the widget's refusals and
    // the fixture's own hooks see no request.
    run.request.hooks = std::make_shared<WidgetExecutorHooks>();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"await new DatePicker().pickDate()", "Date picker is not supported in a widget."},
        {"await DocumentPicker.openFile()", "Document picker is not supported in a widget."},
        {"await DocumentPicker.exportString('x', 'refused.txt')", "Document picker is not supported in a widget."},
        {"await Photos.fromLibrary()", "Picking images is not supported in a widget."},
        {"await new Mail().send()", "Composing mails is not supported in a widget."},
        {"await new Message().send()", "Composing messages is not supported in a widget."},
        {"await Dictation.start('en_US')", "Dictation is not supported in a widget."},
    };
    for (const auto& [call, text] : cases) {
        // No answer is needed because a refusal settles the promise by itself. Had a call been
        // fulfilled, 'settled' would be logged instead of the text.
        EXPECT_EQ(runToEnd("try { " + call + "; log('settled') } catch (e) { log(e.message) }"),
                  (std::vector<std::string>{"log:" + text, "end:nil"}))
            << call;
    }
}

// Both handlers push, so settling either way would be noticed. The two awaits of null give
// handlers that are already due a turn before the length is logged, and the run still has to end
// although five promises stay open.
TEST_F(PickerRun, WithoutARunContextPickersStayPending) {
    run.request.hooks = nullptr;
    EXPECT_EQ(runToEnd("let settled = []\n"
                       "for (const p of [new DatePicker().pickDate(), DocumentPicker.open(), Photos.fromCamera(),\n"
                       "                 new Mail().send(), Dictation.start()])\n"
                       "  p.then(() => settled.push('x'), () => settled.push('x'))\n"
                       "await null; await null; log(settled.length)"),
              (std::vector<std::string>{"log:0", "end:nil"}));
}

// --- DocumentPicker ----------------------------------------------------------------

TEST_F(PickerRun, OpenAsksForDataAndContentWithMultipleSelectionAndResolvesAnArray) {
    // Four pickers are awaited in turn, and each answer lets the script move on to the next
    // request. That is why the waits below count up to 4 and cannot be reordered.
    start("let paths = await DocumentPicker.open(); log(JSON.stringify(paths))\n"
          "log(JSON.stringify(await DocumentPicker.openFile()))\n"
          "log(JSON.stringify(await DocumentPicker.openFolder()))\n"
          "try { await DocumentPicker.open(['public.text']) } catch (e) { log(e.message) }",
          [&] { return !hooks->documents.empty(); });
    ASSERT_EQ(hooks->documents.size(), 1u);
    // open() without arguments falls back to these two types.
    EXPECT_EQ(hooks->documents[0].types, (std::vector<std::string>{"public.data", "public.content"}));
    EXPECT_TRUE(hooks->documents[0].multiple);
    hooks->documents[0].completion(Result<std::vector<std::string>>::success({"/tmp/a.txt"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->documents.size() == 2; }));
    EXPECT_EQ(hooks->documents[1].types, (std::vector<std::string>{"public.item"}));
    EXPECT_FALSE(hooks->documents[1].multiple);
    // Two paths are given to a picker that asked for one file; openFile() resolves with the first,
    // "/tmp/one", as a plain string and not as an array.
    hooks->documents[1].completion(Result<std::vector<std::string>>::success({"/tmp/one", "/tmp/two"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->documents.size() == 3; }));
    EXPECT_EQ(hooks->documents[2].types, (std::vector<std::string>{"public.folder"}));
    // An empty choice is a success and makes openFolder() resolve with null.
    hooks->documents[2].completion(Result<std::vector<std::string>>::success({}));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->documents.size() == 4; }));
    hooks->documents[3].completion(Result<std::vector<std::string>>::failure(failure("Cancelled picking a document.")));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:[\"/tmp/a.txt\"]", "log:\"/tmp/one\"", "log:null",
                                                  "log:Cancelled picking a document.", "end:nil"}));
}

// The first call is made outside the try, so 'no throw' shows that its error waits in the promise.
// The last call is not awaited, so its catch is reached only if exportString() throws directly,
// before the log that follows it.
TEST_F(PickerRun, WrongArgumentsRejectOpenAndExportButThrowForExportString) {
    EXPECT_EQ(runToEnd("let p = DocumentPicker.open('public.text'); log('no throw')\n"
                       "try { await p } catch (e) { log(e.message) }\n"
                       "try { await DocumentPicker.export(3) } catch (e) { log(e.message) }\n"
                       "try { DocumentPicker.exportString(3); log('no throw') } catch (e) { log('threw ' + e.message) }"),
              (std::vector<std::string>{"log:no throw", "log:Expected value of type [string] but got value of type string.",
                                        "log:Expected value of type string but got value of type number.",
                                        "log:threw Expected value of type string but got value of type number.", "end:nil"}));
    // None of the wrong arguments may get as far as asking for a picker.
    EXPECT_TRUE(hooks->documents.empty());
}

// Covers a given name, a generated name for data and a generated name for a string. Each file is
// read while its picker is still open, because it must be complete by the time the run context
// gets its URL.
TEST_F(PickerRun, ExportsWriteTheBytesUnderTheirNameAndHandTheFileToThePicker) {
    start("log(JSON.stringify(await DocumentPicker.exportString('hello', 'notes')))\n"
          "await DocumentPicker.exportData(Data.fromString('bytes'))\n"
          "await DocumentPicker.exportString('dated')",
          [&] { return !hooks->documents.empty(); });
    ASSERT_EQ(hooks->documents.size(), 1u);
    const fs::path folder = DocumentPickerBridge::exportFolder();
    auto path = [](const std::string& uri) {
        gchar* p = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        fs::path result = p ? p : "";
        g_free(p);
        return result;
    };
    const fs::path notes = path(hooks->documents[0].fileURL);
    // A given name is used as it stands; no extension is added to "notes".
    EXPECT_EQ(notes, folder / "notes");
    EXPECT_EQ(readFile(notes), "hello");
    // The script has to receive the place the picker reports, not the path of the file in the
    // export folder.
    hooks->documents[0].completion(Result<std::vector<std::string>>::success({"/home/u/notes"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->documents.size() == 2; }));
    const fs::path data = path(hooks->documents[1].fileURL);
    EXPECT_EQ(readFile(data), "bytes");
    // "yyyy-MM-dd HH:mm:ss" alone for data, with ".txt" for a string.
    EXPECT_EQ(data.filename().string().size(), 19u) << data;
    hooks->documents[1].completion(Result<std::vector<std::string>>::success({"/x"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->documents.size() == 3; }));
    const fs::path dated = path(hooks->documents[2].fileURL);
    EXPECT_EQ(dated.extension(), ".txt");
    // The 19 characters of date and time plus the 4 of ".txt".
    EXPECT_EQ(dated.filename().string().size(), 23u) << dated;
    hooks->documents[2].completion(Result<std::vector<std::string>>::success({"/y"}));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:[\"/home/u/notes\"]", "end:nil"}));
}

// Tries names that climb out, name a subfolder, stand for a folder, are empty or contain a NUL.
// Each must be refused before a file is written or a picker is asked for.
TEST_F(PickerRun, ExportNamesCannotLeaveTheExportFolder) {
    const fs::path outside = fs::path(getenv("HOME")) / "escaped.txt";
    // The names are pasted into a quoted script string. The doubled backslash leaves the escape
    // for the script engine to read, so the NUL arises in the script's string and does not cut the
    // source short.
    for (const std::string name : {"../escaped.txt", "a/b", "..", ".", "", "\\u0000a", "a.txt\\u0000"}) {
        EXPECT_EQ(runToEnd("try { await DocumentPicker.exportString('x', " + std::string("'") + name +
                           "') } catch (e) { log(e.message.startsWith('The file name') ? 'refused' : e.message) }"),
                  (std::vector<std::string>{"log:refused", "end:nil"}))
            << name;
    }
    // Checks the full text for a NUL in the middle of the name: the message shows it as a
    // backslash and a zero, so the rest of the name stays visible.
    EXPECT_EQ(runToEnd("try { await DocumentPicker.exportString('x', 'a\\u0000b') } catch (e) { log(e.message) }"),
              (std::vector<std::string>{"log:The file name \"a\\0b\" cannot be used: a name must not be empty, \".\" or \"..\", "
                                        "and must not contain \"/\".",
                                        "end:nil"}));
    EXPECT_TRUE(hooks->documents.empty());
    EXPECT_FALSE(fs::exists(outside));
    // This is where "../escaped.txt" would land if it were joined to the export folder unchecked.
    EXPECT_FALSE(fs::exists(DocumentPickerBridge::exportFolder().parent_path() / "escaped.txt"));
}

// The folder is emptied when a later run exports, not when a run ends: first.txt is still there
// after the first finish() and is gone once the second export has asked for its picker.
TEST_F(PickerRun, ANewRunEmptiesTheExportFolderOfTheLastOne) {
    start("await DocumentPicker.exportString('first', 'first.txt')", [&] { return !hooks->documents.empty(); });
    ASSERT_EQ(hooks->documents.size(), 1u);
    hooks->documents[0].completion(Result<std::vector<std::string>>::success({"/a"}));
    finish();
    const fs::path folder = DocumentPickerBridge::exportFolder();
    ASSERT_TRUE(fs::exists(folder / "first.txt"));
    // Waits for two requests because the answered one from the first run stays in the list.
    start("await DocumentPicker.exportString('second', 'second.txt')", [&] { return hooks->documents.size() == 2; });
    ASSERT_EQ(hooks->documents.size(), 2u);
    EXPECT_FALSE(fs::exists(folder / "first.txt"));
    EXPECT_TRUE(fs::exists(folder / "second.txt"));
    hooks->documents[1].completion(Result<std::vector<std::string>>::success({"/b"}));
    finish();
}

// Another process exporting at the same time. The parent re-runs this binary with a
// filter that selects the peer below; the peer exports one file, answers its picker and
// prints the folder it wrote to.
constexpr const char* kExportPeer = "VELMORA_EXPORT_PEER";
// Printed by the peer and searched for by the parent, since the peer's standard output also
// carries gtest's own lines.
constexpr std::string_view kFolderLine = "export folder: ";

// An ordinary export run, which leaves its file behind when the process ends so that the parent
// can look at it.
TEST_F(PickerRun, ExportPeer) {
    // Without the variable this test has no parent waiting for its output, so a normal run of the
    // whole suite skips it.
    if (!getenv(kExportPeer)) GTEST_SKIP() << "runs only as the peer of PickerRun.AnotherProcessLeavesTheExportsOfThisOneAlone";
    start("await DocumentPicker.exportString('peer', 'peer.txt')", [&] { return !hooks->documents.empty(); });
    ASSERT_EQ(hooks->documents.size(), 1u);
    hooks->documents[0].completion(Result<std::vector<std::string>>::success({"/peer"}));
    finish();
    const fs::path folder = DocumentPickerBridge::exportFolder();
    ASSERT_TRUE(fs::exists(folder / "peer.txt"));
    // Printed after the checks, so a peer whose export failed prints no folder. The view is copied
    // into a string because %s needs a terminating NUL, which a string_view does not promise.
    std::printf("%s%s\n", std::string(kFolderLine).c_str(), folder.c_str());
}

// Keeps an export open in this process, lets a second process export and end, and compares the two
// folders. Then a further run here shows that leftovers of both are cleared.
TEST_F(PickerRun, AnotherProcessLeavesTheExportsOfThisOneAlone) {
    // This run's file waits for its picker while the other process exports.
    start("await DocumentPicker.exportString('mine', 'mine.txt')", [&] { return !hooks->documents.empty(); });
    ASSERT_EQ(hooks->documents.size(), 1u);
    const fs::path folder = DocumentPickerBridge::exportFolder();

    // The pipe is needed for the communicate call below to collect what the peer prints.
    auto launcher = adoptGRef(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    // Set on the launcher and not in this process, so the variable reaches the peer alone.
    g_subprocess_launcher_setenv(launcher.get(), kExportPeer, "1", TRUE);
    // Names the running binary itself, whatever the working directory or the way it was started.
    const std::string exe = fs::read_symlink("/proc/self/exe");
    GErrorHolder error;
    // The null at the end closes the argument list. The filter picks the single peer test; without
    // it the child would run this test as well and start peers of its own.
    auto peer = adoptGRef(g_subprocess_launcher_spawn(launcher.get(), error.out(), exe.c_str(),
                                                      "--gtest_filter=PickerRun.ExportPeer", nullptr));
    ASSERT_TRUE(peer) << error.get()->message;
    gchar* output = nullptr;
    // Reads the output and waits for the peer to exit, so everything after this line sees a
    // finished process.
    ASSERT_TRUE(g_subprocess_communicate_utf8(peer.get(), nullptr, nullptr, &output, nullptr, error.out()))
        << error.get()->message;
    const std::string peerOutput = output ? output : "";
    g_free(output);
    // A gtest binary exits with a failure when one of its tests fails, so the peer's failed checks
    // are reported here along with its output.
    ASSERT_TRUE(g_subprocess_get_successful(peer.get())) << peerOutput;
    const auto marker = peerOutput.find(kFolderLine);
    ASSERT_NE(marker, std::string::npos) << peerOutput;
    const auto pathStart = marker + kFolderLine.size();
    // Takes the rest of that line. The marker is 15 characters long, so if it is found at 100 the
    // path starts at 115 and runs up to the next line break.
    const fs::path peerFolder = peerOutput.substr(pathStart, peerOutput.find('\n', pathStart) - pathStart);

    EXPECT_NE(peerFolder, folder);
    EXPECT_TRUE(fs::exists(peerFolder / "peer.txt"));
    // Checks both directions: the peer's file must not appear in this folder, and below, this
    // run's waiting file must have survived with its content.
    EXPECT_FALSE(fs::exists(folder / "peer.txt"));
    ASSERT_TRUE(fs::exists(folder / "mine.txt"));
    EXPECT_EQ(readFile(folder / "mine.txt"), "mine");
    hooks->documents[0].completion(Result<std::vector<std::string>>::success({"/a"}));
    finish();

    // The peer has ended: the next run that exports takes its folder away with the
    // leftovers of this process's last run.
    start("await DocumentPicker.exportString('next', 'next.txt')", [&] { return hooks->documents.size() == 2; });
    // The first run's request is still in the list, so the new one is the second.
    ASSERT_EQ(hooks->documents.size(), 2u);
    EXPECT_FALSE(fs::exists(peerFolder));
    EXPECT_FALSE(fs::exists(folder / "mine.txt"));
    EXPECT_TRUE(fs::exists(folder / "next.txt"));
    hooks->documents[1].completion(Result<std::vector<std::string>>::success({"/b"}));
    finish();
}

// --- Photos ------------------------------------------------------------------------

void writePNG(const fs::path& file, int width) {
    // Also creates the Screenshots folder, since the first file written there needs its parent.
    fs::create_directories(file.parent_path());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, 4);
    // A new pixbuf's memory is not cleared, so it is filled to give the file defined content.
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    // The first null leaves out the error details, and the second ends the list of save options.
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

// Fills the pictures folder with two photos, 11 and 12 wide, three screenshots, 21 to 23 wide, and
// one file that is no image. Scripts then identify an image by its width alone.
class PhotosRun : public PickerRun {
protected:
    void SetUp() override {
        PickerRun::SetUp();
        pictures = PhotoLibrary::picturesFolder();
        // Files left by an earlier test would change the counts and the order, so the folder is
        // rebuilt every time.
        fs::remove_all(pictures);
        // Written oldest first; widths tell the images apart.
        writePNG(pictures / "p1.png", 11);
        writePNG(pictures / "Screenshots" / "s1.png", 21);
        writePNG(pictures / "p2.png", 12);
        writePNG(pictures / "Screenshots" / "s2.png", 22);
        writePNG(pictures / "Screenshots" / "s3.png", 23);
        // Must be ignored by the queries and spared by the removals. The temporary stream closes
        // at the end of the statement, so the text is on disk before a script starts.
        std::ofstream(pictures / "notes.txt") << "not an image";
    }
    fs::path pictures;
};

// Asking for 3 photos gives the two there are, "12,11", without the screenshots. Asking for 0
// still gives one, the newest. The single-image calls agree with the first entry of the lists.
TEST_F(PhotosRun, LatestPhotosAndScreenshotsComeNewestFirst) {
    EXPECT_EQ(runToEnd("const w = (images) => images.map(i => i.size.width).join(',')\n"
                       "log(w(await Photos.latestPhotos(3)))\n"
                       "log(w(await Photos.latestScreenshots(2)))\n"
                       "log(w(await Photos.latestPhotos(0)))\n"
                       "log((await Photos.latestPhoto()).size.width + ' ' + (await Photos.latestScreenshot()).size.width)\n"
                       "try { await Photos.latestPhotos('3') } catch (e) { log(e.message) }"),
              (std::vector<std::string>{"log:12,11", "log:23,22", "log:12", "log:12 23",
                                        "log:Expected value of type number but got value of type string.", "end:nil"}));
}

// Removing two screenshots takes the newest, 23 and 22, and leaves the one of width 21 and both
// photos, hence "1 2". Removing five photos where two exist is no error. Saving the remaining
// screenshot makes it a photo, so the last line logs 21.
TEST_F(PhotosRun, RemovingScreenshotsLeavesPhotosAndSavingAddsAPhoto) {
    EXPECT_EQ(runToEnd("Photos.removeLatestScreenshots(2)\n"
                       "log((await Photos.latestScreenshots(5)).length + ' ' + (await Photos.latestPhotos(5)).length)\n"
                       "Photos.removeLatestPhotos(5)\n"
                       "try { await Photos.latestPhoto() } catch (e) { log(e.message) }\n"
                       "Photos.save((await Photos.latestScreenshots(1))[0])\n"
                       "log((await Photos.latestPhoto()).size.width)"),
              (std::vector<std::string>{"log:1 2", "log:No photos was found.", "log:21", "end:nil"}));
    EXPECT_FALSE(fs::exists(pictures / "p1.png"));
    // Asking to remove more photos than there are must not reach the file that is no image.
    EXPECT_TRUE(fs::exists(pictures / "notes.txt"));
}

// A 10 × 4 JPEG whose orientation tag says "rotate 90° clockwise to show".
void writeRotatedJPEG(const fs::path& file) {
    // The sides differ, so a turned image can be told from an unturned one by its size.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 10, 4);
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    // An Exif segment right after the start marker: one IFD entry, Orientation = 6.
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8,
                                  0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    // The buffer is split after its first two bytes, the start marker, and the rest is added again
    // from buffer + 2, so the segment is inserted without losing or repeating a byte of the image.
    std::string bytes(buffer, buffer + 2);
    // The length is passed explicitly because the segment contains zero bytes, which would end it
    // early if it were read as a C string.
    bytes.append(reinterpret_cast<const char*>(exif), sizeof exif);
    bytes.append(buffer + 2, buffer + size);
    g_free(buffer);
    std::ofstream(file, std::ios::binary) << bytes;
}

// The stored 10 by 4 image has to arrive as 4 by 10. It is written after the images of SetUp(), so
// it is the one latestPhoto() returns.
TEST_F(PhotosRun, APhotoTaggedAsRotatedIsHandedOverUpright) {
    writeRotatedJPEG(pictures / "p9-rotated.jpg");
    EXPECT_EQ(runToEnd("let i = await Photos.latestPhoto(); log(i.size.width + 'x' + i.size.height)"),
              (std::vector<std::string>{"log:4x10", "end:nil"}));
}

// The Screenshots folder itself is removed, so a missing folder is covered as well as an empty
// one. The single-image calls reject, while latestPhotos() resolves with an empty array. The
// functions are called detached from Photos and so must work without a this value.
TEST_F(PhotosRun, ScreenshotsOnlyLibraryHasNoPhoto) {
    fs::remove(pictures / "p1.png");
    fs::remove(pictures / "p2.png");
    fs::remove_all(pictures / "Screenshots");
    EXPECT_EQ(runToEnd("for (const f of [Photos.latestPhoto, Photos.latestScreenshot])\n"
                       "  try { await f() } catch (e) { log(e.message) }\n"
                       "log((await Photos.latestPhotos(3)).length)"),
              (std::vector<std::string>{"log:No photos was found.", "log:No screenshots was found.", "log:0", "end:nil"}));
}

TEST_F(PickerRun, PhotoPickersAskTheRunContextForTheirSource) {
    start("log((await Photos.fromLibrary()).size.width)\n"
          "try { await Photos.fromCamera() } catch (e) { log(e.message) }",
          [&] { return !hooks->imagePickers.empty(); });
    ASSERT_EQ(hooks->imagePickers.size(), 1u);
    EXPECT_EQ(hooks->imagePickers[0].first, ImagePickerSource::photoLibrary);
    // The width of 7 is what the script logs, which ties the result to this very image.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 7, 3);
    hooks->imagePickers[0].second(Result<PlatformImage>::success(PlatformImage::fromPixbuf(pixbuf)));
    // Gives up the reference that gdk_pixbuf_new() returned to the test.
    g_object_unref(pixbuf);
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->imagePickers.size() == 2; }));
    EXPECT_EQ(hooks->imagePickers[1].first, ImagePickerSource::camera);
    hooks->imagePickers[1].second(Result<PlatformImage>::failure(failure("The image is unavailable.")));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:7", "log:The image is unavailable.", "end:nil"}));
}

// --- Mail and Message ----------------------------------------------------------------

TEST_F(PickerRun, MailPropertiesFallBackOnWrongTypesExceptTheSendingAddress) {
    // A wrong type resets a property to its default: 'b@x' leaves an empty list instead of
    // ['a@x'], 4 an empty subject and 'yes' a false. The sending address throws instead and keeps
    // "me@x", and null clears it.
    EXPECT_EQ(runToEnd("let m = new Mail()\n"
                       "log(JSON.stringify([m.toRecipients, m.ccRecipients, m.bccRecipients, m.subject, m.body, m.isBodyHTML, "
                       "m.preferredSendingEmailAddress]))\n"
                       "m.toRecipients = ['a@x']; m.toRecipients = 'b@x'; m.subject = 'S'; m.subject = 4\n"
                       "m.isBodyHTML = true; m.isBodyHTML = 'yes'\n"
                       "m.preferredSendingEmailAddress = 'me@x'\n"
                       "try { m.preferredSendingEmailAddress = 5 } catch (e) { log(e.message) }\n"
                       "log(JSON.stringify([m.toRecipients, m.subject, m.isBodyHTML, m.preferredSendingEmailAddress]))\n"
                       "m.preferredSendingEmailAddress = null; log(m.preferredSendingEmailAddress)"),
              (std::vector<std::string>{"log:[[],[],[],\"\",\"\",false,null]",
                                        "log:Expected value of type string but got value of type number.",
                                        "log:[[],\"\",false,\"me@x\"]", "log:null", "end:nil"}));
}

// The subject is changed after the first send() but before its answer. The first request must
// still carry "Hi", and the second send of the same object must carry "changed".
TEST_F(PickerRun, MailSendsACopyOfItsValuesAndAttachmentsInOrder) {
    const fs::path file = fs::path(getenv("HOME")) / "report.weird";
    // The stream is a temporary and closes here, so the bytes are written before the script
    // attaches the file. The extension is one without a known type, which leads to
    // application/octet-stream below.
    std::ofstream(file) << "file bytes";
    start("let m = new Mail(); m.toRecipients = ['to@x']; m.ccRecipients = ['cc@x']; m.bccRecipients = ['bcc@x']\n"
          "m.subject = 'Hi'; m.body = '<b>yo</b>'; m.isBodyHTML = true; m.preferredSendingEmailAddress = 'me@x'\n"
          "m.addImageAttachment(Image.fromData(Data.fromBase64String("
          "'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==')))\n"
          "m.addFileAttachment('" + file.string() + "')\n"
          "m.addDataAttachment(Data.fromString('d'), 'text/plain', 'same.txt')\n"
          "m.addDataAttachment(Data.fromString('e'), 'text/plain', 'same.txt')\n"
          "try { m.addFileAttachment('/no/such/file') } catch (e) { log(e.message) }\n"
          "let sent = m.send(); m.subject = 'changed'\n"
          "log(JSON.stringify(await sent))\n"
          "try { await m.send() } catch (e) { log(e.message) }",
          [&] { return !hooks->mails.empty(); });
    ASSERT_EQ(hooks->mails.size(), 1u);
    // Valid until the next mail is recorded, so all checks through it come before the first
    // answer.
    const auto& mail = hooks->mails[0];
    EXPECT_EQ(mail.to, (std::vector<std::string>{"to@x"}));
    EXPECT_EQ(mail.cc, (std::vector<std::string>{"cc@x"}));
    EXPECT_EQ(mail.bcc, (std::vector<std::string>{"bcc@x"}));
    EXPECT_EQ(mail.subject, "Hi");
    EXPECT_EQ(mail.body, "<b>yo</b>");
    EXPECT_TRUE(mail.isBodyHTML);
    EXPECT_EQ(mail.preferred, "me@x");
    // Five attachments succeed or fail in the script: four are added, and the unreadable file adds
    // nothing.
    ASSERT_EQ(mail.attachments.size(), 4u);
    std::vector<std::string> described;
    for (const auto& a : mail.attachments) described.push_back(a->mimeType + " " + a->filename);
    // The image is attached as a JPEG named image.jpg although the script loaded PNG data, and two
    // attachments with the same name are both kept in order.
    EXPECT_EQ(described, (std::vector<std::string>{"image/jpeg image.jpg", "application/octet-stream report.weird",
                                                   "text/plain same.txt", "text/plain same.txt"}));
    // Built from the range because attachment data is counted bytes without a terminating NUL.
    EXPECT_EQ(std::string(mail.attachments[1]->data.begin(), mail.attachments[1]->data.end()), "file bytes");
    // Null means that the mail was sent, and the script's await then gives null.
    hooks->mails[0].completion(nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->mails.size() == 2; }));
    EXPECT_EQ(hooks->mails[1].subject, "changed");
    hooks->mails[1].completion(failure("Cancelled sending mail."));
    EXPECT_EQ(finish(), (std::vector<std::string>{
                            "log:The file attachment cannot be added because the file data cannot be read.", "log:null",
                            "log:Cancelled sending mail.", "end:nil"}));
}

// Wrong types reset the recipients to an empty list and the body to an empty text, as the first
// log shows. Unlike in a mail, a file that does not exist can be attached, because it is passed on
// as a URL. Both sends must carry the same recipients.
TEST_F(PickerRun, MessageSendsTheSameMessageEachTimeAndResolvesWithNull) {
    start("let m = new Message(); m.recipients = ['555']; m.recipients = '555'; m.body = 'hello'; m.body = 3\n"
          "log(JSON.stringify([m.recipients, m.body]))\n"
          "m.recipients = ['555', '556']; m.body = 'hi'\n"
          "m.addImageAttachment(Image.fromData(Data.fromBase64String("
          "'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==')))\n"
          "m.addFileAttachment('/does/not/exist.pdf')\n"
          "try { m.addDataAttachment('x', 'public.text', 'a.txt') } catch (e) { log(e.message) }\n"
          "log(JSON.stringify(await m.send()))\n"
          "try { await m.send() } catch (e) { log(e.message) }",
          [&] { return !hooks->messages.empty(); });
    ASSERT_EQ(hooks->messages.size(), 1u);
    const auto& message = hooks->messages[0];
    EXPECT_EQ(message.recipients, (std::vector<std::string>{"555", "556"}));
    // The script never sets a subject, and that arrives as no value rather than as an empty text.
    EXPECT_FALSE(message.subject);
    EXPECT_EQ(message.body, "hi");
    ASSERT_EQ(message.attachments.size(), 2u);
    // get_if gives null when the attachment holds the other alternative, so the assertion checks
    // the kind before the fields are read. An image travels as data, a file as its URL.
    auto* image = std::get_if<MessageBridgeAttachment::Data>(&message.attachments[0]->content);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->uti + " " + image->filename, "public.image image.jpg");
    auto* file = std::get_if<MessageBridgeAttachment::FileURL>(&message.attachments[1]->content);
    ASSERT_TRUE(file);
    // The two slashes after "file:" are followed by the path's own leading slash, which makes
    // three.
    EXPECT_EQ(file->fileURL, "file:///does/not/exist.pdf");
    // Copied because recording the second message may move the vector's elements and leave the
    // reference dangling.
    const auto firstRecipients = message.recipients;
    hooks->messages[0].completion(nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->messages.size() == 2; }));
    EXPECT_EQ(hooks->messages[1].recipients, firstRecipients);
    hooks->messages[1].completion(failure("Sending messages is not supported on this device."));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:[[],\"\"]",
                                                  "log:Expected value of type Data but got value of type string.",
                                                  "log:null", "log:Sending messages is not supported on this device.",
                                                  "end:nil"}));
}

// --- Dictation ---------------------------------------------------------------------

TEST_F(PickerRun, DictationUsesTheCurrentLocaleByDefaultAndRejectsOtherTypes) {
    // Three calls lead to two requests: the call with 3 rejects before the run context is asked,
    // so the second recorded locale is already "de_DE".
    start("log(await Dictation.start())\n"
          "try { await Dictation.start(3) } catch (e) { log(e.message) }\n"
          "try { await Dictation.start('de_DE') } catch (e) { log(e.message) }",
          [&] { return !hooks->dictations.empty(); });
    ASSERT_EQ(hooks->dictations.size(), 1u);
    // Compared with the function that supplies the default, so the test does not depend on the
    // locale of the machine it runs on.
    EXPECT_EQ(hooks->dictations[0].first, locale::currentIdentifier());
    hooks->dictations[0].second(Result<std::string>::success("hello there"));
    ASSERT_TRUE(runMainLoopUntil([&] { return hooks->dictations.size() == 2; }));
    EXPECT_EQ(hooks->dictations[1].first, "de_DE");
    hooks->dictations[1].second(Result<std::string>::failure(failure("Recognizing the audio failed. Please try again.")));
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:hello there",
                                                  "log:Expected value of type string but got value of type number.",
                                                  "log:Recognizing the audio failed. Please try again.", "end:nil"}));
}

}  // namespace
