// importModule: resolution order, one run per module and run, errors and recursion,
// and exceptions of module code reaching the run's delegate.

#include "RuntimeTestSupport.h"

#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/runtime/ImportedSources.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class ModuleImport : public ::testing::Test {
protected:
    void SetUp() override { folder_ = makeTempDir("modules"); }
    void file(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories((folder_ / relative).parent_path());
        writeFile(folder_ / relative, text);
    }
    // Runs `source` as the script main.js of the folder.
    std::vector<std::string> run(const std::string& source) {
        ScriptRun r;
        EXPECT_TRUE(r.run(source, Executor::FileInfo{folder_ / "main.js", folder_, "main"}));
        return r.delegate.events;
    }
    std::filesystem::path folder_;
};

}  // namespace

TEST_F(ModuleImport, ResolvesByTheCandidateOrder) {
    file("lib.js", "module.exports = 'lib.js'");
    file("pkg/index.js", "module.exports = 'pkg/index.js'");
    file("both", "module.exports = 'plain file'");
    file("both.js", "module.exports = 'with extension'");
    file("emptydir/placeholder.txt", "");
    file("header.js", "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n// icon-color: red; icon-glyph: magic;\nmodule.exports = 'no header'");
    const std::string absolute = (folder_ / "lib.js").string();
    EXPECT_EQ(run("log(importModule('lib')); log(importModule('pkg')); log(importModule('both'));"
                  "log(importModule('" + absolute + "')); log(importModule('header'))"),
              (std::vector<std::string>{"log:lib.js", "log:pkg/index.js", "log:plain file", "log:lib.js", "log:no header", "end:nil"}));
}

TEST_F(ModuleImport, RelativeNamesNeverResolveAgainstTheWorkingDirectory) {
    const auto elsewhere = makeTempDir("cwd");
    writeFile(elsewhere / "stray.js", "module.exports = 'from the working directory'");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere);
    auto events = run("try { importModule('stray') } catch (e) { log(e.message) }");
    std::filesystem::current_path(previous);
    EXPECT_EQ(events, (std::vector<std::string>{"log:No file to import at stray.", "end:nil"}));
}

TEST_F(ModuleImport, AModuleRunsOncePerRunAndSharesItsExports) {
    file("counter.js", "log('running counter'); module.exports = {n: 1}");
    file("a.js", "module.exports = importModule('counter')");
    file("b.js", "module.exports = importModule('counter')");
    EXPECT_EQ(run("let a = importModule('a'); let b = importModule('b'); a.n++; log(a === b); log(b.n)"),
              (std::vector<std::string>{"log:running counter", "log:true", "log:2", "end:nil"}));
    // The next run runs the module afresh.
    EXPECT_EQ(run("log(importModule('counter').n)"), (std::vector<std::string>{"log:running counter", "log:1", "end:nil"}));
}

TEST_F(ModuleImport, EverySpellingOfAModuleIsTheSameModule) {
    file("counter.js", "log('running counter'); module.exports = {n: 1}");
    file("sub/user.js", "module.exports = importModule('../counter.js')");
    const std::string absolute = (folder_ / "counter").string();
    EXPECT_EQ(run("const first = importModule('counter');\n"
                  "for (const name of ['./counter', 'counter.js', './counter.js', '" + absolute + "', 'sub/user'])\n"
                  "  log(name + ' ' + (importModule(name) === first))"),
              (std::vector<std::string>{"log:running counter", "log:./counter true", "log:counter.js true", "log:./counter.js true",
                                        "log:" + absolute + " true", "log:sub/user true", "end:nil"}));
}

