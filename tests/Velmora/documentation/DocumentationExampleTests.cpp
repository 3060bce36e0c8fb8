// Every class's example, run headless as a user's script runs: through velmora-run-script,
// in a home of its own. An example must end without an uncaught error (it may log one to
// show how). Examples marked to run in the app (they present an alert, a table, a
// picker…) are run there, answered through the accessibility tree, by
// documentation_examples_gui_test.py.

#include "platform/GRef.h"
#include "support/TestSupport.h"
#include "tools/DocumentationSources.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>

using namespace velmora;
using namespace velmora::tools;

namespace {

// A status of 0 means the tool ran and exited cleanly. The starting value of -1 remains when the
// process could not be started, so such a run can't pass for a success.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Builds the argument and environment lists as pointers into local strings, runs the tool and
// blocks until it has ended. The strings must stay alive and unchanged until the spawn returns.
Ran runHeadless(const std::filesystem::path& script, const std::filesystem::path& home) {
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velmora-run-script";
    // The helper is given milliseconds and the tool gets the result divided by 1000, so 30000
    // becomes "30". Integer division drops any remainder.
    const std::string timeout = std::to_string(test::scaledTimeout(30000) / 1000);
    const std::string homeVar = "HOME=" + home.string(), data = "XDG_DATA_HOME=" + (home / "data").string(),
                      config = "XDG_CONFIG_HOME=" + (home / "config").string(), cache = "XDG_CACHE_HOME=" + (home / "cache").string();
    std::vector<const char*> argv = {tool.c_str(), "--timeout", timeout.c_str(), script.c_str(), nullptr};
    // The four folders of this run go in first. The loop below leaves out inherited values of the
    // same names, so the child doesn't see two different HOME entries.
    std::vector<std::string> environment = {homeVar, data, config, cache};
    // Everything else as the test has it, but no display: examples run as headless runs do.
    GStrvPtr inherited(g_get_environ());
    for (gchar** e = inherited.get(); e && *e; ++e) {
        const std::string entry = *e;
        // Each prefix includes the equals sign, so a variable that merely begins with the same
        // letters, such as HOMEPAGE, is still passed on.
        if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
            !entry.starts_with("XDG_CACHE_HOME=") && !entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY="))
            environment.push_back(entry);
    }
    // The pointers are collected once the environment has stopped growing. Taken earlier, they
    // could dangle, because a push_back may move the strings.
    std::vector<const char*> envp;
    for (const auto& e : environment) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    Ran ran;
    gchar *out = nullptr, *err = nullptr;
    gint wait = 0;
    GErrorHolder error;
    // A true result says that the child was started and collected, not that it succeeded; its
    // outcome is in wait. The default flags do no PATH search, which is why tool is a path with
    // its folder.
    const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), const_cast<gchar**>(envp.data()),
                                      G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, error.out());
    // Ownership of both buffers is taken before the check for failure, so they are freed on either
    // return.
    GCharPtr outText(out), errText(err);
    if (!spawned) {
        // The reason goes into err, which the test prints when the status is not 0.
        ran.err = error.message("cannot start velmora-run-script");
        return ran;
    }
    ran.out = outText ? outText.get() : "";
    ran.err = errText ? errText.get() : "";
    // An exit code of 0 gives 0 and an exit code of 3 gives 3. A child ended by a signal has no
    // exit code and gives -1.
    ran.status = g_spawn_check_wait_status(wait, nullptr) ? 0 : (WIFEXITED(wait) ? WEXITSTATUS(wait) : -1);
    return ran;
}

TEST(DocumentationExamples, EveryClassExampleRunsHeadlessWithoutAnError) {
    const auto sources = loadDocumentationSources(VELMORA_DOCUMENTATION_SOURCES);
    // Without this check an empty list would skip the loop and the test would pass without running
    // anything.
    ASSERT_FALSE(sources.classes.empty());
    for (const auto& page : sources.classes) {
        if (!page.example) continue;  // the coverage test names classes without one
        if (page.exampleRunsInApp) continue;
        const auto folder = test::makeTempDir("example");
        // These names must match the folders that runHeadless puts in the XDG variables.
        for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(folder / sub);
        const auto script = folder / (page.title + ".js");
        test::writeFile(script, *page.example);
        const Ran ran = runHeadless(script, folder);
        // EXPECT rather than ASSERT lets the remaining examples run after one fails. The message
        // leads with the source file and line, so the failing example can be found at once.
        EXPECT_EQ(ran.status, 0) << page.file.string() << ":" << page.exampleLine << ": the example of " << page.title
                                 << " failed\n" << ran.out << ran.err;
        // The exit code alone is not enough: the tool must also have printed its closing sentence,
        // which shows that the script reached its end.
        EXPECT_NE(ran.out.find("Script ended without error."), std::string::npos) << page.title << "\n" << ran.out;
    }
}

