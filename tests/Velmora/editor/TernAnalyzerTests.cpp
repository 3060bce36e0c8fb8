// The analyzer with the real tern bundle on its worker thread: completions of bridge
// classes (from the generated definitions) and of the script's own names, the newest
// request superseding older ones, and the failures of a missing or broken bundle.

#include "Velmora/editor/model/LineEditing.h"
#include "Velmora/editor/model/TernCodeAnalyzer.h"
#include "Velmora/editor/model/TernCompletionParser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora {
namespace {

using test::makeTempDir;
using test::readFile;
using test::writeFile;

using Kind = TernAnalyzerError::Kind;
using namespace std::chrono_literals;

// Collects the completions' calls from the worker thread.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::variant<TernAnalyzerError, TernAnalysis>>> calls;

    TernCodeAnalyzer::Completion completion(std::string label) {
        return [this, label](std::optional<TernAnalyzerError> error, std::optional<TernAnalysis> analysis) {
            std::lock_guard lock(mutex);
            if (error) calls.emplace_back(label, *error);
            else calls.emplace_back(label, *analysis);
            changed.notify_all();
        };
    }
    // Waits (with a deadline) for `count` calls.
    bool waitFor(size_t count, std::chrono::seconds deadline = 20s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, deadline, [&] { return calls.size() >= count; });
    }
};

std::vector<std::string> names(const TernAnalysis& analysis) {
    std::vector<std::string> result;
    for (const auto& c : analysis.completionsResult.completions) result.push_back(c.name);
    return result;
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

class TernBundle : public ::testing::Test {
protected:
    TernCodeAnalyzer analyzer{VELMORA_TERN_BUNDLE};
    Answers answers;

    TernAnalysis complete(const std::string& text) {
        const size_t before = answers.calls.size();
        const size_t end = toUtf32(text).size();
        analyzer.analysis(text, end, end, answers.completion(text));
        EXPECT_TRUE(answers.waitFor(before + 1)) << "no answer for " << text;
        std::lock_guard lock(answers.mutex);
        auto* analysis = std::get_if<TernAnalysis>(&answers.calls.back().second);
        if (!analysis) {
            ADD_FAILURE() << "error " << int(std::get<TernAnalyzerError>(answers.calls.back().second).kind) << " for " << text;
            return {};
        }
        return *analysis;
    }
};

TEST_F(TernBundle, CompletesBridgeClassesTheirMembersAndLocalNames) {
    std::optional<TernAnalyzerError> prepared = TernAnalyzerError{Kind::unprepared, {}};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    analyzer.prepare([&](std::optional<TernAnalyzerError> error) {
        std::lock_guard lock(m);
        prepared = error;
        done = true;
        cv.notify_all();
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return done; }));
    }
    ASSERT_FALSE(prepared.has_value()) << "preparation failed: " << int(prepared->kind);

    auto request = complete("let r = new Requ");
    EXPECT_TRUE(contains(names(request), "Request"));
    EXPECT_EQ(request.completionsResult.start, 12);
    EXPECT_EQ(request.completionsResult.end, 16);

    auto members = complete("let fm = FileManager.local().");
    EXPECT_TRUE(contains(names(members), "readString")) << "FileManager instance members";
    EXPECT_TRUE(contains(names(members), "writeString"));

    auto statics = complete("FileManager.lo");
    ASSERT_TRUE(contains(names(statics), "local"));
    for (const auto& c : statics.completionsResult.completions)
        if (c.name == "local") {
            EXPECT_EQ(c.type, "fn() -> FileManager");
        }

    // A member's completion names its parameters as declared and carries its summary.
    auto trigger = complete("let n = new Notification()\nn.setDaily");
    bool sawTrigger = false;
    for (const auto& c : trigger.completionsResult.completions) {
        if (c.name != "setDailyTrigger") continue;
        sawTrigger = true;
        EXPECT_EQ(c.type, "fn(hour: number, minute: number, repeats?: bool)");
        EXPECT_EQ(c.doc, "Delivers the notification at a time of day.");
    }
    EXPECT_TRUE(sawTrigger);

    auto local = complete("let greeting = 'hello'\nfunction shout() {}\nlog(gre");
    EXPECT_TRUE(contains(names(local), "greeting"));
    // Offsets count characters, also after text outside the Basic Multilingual Plane.
    auto wide = complete("let s = \"😀\" // 😀😀\nlet weather = 2\nweat");
    EXPECT_TRUE(contains(names(wide), "weather"));
    EXPECT_EQ(wide.completionsResult.start, long(toUtf32("let s = \"😀\" // 😀😀\nlet weather = 2\n").size()));

    // Where no name can start, tern is not asked: an empty analysis at the cursor.
    auto afterParenthesis = complete("log(1)");
    EXPECT_TRUE(afterParenthesis.completionsResult.completions.empty());
    EXPECT_EQ(afterParenthesis.completionsResult.start, 6);
}