TEST_F(ModuleImport, FailuresAreScriptErrors) {
    file("A.js", "module.exports = importModule('B')");
    file("B.js", "module.exports = importModule('A')");
    file("self.js", "module.exports = importModule('self')");
    // Other spellings of a file already on the chain: without the check these import
    // without end, until the run's memory runs out.
    file("dotted.js", "module.exports = importModule('./dotted')");
    file("sub/up.js", "module.exports = importModule('../sub//up.js')");
    file("main.js", "log('main as module'); module.exports = 1; importModule('main')");
    file("M2.js", "");
    file("folder/placeholder.txt", "");
    struct Case {
        const char* name;
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"missing module", "importModule('nothing/here')", "No file to import at nothing/here."},
        {"folder without index", "importModule('folder')", "No file to import at folder."},
        {"name of the wrong type", "importModule(5)", "Expected value of type string but got value of type number."},
        {"recursion among modules", "importModule('A')", "Recursive import. B cannot import A.js."},
        {"a module importing itself", "importModule('self')", "Recursive import. self cannot import self.js."},
        {"the main script importing itself", "importModule('main')", "Recursive import. main cannot import main.js."},
        {"a module importing itself by ./", "importModule('dotted')", "Recursive import. dotted cannot import dotted.js."},
        {"a module importing itself by ..", "importModule('sub/up')", "Recursive import. up cannot import up.js."},
    };
    for (const auto& c : cases) {
        auto events = run(std::string("try { ") + c.source + " } catch (e) { log(e.message) }");
        EXPECT_NE(std::find(events.begin(), events.end(), std::string("log:") + c.message), events.end()) << c.name;
        EXPECT_EQ(events.back(), "end:nil") << c.name;
    }
}

// A module is a script, and a file past the script bound is none: a 3 GiB sparse file
// was read whole, taking the run to gigabytes. It is refused by its size, unread, with a
// message that names the bound; the script goes on.
TEST_F(ModuleImport, AModuleLargerThanAScriptMayBeIsRefusedUnread) {
    file("huge.js", "module.exports = 1\n");
    std::filesystem::resize_file(folder_ / "huge.js", std::uintmax_t(3) << 30);  // sparse
    const std::string huge = (folder_ / "huge.js").string();
    EXPECT_EQ(run("try { importModule('huge') } catch (e) { log(e.message) } log('after')"),
              (std::vector<std::string>{"log:The module " + huge + " is larger than the 8 MB a script may have.", "log:after",
                                        "end:nil"}));
    EXPECT_EQ(std::filesystem::file_size(folder_ / "huge.js"), std::uintmax_t(3) << 30);
}

// An import that fails names the line of its importModule call, in the script or in
// the module that made it.
TEST_F(ModuleImport, FailedImportsNameTheLineOfTheScript) {
    file("Forwarding.js", "const unused = 1\nmodule.exports = importModule('gone')\n");
    struct Case {
        const char* name;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"missing module", "log('a')\n\nimportModule('missing')", "end:Error on line 3: No file to import at missing."},
        {"name of the wrong type", "\nimportModule(5)", "end:Error on line 2: Expected value of type string but got value of type number."},
        {"missing module of a module", "importModule('Forwarding')", "end:Error on line 2 in Forwarding module: No file to import at gone."},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.source).back(), c.expected) << c.name;
}

TEST_F(ModuleImport, TheSelfImportErrorNamesTheFullFileName) {
    file("Tool.js", "");
    ScriptRun r;
    ASSERT_TRUE(r.run("try { importModule('Tool.js') } catch (e) { log(e.message) }",
                      Executor::FileInfo{folder_ / "Tool.js", folder_, "Tool.js"}));
    EXPECT_EQ(r.delegate.events.front(), "log:A module Tool.js cannot import itself.");
}