// A malformed file names itself and the line, and no partial page is taken.
TEST(DocumentationSources, AMalformedFileFailsWithItsFileAndLine) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // after "FILE:"
    } cases[] = {
        {"no title", "Summary\n", "1: must start with \"# Title\""},
        {"an unknown heading", "# X\n\nSummary.\n\n## field y\n\nText.\n", "5: has a heading \"field y\"; expected \"constructor\", \"property NAME\", \"method NAME\", \"static NAME\", \"function NAME(PARAMETERS)\" or \"object NAME\""},
        {"a member without summary", "# X\n\nSummary.\n\n## method y\n\n- a: text\n", "5: \"method y\" has no summary"},
        {"an unclosed code block", "# X\n\nSummary.\n\n## Example\n\n```js\nlog(1)\n", "7: has a code block that is never closed"},
        {"an item without a colon", "# X\n\nSummary.\n\n## method y\n\nDoes y.\n\n- a text\n", "9: has a list item without \"key: text\""},
        {"a parameter twice", "# X\n\nSummary.\n\n## method y\n\nDoes y.\n\n- a: one\n- a: two\n", "10: documents the parameter \"a\" twice"},
        {"a member twice", "# X\n\nSummary.\n\n## method y\n\nDoes y.\n\n## method y\n\nAgain.\n", "9: documents \"method y\" twice"},
        {"a deprecation without version", "# X\n\nSummary.\n\n## method y\n\nDoes y.\n\n- deprecated: old\n", "9: has a deprecation without the version (\"- deprecated 1.3: message\")"},
        {"an example in another language", "# X\n\nSummary.\n\n## Example\n\n```python\nx = 1\n```\n", "7: has an example marked \"python\"; expected \"```js\" or \"```js app\""},
        {"text after the list", "# X\n\nSummary.\n\n## method y\n\nDoes y.\n\n- a: one\n\nMore text.\n", "11: has text after the list of \"method y\""},
    };
    const auto folder = test::makeTempDir("sources");
    // The cases overwrite the same file, one after the other, so the path expected in front of
    // each message stays the same.
    for (const auto& c : cases) {
        const auto file = folder / "X.md";
        test::writeFile(file, c.text);
        try {
            parseDocumentationSource(file);
            // This records a failure without leaving the loop, so the later cases are still tried.
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), file.string() + ":" + c.message) << c.what;
        }
    }
}

TEST(DocumentationSources, AWellFormedFileGivesEveryPart) {
    const auto file = test::makeTempDir("sources") / "Thing.md";
    test::writeFile(file, "# Thing\n\nDoes things\nwell.\n\nMore about `Thing`.\n\n## Example\n\n```js\nlet t = 1\n```\n\n"
                          "## static make\n\nMakes one.\n\nLonger text.\n\n- size: How big,\n  in points.\n- returns: The thing.\n"
                          "- throws: \"Too big.\"\n- deprecated 1.3: Use `new Thing()`.\n");
    const auto page = parseDocumentationSource(file);
    EXPECT_EQ(page.title, "Thing");
    // The summary is written over two lines of the file; the line break becomes one space.
    EXPECT_EQ(page.summary, "Does things well.");
    ASSERT_EQ(page.description.size(), 1u);
    // The description keeps its source notation, and the backquotes turn into code tags only in
    // this conversion.
    EXPECT_EQ(documentationParagraphHTML(page.description[0]), "<p>More about <code>Thing</code>.</p>");
    EXPECT_EQ(page.example.value_or(""), "let t = 1\n");
    EXPECT_EQ(page.exampleLine, 11);
    EXPECT_FALSE(page.exampleRunsInApp);
    const auto* make = page.member(DocumentedMember::Kind::staticMethod, "make");
    ASSERT_TRUE(make);
    EXPECT_EQ(make->summary, "Makes one.");
    ASSERT_EQ(make->parameters.size(), 1u);
    // The indented second line of the item belongs to its text and is joined with a space.
    EXPECT_EQ(make->parameters[0].text, "How big, in points.");
    EXPECT_EQ(make->returns.value_or(""), "The thing.");
    // Quotation marks around a thrown message are part of the text and stay in it.
    EXPECT_EQ(make->throws, std::vector<std::string>{"\"Too big.\""});
    EXPECT_EQ(make->deprecatedVersion.value_or(""), "1.3");
    // An example that presents something is marked to run in the app; its text is the same.
    test::writeFile(file, "# Thing\n\nDoes things.\n\n## Example\n\n```js app\nawait new Thing().present()\n```\n");
    const auto presenting = parseDocumentationSource(file);
    EXPECT_TRUE(presenting.exampleRunsInApp);
    EXPECT_EQ(presenting.example.value_or(""), "await new Thing().present()\n");
    EXPECT_EQ(documentationParagraphHTML("a < b & **c**"), "<p>a &lt; b &amp; <b>c</b></p>");
    // A fenced block becomes a pre element without its language mark or a trailing line break, and
    // its code is still escaped.
    EXPECT_EQ(documentationParagraphHTML("```js\nif (a < b) {}\n```"), "<pre>if (a &lt; b) {}</pre>");
}

}  // namespace