// The globals the runtime installs are offered as the classes are, with their members;
// after a class's name its own members come before what every function has.
TEST_F(TernBundle, CompletesTheRuntimesGlobalsAndAClassesOwnMembersFirst) {
    analyzer.prepare();
    struct Case {
        const char* source;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {"lo", {"log", "logWarning", "logError", "Location"}},
        {"cons", {"console"}},
        {"console.lo", {"log", "logError"}},
        {"console.", {"log", "warn", "error"}},
        {"ar", {"args", "Array"}},
        {"args.pl", {"plainTexts"}},
        {"config.runs", {"runsInApp", "runsWithSiri", "runsInWidget"}},
        {"module.", {"filename", "exports"}},
        {"ex", {"exports"}},
        {"bt", {"btoa"}},
        {"impo", {"importModule"}},
        {"disp", {"dispatch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto offered = names(complete(c.source));
        for (const auto& name : c.offered) EXPECT_TRUE(contains(offered, name)) << name << " in " << testing::PrintToString(offered);
    }

    // Typed as a run holds them: a function with its documented parameters, a flag.
    for (const auto& completion : complete("logWar").completionsResult.completions)
        if (completion.name == "logWarning") EXPECT_EQ(completion.type, "fn(message: ?)");
    for (const auto& completion : complete("config.runsInA").completionsResult.completions)
        if (completion.name == "runsInApp") EXPECT_EQ(completion.type, "bool");

    // Keychain's statics first, then apply, bind, call and prototype.
    const auto keychain = names(complete("Keychain."));
    ASSERT_GE(keychain.size(), 8u) << testing::PrintToString(keychain);
    EXPECT_EQ(std::vector<std::string>(keychain.begin(), keychain.begin() + 4),
              (std::vector<std::string>{"contains", "get", "remove", "set"}));
    EXPECT_EQ(std::vector<std::string>(keychain.begin() + 4, keychain.begin() + 8),
              (std::vector<std::string>{"apply", "bind", "call", "prototype"}));

    // A handler property is offered as a function to write: typed by the arguments it is
    // called with and tagged so, which the completion parser turns into an arrow function.
    const auto row = complete("let row = new UITableRow()\nrow.onSel");
    bool sawHandler = false;
    for (const auto& completion : row.completionsResult.completions) {
        if (completion.name != "onSelect") continue;
        sawHandler = true;
        EXPECT_EQ(completion.type, "fn(index: number)");
        ASSERT_TRUE(completion.doc);
        EXPECT_EQ(completion.doc->rfind("!prop_fn ", 0), 0u) << *completion.doc;
        EXPECT_EQ(toUtf8(TernCompletionParser::parse(completion, U"  ").text), "onSelect = (index: number) => {\n  \n}");
    }
    EXPECT_TRUE(sawHandler) << testing::PrintToString(names(row));
}

TEST_F(TernBundle, TheNewestRequestSupersedesQueuedOnes) {
    // Both requests wait behind the preparation, so the first never runs.
    analyzer.prepare();
    analyzer.analysis("let first = 1\nfir", 17, 17, answers.completion("first"));
    analyzer.analysis("let second = 1\nsec", 18, 18, answers.completion("second"));
    ASSERT_TRUE(answers.waitFor(1));
    // A third request is the next thing to answer: once it is, the first would have been too.
    analyzer.analysis("let third = 1\nthi", 17, 17, answers.completion("third"));
    ASSERT_TRUE(answers.waitFor(2));
    std::lock_guard lock(answers.mutex);
    ASSERT_EQ(answers.calls.size(), 2u);
    EXPECT_EQ(answers.calls[0].first, "second");
    EXPECT_EQ(answers.calls[1].first, "third");
    EXPECT_TRUE(contains(names(std::get<TernAnalysis>(answers.calls[0].second)), "second"));
}

TEST(TernAnalyzer, FailuresReachTheCompletion) {
    auto folder = makeTempDir("tern");
    writeFile(folder / "no-module.js", "var x = 1;");
    writeFile(folder / "throws.js", "var module = function () { throw new Error('broken') };");
    writeFile(folder / "tern-error.js", "var module = function (s, a, b, callback) { callback('no such file', null) };");
    writeFile(folder / "not-a-dictionary.js", "var module = function (s, a, b, callback) { callback(null, 42) };");
    writeFile(folder / "latin1.js", std::string("var x = '\xe9';"));

    struct Case {
        const char* label;
        std::filesystem::path bundle;
        bool prepare;
        std::optional<Kind> preparation;
        std::optional<Kind> request;  // none: no call at all
    };
    const std::vector<Case> cases = {
        {"unprepared", VELMORA_TERN_BUNDLE, false, {}, Kind::unprepared},
        {"missing bundle", folder / "absent.js", true, Kind::cannotLocateTernFile, Kind::unprepared},
        {"not UTF-8", folder / "latin1.js", true, Kind::cannotReadTernFileAsString, Kind::unprepared},
        {"no module function", folder / "no-module.js", true, {}, Kind::exceptionThrown},
        {"module throws", folder / "throws.js", true, {}, Kind::exceptionThrown},
        {"tern error", folder / "tern-error.js", true, {}, Kind::ternError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TernCodeAnalyzer analyzer(c.bundle);
        Answers answers;
        std::optional<TernAnalyzerError> preparation;
        if (c.prepare) analyzer.prepare([&](auto error) { preparation = error; });
        analyzer.analysis("log", 3, 3, answers.completion(c.label));
        ASSERT_TRUE(answers.waitFor(1));
        if (c.preparation) {
            ASSERT_TRUE(preparation.has_value());
            EXPECT_EQ(preparation->kind, *c.preparation);
        }
        std::lock_guard lock(answers.mutex);
        auto* error = std::get_if<TernAnalyzerError>(&answers.calls[0].second);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->kind, *c.request);
        if (error->kind == Kind::exceptionThrown || error->kind == Kind::ternError) {
            EXPECT_FALSE(error->text.empty());
        }
    }

    // A result that is not a dictionary is ignored: the request ends without a call.
    TernCodeAnalyzer analyzer(folder / "not-a-dictionary.js");
    Answers answers;
    analyzer.prepare();
    analyzer.analysis("log", 3, 3, answers.completion("ignored"));
    // The queue is serial: once this second preparation reports, the request has run.
    std::mutex m;
    std::condition_variable cv;
    bool ran = false;
    analyzer.prepare([&](auto) {
        std::lock_guard lock(m);
        ran = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return ran; }));
    std::lock_guard answersLock(answers.mutex);
    EXPECT_TRUE(answers.calls.empty());
}

TEST(TernAnalyzer, LettingGoStopsARequestThatKeepsRunning) {
    // Tern on a long script runs for seconds; this one never ends. It answers first, so
    // the test knows it runs, then keeps the engine busy: the analyzer's owner (a script
    // screen closing) must not wait for it.
    auto folder = makeTempDir("tern");
    writeFile(folder / "endless.js",
              "var module = function (s, a, b, callback) {\n"
              "  callback(null, {completionsResult: {start: 0, end: 0, completions: []}});\n"
              "  for (;;) {}\n"
              "};");
    Answers answers;
    auto analyzer = std::make_unique<TernCodeAnalyzer>(folder / "endless.js");
    analyzer->prepare();
    analyzer->analysis("log", 3, 3, answers.completion("endless"));
    ASSERT_TRUE(answers.waitFor(1));
    analyzer.reset();
    std::lock_guard lock(answers.mutex);
    EXPECT_EQ(answers.calls.size(), 1u);
}

}  // namespace
}  // namespace velmora