TEST_F(ModuleImport, ModuleExceptionsReachTheDelegateWithTheModuleName) {
    file("Utils.js", "log('utils loaded')\n\n  throw new Error('Request failed')");
    file("Outer.js", "module.exports = importModule('Utils')");
    file("Later.js", "module.exports.arm = () => Timer.schedule(1, false, () => { throw new Error('in timer') })");
    file("Syntax.js", "let a = 1\n\nlet = ;\nlog('never')");
    file("Unfinished.js", "log('never')\nfunction f() {\n  return 1\n\n");
    struct Case {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"uncaught module error names the module", "importModule('Utils')",
         {"log:utils loaded", "end:Error on line 3:18 in Utils module: Request failed"}},
        {"through a nested import", "importModule('Outer')",
         {"log:utils loaded", "end:Error on line 3:18 in Utils module: Request failed"}},
        {"caught at the import, later own errors still name the module",
         "try { importModule('Utils') } catch (e) { log('caught ' + e.message) }\nthrow new Error('own')",
         {"log:utils loaded", "log:caught Request failed", "end:Error on line 2:16 in Utils module: own"}},
        {"a second import returns the exports without an error",
         "try { importModule('Utils') } catch (e) {}\nlog(typeof importModule('Utils'))",
         {"log:utils loaded", "log:object", "end:nil"}},
        // The module's own line, not the line of the script's importModule call.
        {"a syntax error in a module", "log('before')\nimportModule('Syntax')",
         {"log:before", "end:Error on line 3 in Syntax module: SyntaxError: Unexpected token ';'"}},
        {"a module that ends inside a block names its last line", "importModule('Unfinished')",
         {"end:Error on line 3 in Unfinished module: SyntaxError: Unexpected end of script"}},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.source), c.expected) << c.name;

    // An exception thrown in a module's context after its import returned (a timer)
    // is not lost: it reaches the delegate as a further report.
    ScriptRun r;
    ASSERT_TRUE(r.run("importModule('Later').arm()", Executor::FileInfo{folder_ / "main.js", folder_, "main"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return r.delegate.ends == 2; })) << ::testing::PrintToString(r.delegate.events);
    EXPECT_EQ(r.delegate.events, (std::vector<std::string>{"end:nil", "end:Error on line 1:78 in Later module: in timer"}));
}

TEST_F(ModuleImport, AModuleThatIsNotUTF8IsDecodedBeforeItRuns) {
    file("Latin.js", "// d\xE9j\xE0 vu\nmodule.exports = 'caf\xE9'");
    EXPECT_EQ(run("log(importModule('Latin'))"), (std::vector<std::string>{"log:caf\xC3\xA9", "end:nil"}));
}

TEST_F(ModuleImport, ModuleLogsArriveOnceAndModulesSeeTheRunsObjects) {
    file("m.js", "log('from module'); globalThis.console.warn('module console'); exports.args = typeof args; exports.file = module.filename; exports.cfg = config.runsInApp");
    ScriptRun r;
    r.request.config.runsInApp = true;
    ASSERT_TRUE(r.run("let m = importModule('m'); log(m.args + ' ' + m.cfg + ' ' + (m.file === " +
                          std::string("'") + (folder_ / "m.js").string() + "'))",
                      Executor::FileInfo{folder_ / "main.js", folder_, "main"}));
    EXPECT_EQ(r.delegate.events, (std::vector<std::string>{"log:from module", "warn:module console", "log:object true true", "end:nil"}));
}

// What a process reads of a run before it starts: the script and the modules it imports
// by a literal name, at any depth, in circles too; names built at run time are not followed.
TEST_F(ModuleImport, ScriptNamesAnIdentifierThroughItsLiteralImports) {
    file("scraper.js", "module.exports = () => new WebView()");
    file("wrapper.js", "module.exports = importModule(\"./scraper\")");
    file("circle-a.js", "importModule('circle-b')");
    file("circle-b.js", "importModule( `circle-a` ) // WebViewer is another name");
    file("pkg/index.js", "module.exports = importModule('../wrapper')");
    struct Case {
        const char* name;
        const char* source;
        bool names;
    };
    const Case cases[] = {
        {"in the script", "let v = new WebView()", true},
        {"at the start and the end", "WebView", true},
        {"part of a longer name", "let WebViewer = 1; let myWebView = 2; let WebView$ = 3; WebView_", false},
        {"through a module", "const scrape = importModule('scraper')", true},
        {"through a module of a module, spelled with ./", "importModule(\"wrapper\")", true},
        {"through a folder's index", "importModule('pkg')", true},
        {"imports in a circle that never name it", "importModule('circle-a')", false},
        {"a name built at run time", "const name = 'scraper'; importModule(name); importModule(`scr${'aper'}`)", false},
        {"a missing module", "importModule('nowhere')", false},
        {"a call of another function", "notimportModule('scraper'); x.importModule2('scraper')", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scriptNamesIdentifier(c.source, folder_, "WebView"), c.names) << c.name;
}
